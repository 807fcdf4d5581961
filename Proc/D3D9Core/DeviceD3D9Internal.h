// SPDX-License-Identifier: BSD-2-Clause
// The private declarations of DeviceD3D9.cpp: the loading of the Direct3D 9 runtime, which the
// adapter descriptions share. Internal to the library.
#pragma once

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

namespace Tarsil::Proc {

// A new runtime object: the extended runtime's (Direct3DCreate9Ex) when it is available, the
// plain one otherwise, null when neither gives one. `isWddm`, when given, tells whether it is the
// extended one. Raises nothing.
CComPtr<IDirect3D9> LoadDirect3D9(bool* isWddm);

}  // namespace Tarsil::Proc
