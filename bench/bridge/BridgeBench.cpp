// SPDX-License-Identifier: BSD-2-Clause
#include "BridgeBench.h"

#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>

#include <D3D9Sim/D3D9Internal.h>
#include <D3D9Sim/Machine.h>

#include <Tarsil/Ogl/EnableState.h>
#include <Tarsil/Ogl/Mesh.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>
#include <Tarsil/Ogl/Surface.h>
#include <Tarsil/Ogl/Texture.h>

#include <GL/wglew.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace bench::bridge {

namespace {

using Tarsil::PixFmt;
using Tarsil::Ogl::RunOnOpenGLThread;

const D3DFORMAT kNv12 = Tarsil::Proc::nv12D3DFormat;

// Called only inside the Pictures constructor's OpenGL-thread task; a frame needs both Create and
// Allocate before it has storage of the wanted format and size.
FramePtr MakeFrame(PixFmt format, const Size& size)
{
    FramePtr frame = Tarsil::Ogl::Frame::Create();
    frame->Allocate(format, size.width, size.height);
    return frame;
}

// The call under test sits in the argument, so it runs whatever its result; a refused StretchRect
// gives "baseline: StretchRect failed".
void Require(bool done, const char* what)
{
    if (!done)
        throw std::runtime_error(std::string("baseline: ") + what + " failed");
}

// Runs `transfer` (on the OpenGL thread, the first transfer of its size, which makes the bridge's
// shared surface) with the call trace on, and reads from it the surface that the bridge
// registered, with its interop device, texture and interop object.
BridgeShared Discover(const std::function<void()>& transfer, const Size& size)
{
    // Records left by earlier transfers would otherwise be matched too, since the loop below keeps
    // the last match it finds.
    sim::ClearTrace();
    sim::SetTraceEnabled(true);
    try {
        transfer();
    } catch (...) {
        sim::SetTraceEnabled(false);
        throw;
    }
    sim::SetTraceEnabled(false);
    BridgeShared found;
    found.size = size;
    void* surface = nullptr;
    for (const sim::Call& call : sim::Trace()) {
        void* device = nullptr;
        void* object = nullptr;
        unsigned name = 0;
        // Here object= is the Direct3D surface being registered, not the interop handle. A result
        // of 3 means that every field was parsed.
        if (call.operation == "wglDXRegisterObjectNV" &&
            std::sscanf(call.arguments.c_str(), "interopDevice=%p object=%p name=%u", &device, &object, &name) == 3) {
            found.interopDevice = device;
            surface = object;
            found.texture = name;
        } else if (
            call.operation == "wglDXLockObjectsNV" &&
            std::sscanf(call.arguments.c_str(), "interopDevice=%p count=1 objects=%p", &device, &object) == 2 &&
            device == found.interopDevice) {
            // The interop handle shows up only in the lock call. Comparing devices ties the lock
            // to the registration seen before it: until one is found, interopDevice has not been
            // filled in and no real device matches.
            found.object = object;
        }
    }
    if (!surface || !found.object || !found.texture)
        throw std::runtime_error("the bridge's shared surface of " + Name(size) + " is not in the call trace");
    // A borrowed pointer: no reference is added, so it is good only while the bridge keeps its
    // shared surface.
    found.surface = static_cast<IDirect3DSurface9*>(surface);
    return found;
}

}  // namespace

std::string Name(const Size& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

Machine::Machine()
{
    // DescribeAndCheck asks about adapter 0 as well, so the two ordinals must change together.
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    // The bridge belongs to the device, so the device handle must be held for as long as this
    // pointer is used.
    bridge = device->GetConnection();
    if (!bridge)
        throw std::runtime_error("the device has no bridge");
    d3d = static_cast<IDirect3DDevice9*>(device->DeviceHandle());
    if (FAILED(d3d->GetDirect3D(&runtime)) || !runtime)
        throw std::runtime_error("the device has no runtime object");
    RunOnOpenGLThread([this] { shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>(); });
}

Machine::~Machine()
{
    // Deleting OpenGL objects needs the context current, hence the OpenGL thread rather than the
    // destroying one.
    RunOnOpenGLThread([this] { shaders.reset(); });
}

// Fills the sources, then runs each transfer once on the OpenGL thread. The order is fixed: frames
// first, then Discover for each direction, then the baselines, which use the handles that Discover
// found. The Machine is held by reference and must outlive this object.
Pictures::Pictures(Machine& machine, const Size& size)
    : size(size), machine(machine), rect{0, 0, LONG(size.width), LONG(size.height)}
{
    Tarsil::Proc::DeviceD3D9& device = *machine.device;
    nv12 = device.CreateRenderTargetSurface(size.width, size.height, kNv12);
    sim::d3d9::SurfaceMemory n{};
    sim::d3d9::GetSurfaceMemory(nv12, &n);
    auto* y = static_cast<uint8_t*>(n.bits);
    // NV12 has height luma rows followed by height / 2 chroma rows at the same pitch: 1080 gives
    // 1620 rows. Luma runs from 16 to 235 (16 + 219), chroma from 100 to 149.
    for (unsigned row = 0; row < n.height * 3 / 2; ++row)
        for (unsigned x = 0; x < size.width; ++x)
            y[row * n.pitch + x] = static_cast<uint8_t>(row < n.height ? 16 + (x + row) % 220 : 100 + x % 50);
    argb = device.CreateRenderTargetSurface(size.width, size.height, D3DFMT_A8R8G8B8);

    std::vector<uint32_t> picture(size_t{size.width} * size.height);
    // The top bit is set in each pixel, so alpha is at least 128 and the blend in the outward move
    // has partial alpha to work on. Pixel 0 is 0x80000000; pixel 1 is 0x9E3779B1 >> 8 with that
    // bit, 0x809E3779.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    RunOnOpenGLThread([&] {
        received = MakeFrame(machine.bridge->PixFmtD3D92Ogl(PixFmt::NV12), size);
        withAlpha = MakeFrame(PixFmt::BGRA, size);
        withAlpha->Upload(picture.data(), size.width * 4);
        // Once each, unmeasured: the bridge's shared surfaces and Mesa's programs get made.
        in = Discover([this] { MoveIn(); }, size);
        out = Discover([this] { MoveOut(); }, size);
        MoveInBaseline();
        MoveOutBaseline();
        // Waits until the warm-up's OpenGL work is complete, so that none of it runs on into what
        // is called next.
        glFinish();
    });
}

Pictures::~Pictures()
{
    RunOnOpenGLThread([this] {
        received.reset();
        withAlpha.reset();
    });
}

void Pictures::MoveIn()
{
    machine.bridge->MoveData2OGL(nv12, received, *machine.shaders);
}

void Pictures::MoveInBaseline()
{
    // The copy has to come before the interop lock: while OpenGL holds the object, Direct3D must
    // not touch the surface.
    SceneCopy(nv12, in.surface);
    Require(wglDXLockObjectsNV(in.interopDevice, 1, &in.object) == TRUE, "wglDXLockObjectsNV");
    // Attach comes before the draw because DrawTexture reads the current viewport to decide
    // whether it scales.
    machine.shaders->FBO().Attach(*received->GetFirstTexture());
    DrawTexture(in.texture, true, in.size);
    wglDXUnlockObjectsNV(in.interopDevice, 1, &in.object);
}

void Pictures::MoveOut()
{
    machine.bridge->MoveData2D3D(argb, withAlpha, *machine.shaders);
}

void Pictures::MoveOutBaseline()
{
    Require(wglDXLockObjectsNV(out.interopDevice, 1, &out.object) == TRUE, "wglDXLockObjectsNV");
    AttachTexture(out.texture);
    // Alpha is cleared to 1 because the blend below keeps the target's alpha.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    {
        const Tarsil::Ogl::EnableState blend(GL_BLEND);
        // Colour becomes source x alpha and ignores the target; alpha stays the cleared 1. A full
        // red at alpha 128 gives about 0.5 red, opaque.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ZERO, GL_ONE);
        withAlpha->Draw(machine.shaders->Quad(), *machine.shaders);
    }
    wglDXUnlockObjectsNV(out.interopDevice, 1, &out.object);
    // Mirror of the inward order: Direct3D may read the shared surface only after OpenGL has
    // unlocked it.
    SceneCopy(out.surface, argb);
}

// The same lock pair as in MoveInBaseline with no drawing between, so its cost stands alone.
void Pictures::LockUnlockIn()
{
    Require(wglDXLockObjectsNV(in.interopDevice, 1, &in.object) == TRUE, "wglDXLockObjectsNV");
    wglDXUnlockObjectsNV(in.interopDevice, 1, &in.object);
}

void Pictures::LockUnlockOut()
{
    Require(wglDXLockObjectsNV(out.interopDevice, 1, &out.object) == TRUE, "wglDXLockObjectsNV");
    wglDXUnlockObjectsNV(out.interopDevice, 1, &out.object);
}

// Two queries that move no pixels: the surface's description, and whether adapter 0 converts NV12
// to X8R8G8B8.
void Pictures::DescribeAndCheck()
{
    D3DSURFACE_DESC desc{};
    Require(SUCCEEDED(nv12->GetDesc(&desc)), "GetDesc");
    Require(
        SUCCEEDED(machine.runtime->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, kNv12, D3DFMT_X8R8G8B8)),
        "CheckDeviceFormatConversion");
}

void Pictures::SceneCopyIn()
{
    SceneCopy(nv12, in.surface);
}

// Source and target share one rectangle, so nothing is scaled and no filter is needed; StretchRect
// converts the format where the two differ. Unlike DeviceD3D9::SurfaceCopy, it does not take the
// device's one-copy-at-a-time guard.
void Pictures::SceneCopy(IDirect3DSurface9* from, IDirect3DSurface9* to)
{
    Require(SUCCEEDED(machine.d3d->BeginScene()), "BeginScene");
    Require(SUCCEEDED(machine.d3d->StretchRect(from, &rect, to, &rect, D3DTEXF_NONE)), "StretchRect");
    Require(SUCCEEDED(machine.d3d->EndScene()), "EndScene");
}

// What Frame::Draw does for a frame whose first texture is `texture`.
void Pictures::DrawTexture(GLuint texture, bool opaque, const Size& textureSize)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A 1920x1080 texture in a 1920x1080 viewport is unscaled; a difference in either dimension
    // selects the scaled program.
    const bool scaled =
        viewport[2] != static_cast<GLint>(textureSize.width) || viewport[3] != static_cast<GLint>(textureSize.height);
    machine.shaders->UseCopyProgram(opaque, scaled);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    machine.shaders->Quad().Draw();
    glBindTexture(GL_TEXTURE_2D, 0);
    // A sampler object left on unit 0 would override the parameters of textures bound there later.
    glBindSampler(0, 0);
    glUseProgram(0);
}

// What Surface::Attach does for the storage's framebuffer and `texture`.
void Pictures::AttachTexture(GLuint texture)
{
    GLint width = 0;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    // OpenGL reports a size of 0 for a level without storage.
    Require(width > 0 && height > 0, "the shared texture's storage");
    glBindFramebuffer(GL_FRAMEBUFFER, machine.shaders->FBO().GetName());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    Require(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE, "the framebuffer");
    glViewport(0, 0, width, height);
}

}  // namespace bench::bridge
