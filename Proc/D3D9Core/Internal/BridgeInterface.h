// SPDX-License-Identifier: BSD-2-Clause
// What the library and its OpenGL bridge module hand each other. Internal to both.
//
// The bridge, and with it the OpenGL service, opengl32 and GLEW, lives in a module of its own
// that the library loads on the first GetConnection, so that a program that never asks for a
// bridge never loads them. The module has one C entry point, bridgeEntryName: given the
// library's operations it returns its own. It does not link the library (which could then never
// be unloaded once the module is loaded); it calls the device's operations through
// BridgeHost instead.
#pragma once

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

namespace Tarsil::Ogl {
class IOglTask;
}  // namespace Tarsil::Ogl

namespace Tarsil::Proc {

class ConnectD3D92OpenGL;
class DeviceD3D9;

// The library's operations that the bridge calls on its device.
struct BridgeHost {
    bool (*noteResult)(DeviceD3D9* device, HRESULT hr);
    unsigned int (*getAdapter)(const DeviceD3D9* device);
    void (*surfaceCopy)(
        DeviceD3D9* device, const RECT& rc, const CComPtr<IDirect3DSurface9>& src,
        const CComPtr<IDirect3DSurface9>& dst);
};

// The module's operations. Each may throw what the OpenGL service throws, except where said.
struct BridgeModule {
    // sizeof(BridgeModule) as the module knows it: a module of another build is refused.
    unsigned int size;
    // Starts the OpenGL service (which initialises GLEW with its WGL extensions) and tells
    // whether its context offers WGL_NV_DX_interop.
    bool (*interopSupported)();
    bool (*isOpenGLThread)();
    // Opens the interop device of `device` on the OpenGL thread, from that thread; null when it
    // does not open. Logs its lines; never throws.
    HANDLE (*openDevice)(DeviceD3D9* owner, unsigned int adapter, IDirect3D9* d3d, IDirect3DDevice9* device);
    // Queues the same open as a task that writes `*result`, and returns the task with one
    // reference for the caller.
    Tarsil::Ogl::IOglTask* (*queueOpenDevice)(
        HANDLE* result, DeviceD3D9* owner, unsigned int adapter, IDirect3D9* d3d, IDirect3DDevice9* device);
    void (*retainTask)(Tarsil::Ogl::IOglTask* task);
    // Returns once the task has run on the OpenGL thread.
    void (*waitForTask)(Tarsil::Ogl::IOglTask* task);
    void (*releaseTask)(Tarsil::Ogl::IOglTask* task);
    // A bridge over the opened interop device; no OpenGL call, any thread.
    ConnectD3D92OpenGL* (*createBridge)(
        DeviceD3D9* owner, HANDLE interopDevice, IDirect3D9* d3d, IDirect3DDevice9* device);
    // Deletes a bridge of createBridge on the OpenGL thread: at once when called there, otherwise
    // through a task that it queues and does not wait for. The module stays loaded (it is pinned),
    // and with it the OpenGL service, while such a task is queued.
    void (*destroyBridge)(ConnectD3D92OpenGL* bridge);
};

// The entry point's name and type.
constexpr const char* bridgeEntryName = "D3D9CoreBridgeModule";
extern "C" {
typedef const BridgeModule* (*BridgeEntry)(const BridgeHost* host);
}

}  // namespace Tarsil::Proc
