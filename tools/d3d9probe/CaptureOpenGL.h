// SPDX-License-Identifier: BSD-2-Clause
// The OpenGL part of a capture: what the OpenGL service's context reports, whether GLEW offers
// WGL_NV_DX_interop there, and whether the interop registers a surface made without a share handle.
#pragma once

#include <atlbase.h>
#include <d3d9.h>

#include <optional>
#include <string>
#include <vector>

namespace d3d9probe {

struct OpenGLFacts {
    std::string failure;                   // why the OpenGL service gave no answer; empty when it did
    std::optional<std::string> vendor;     // GL_VENDOR; none when the context gives none
    std::string version;                   // GL_VERSION
    bool interop = false;                  // GLEW's __WGLEW_NV_DX_interop
    std::optional<bool> needsShareHandle;  // known once an interop device opened on one of the devices
};

// A device of the extended runtime and a 32-bit RGB default-pool surface of it made without a
// share handle.
struct InteropTrial {
    unsigned adapter = 0;
    CComPtr<IDirect3DDevice9> device;
    CComPtr<IDirect3DSurface9> unshared;
};

// Asks on the OpenGL thread; each trial's interop device is opened, used and closed there until
// one opens. Never throws.
OpenGLFacts AskOpenGL(const std::vector<InteropTrial>& trials);

}  // namespace d3d9probe
