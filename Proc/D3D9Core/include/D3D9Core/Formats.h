// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Direct3D 9 formats that the library uses and the SDK has no name for.
#pragma once

#include <windows.h>
#include <d3d9.h>

namespace Tarsil::Proc {

/// NV12 as Direct3D 9 names it: the FOURCC 'NV12' (0x3231564E). The surface format of frames of
/// Tarsil::PixFmt::NV12 (DeviceD3D9::PixFmt2d3dfmt maps one to the other) and the only source
/// format of the OpenGL bridge's MoveData2OGL. A constant: usable from any thread.
constexpr D3DFORMAT nv12D3DFormat = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

}  // namespace Tarsil::Proc
