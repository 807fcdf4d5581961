// SPDX-License-Identifier: BSD-2-Clause
// The eight entry points of WGL_NV_DX_interop, as GLEW's function pointers reach them (see
// Wglew.cpp). Each call is traced under its own name with its arguments ("interopDevice=0x...
// count=1 objects=0x..."), can be made to fail by an injected fault (null / FALSE with the
// fault's last error, nothing changed) and needs a current OpenGL context on the calling thread
// (without one: null / FALSE, ERROR_INVALID_HANDLE). Other failures set the last error that the
// extension names; InteropRegistry.cpp says which.
//
// Note for users of the stand-in: a test makes glGetString(GL_VENDOR) give null with
// sim::InjectFault({"glGetString", n}) (see GlGetString.cpp); the vendor text itself is the
// machine's glVendor when the OpenGL context is created.
#pragma once

#include <windows.h>

namespace sim::wgl {

BOOL SetResourceShareHandle(void* dxObject, HANDLE shareHandle);
HANDLE OpenDevice(void* dxDevice);
BOOL CloseDevice(HANDLE device);
HANDLE RegisterObject(HANDLE device, void* dxObject, unsigned int name, unsigned int type, unsigned int access);
BOOL UnregisterObject(HANDLE device, HANDLE object);
BOOL ObjectAccess(HANDLE object, unsigned int access);
BOOL LockObjects(HANDLE device, int count, HANDLE* objects);
BOOL UnlockObjects(HANDLE device, int count, HANDLE* objects);

}  // namespace sim::wgl
