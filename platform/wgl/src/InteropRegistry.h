// SPDX-License-Identifier: BSD-2-Clause
// The state of WGL_NV_DX_interop in the process: open interop devices, registered objects and
// the share handles that wglDXSetResourceShareHandleNV announced, behind one mutex. Each
// operation returns ERROR_SUCCESS (0) or the Win32 error that the extension names for the
// failure, and then has changed nothing. Callers have checked for a current OpenGL context.
//
// Handles are numbers handed out once and never reused, so a closed or unregistered handle is
// always recognised as invalid. An interop device holds a reference to its Direct3D device and a
// registered object one to its surface, until they are closed / unregistered.
#pragma once

#include "TextureSync.h"

#include <d3d9.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace sim::wgl {

class InteropRegistry {
public:
    static InteropRegistry& Instance();

    DWORD SetShareHandle(void* dxObject, HANDLE shareHandle);
    DWORD OpenDevice(void* dxDevice, HANDLE* device);
    DWORD CloseDevice(HANDLE device);
    DWORD RegisterObject(HANDLE device, void* dxObject, GLuint name, GLenum type, GLenum access, HANDLE* object);
    DWORD UnregisterObject(HANDLE device, HANDLE object);
    DWORD SetAccess(HANDLE object, GLenum access);
    DWORD Lock(HANDLE device, GLint count, const HANDLE* objects);
    DWORD Unlock(HANDLE device, GLint count, const HANDLE* objects);

private:
    struct DeviceEntry {
        IDirect3DDevice9* d3d;  // one reference
    };
    struct ObjectEntry {
        uintptr_t device;
        IDirect3DSurface9* surface;  // one reference
        SurfacePixels pixels;
        GLuint name;
        GLenum access;        // the mode the next lock takes
        GLenum lockedAccess;  // the mode of the lock held
        bool locked;
    };

    // The objects of `handles` when each is registered on `device` and none is named twice;
    // otherwise the error that the lock or unlock call gives.
    DWORD Collect(uintptr_t device, GLint count, const HANDLE* handles, std::vector<ObjectEntry*>& out);
    void Free(std::map<uintptr_t, ObjectEntry>::iterator object);
    uintptr_t NewHandle();

    std::mutex mutex;
    uintptr_t lastHandle = 0;
    std::map<uintptr_t, DeviceEntry> devices;
    std::map<uintptr_t, ObjectEntry> objects;
    // (surface, share handle) pairs announced; a surface's share handle is unique, so an entry
    // left by a released surface never matches a new surface at the same address.
    std::set<std::pair<IDirect3DSurface9*, HANDLE>> announced;
};

}  // namespace sim::wgl
