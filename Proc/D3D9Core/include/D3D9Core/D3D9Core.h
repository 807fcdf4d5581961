// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Every public header of the library, for callers who want all of it: the device registry and
/// adapter descriptions, devices, frames, the OpenGL bridge, the Direct3D formats it names and
/// the library's version.
#pragma once

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/D3D9CoreExport.h>
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <D3D9Core/Version.h>
