// SPDX-License-Identifier: BSD-2-Clause
// GLEW's WGL variables for WGL_NV_DX_interop and its wglewInit(), which Linux builds of GLEW do
// not have: the OpenGL service calls wglewInit() after glewInit() in its context, as on Windows,
// and finds the extension if the simulated machine offers it (hasNvDxInterop), with the entry
// points of WglDxInterop.h. Machines put in force later do not change what wglewInit() filled.
#include "WglDxInterop.h"

#include <D3D9Sim/Machine.h>

#pragma GCC visibility push(default)
#include <GL/glew.h>
#include <GL/wglew.h>

PFNWGLDXSETRESOURCESHAREHANDLENVPROC __wglewDXSetResourceShareHandleNV = nullptr;
PFNWGLDXOPENDEVICENVPROC __wglewDXOpenDeviceNV = nullptr;
PFNWGLDXCLOSEDEVICENVPROC __wglewDXCloseDeviceNV = nullptr;
PFNWGLDXREGISTEROBJECTNVPROC __wglewDXRegisterObjectNV = nullptr;
PFNWGLDXUNREGISTEROBJECTNVPROC __wglewDXUnregisterObjectNV = nullptr;
PFNWGLDXOBJECTACCESSNVPROC __wglewDXObjectAccessNV = nullptr;
PFNWGLDXLOCKOBJECTSNVPROC __wglewDXLockObjectsNV = nullptr;
PFNWGLDXUNLOCKOBJECTSNVPROC __wglewDXUnlockObjectsNV = nullptr;
GLboolean __WGLEW_NV_DX_interop = GL_FALSE;

GLenum GLEWAPIENTRY wglewInit()
{
    const bool offered = sim::detail::CurrentMachine()->hasNvDxInterop;
    __wglewDXSetResourceShareHandleNV = offered ? &sim::wgl::SetResourceShareHandle : nullptr;
    __wglewDXOpenDeviceNV = offered ? &sim::wgl::OpenDevice : nullptr;
    __wglewDXCloseDeviceNV = offered ? &sim::wgl::CloseDevice : nullptr;
    __wglewDXRegisterObjectNV = offered ? &sim::wgl::RegisterObject : nullptr;
    __wglewDXUnregisterObjectNV = offered ? &sim::wgl::UnregisterObject : nullptr;
    __wglewDXObjectAccessNV = offered ? &sim::wgl::ObjectAccess : nullptr;
    __wglewDXLockObjectsNV = offered ? &sim::wgl::LockObjects : nullptr;
    __wglewDXUnlockObjectsNV = offered ? &sim::wgl::UnlockObjects : nullptr;
    __WGLEW_NV_DX_interop = offered ? GL_TRUE : GL_FALSE;
    return GLEW_OK;
}
#pragma GCC visibility pop
