// SPDX-License-Identifier: BSD-2-Clause
// What the bridge's benchmarks share: the device of adapter 0 with its bridge and the OpenGL
// side, and per size the pictures of both transfers with the shared surfaces the bridge made for
// them. A transfer's baseline does the prescribed Direct3D, interop and OpenGL work by hand, on
// the very surfaces, interop objects and textures that the bridge uses (found in the stand-in's
// call trace of the bridge's first transfer), so that where the memory lies weighs on both alike
// and only the library's own work differs.
#pragma once

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DeviceD3D9.h>

#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <GL/glew.h>

#include <memory>
#include <string>

namespace bench::bridge {

using FramePtr = boost::intrusive_ptr<Tarsil::Ogl::Frame>;

struct Size {
    unsigned width;
    unsigned height;
};

// "1920x1080".
std::string Name(const Size& size);

// The device of adapter 0, its bridge and the shaders (made on the OpenGL thread). Throws
// std::runtime_error when the device has no bridge.
struct Machine {
    Machine();
    ~Machine();

    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
    Tarsil::Proc::ConnectD3D92OpenGL* bridge = nullptr;
    IDirect3DDevice9* d3d = nullptr;
    CComPtr<IDirect3D9> runtime;  // the device's
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
};

// One shared surface of the bridge's cache, as its registration and locks name it.
struct BridgeShared {
    CComPtr<IDirect3DSurface9> surface;
    HANDLE interopDevice = nullptr;
    HANDLE object = nullptr;
    GLuint texture = 0;
    Size size{};
};

// The surfaces and frames of one size. Made on any thread other than the OpenGL thread; every
// step below runs on the OpenGL thread and issues its work without waiting for it (the caller
// times it up to a glFinish).
class Pictures {
public:
    Pictures(Machine& machine, const Size& size);
    ~Pictures();
    Pictures(const Pictures&) = delete;
    Pictures& operator=(const Pictures&) = delete;

    // MoveData2OGL from an NV12 surface into an RGB24 frame, and its baseline: StretchRect in a
    // scene into the bridge's X8R8G8B8 shared surface, lock it for OpenGL, one draw of its
    // texture into the frame, unlock.
    void MoveIn();
    void MoveInBaseline();
    // MoveData2D3D from a BGRA frame with alpha into an A8R8G8B8 surface, and its baseline: lock
    // the bridge's A8R8G8B8 shared surface for OpenGL, clear it to opaque black, one blended draw
    // of the frame, unlock (the interop reads the texture back), StretchRect in a scene into the
    // surface.
    void MoveOut();
    void MoveOutBaseline();

    // The parts of a transfer, for the fixed cost: the interop lock and unlock of each shared
    // surface, the platform calls MoveData2OGL makes beyond the baseline's (the source's GetDesc
    // and CheckDeviceFormatConversion), and the baseline's Direct3D copy.
    void LockUnlockIn();
    void LockUnlockOut();
    void DescribeAndCheck();
    // StretchRect in a scene of the NV12 surface into MoveData2OGL's shared surface.
    void SceneCopyIn();

    const Size size;

private:
    void SceneCopy(IDirect3DSurface9* from, IDirect3DSurface9* to);
    void DrawTexture(GLuint texture, bool opaque, const Size& textureSize);
    void AttachTexture(GLuint texture);

    Machine& machine;
    const RECT rect;
    CComPtr<IDirect3DSurface9> nv12;
    CComPtr<IDirect3DSurface9> argb;
    FramePtr received;
    FramePtr withAlpha;
    BridgeShared in;   // the bridge's X8R8G8B8 surface of MoveData2OGL
    BridgeShared out;  // the bridge's A8R8G8B8 surface of MoveData2D3D
};

}  // namespace bench::bridge
