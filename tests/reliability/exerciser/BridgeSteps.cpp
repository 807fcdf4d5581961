// SPDX-License-Identifier: BSD-2-Clause
#include "BridgeSteps.h"
#include <ogl/OnGL.h>

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/Formats.h>

#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <D3D9Sim/D3D9Internal.h>

#include <thread>

namespace exerciser {

namespace {

using Tarsil::PixFmt;
using Tarsil::Ogl::Frame;
using Tarsil::Proc::ConnectD3D92OpenGL;
using DevicePtr = boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9>;
using FramePtr = boost::intrusive_ptr<Frame>;

const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

using testsupport::ogl::OnGL;

unsigned Pick(std::mt19937_64& random, unsigned n)
{
    return static_cast<unsigned>(random() % n);
}

bool Chance(std::mt19937_64& random, unsigned inN)
{
    return Pick(random, inN) == 0;
}

// Locks and unlocks `surface`. Another thread's fault may refuse either call once, so each is
// tried a few times: a surface that stays unlockable is held by someone. A lost device refuses
// every lock: its surface is then asked whether anyone holds it.
bool Lockable(IDirect3DSurface9* surface)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        D3DLOCKED_RECT locked{};
        const HRESULT hr = surface->LockRect(&locked, nullptr, 0);
        if (hr == D3DERR_DEVICEREMOVED || hr == D3DERR_DEVICEHUNG)
            return !sim::d3d9::IsInteropLocked(surface) && !sim::d3d9::IsCpuLocked(surface);
        if (FAILED(hr))
            continue;
        for (int unlock = 0; unlock < 8 && FAILED(surface->UnlockRect()); ++unlock) {
        }
        return true;
    }
    return false;
}

bool StartsWith(const std::string& text, const char* start)
{
    return text.rfind(start, 0) == 0;
}

// What a transfer is given.
enum class Case { Valid, WrongFormat, TargetTooSmall, NullSurface, NullFrame, EmptyFrame };

Case AnyCase(std::mt19937_64& random, bool toOgl)
{
    // Every error costs the library a symbolised call stack: invalid cases come one time in three.
    static const Case invalid[] = {
        Case::WrongFormat, Case::NullSurface, Case::NullFrame, Case::EmptyFrame, Case::TargetTooSmall};
    if (!Chance(random, 3))
        return Case::Valid;
    // A source larger than its frame is drawn scaled: only a target can be too small.
    return invalid[Pick(random, toOgl ? 4 : 5)];
}

const char* CaseName(Case c)
{
    switch (c) {
        case Case::Valid:
            return "valid";
        case Case::WrongFormat:
            return "surface of a wrong format";
        case Case::TargetTooSmall:
            return "target smaller than the frame";
        case Case::NullSurface:
            return "null surface";
        case Case::NullFrame:
            return "null frame";
        default:
            return "frame without texture";
    }
}

}  // namespace

BridgeSteps::BridgeSteps()
{
    OnGL([this] { shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>(); });
}

BridgeSteps::~BridgeSteps()
{
    OnGL([this] { shaders.reset(); });
}

void BridgeSteps::Connect(std::mt19937_64& random, const DevicePtr& device, const BridgeHooks& hooks)
{
    ConnectD3D92OpenGL* bridge = nullptr;
    hooks.call("GetConnection", [&] { bridge = device->GetConnection(); });
    if (!bridge)
        return;
    if (Chance(random, 2)) {
        // Safe on the OpenGL thread once this thread's first call has answered a bridge.
        ConnectD3D92OpenGL* onGl = nullptr;
        // Through the service's helper or through a task of the exerciser's own.
        const bool helper = Chance(random, 2);
        const auto error = hooks.call("GetConnection through a task", [&] {
            if (helper)
                Tarsil::Ogl::RunOnOpenGLThread([&] { onGl = device->GetConnection(); });
            else
                OnGL([&] { onGl = device->GetConnection(); });
        });
        if (!error && onGl != bridge)
            hooks.violation("GetConnection on the OpenGL thread answers another bridge");
    }
    static const PixFmt formats[] = {PixFmt::NV12, PixFmt::BGR0, PixFmt::RGB24, static_cast<PixFmt>(-1)};
    const PixFmt format = Chance(random, 4) ? formats[Pick(random, 4)] : PixFmt::NV12;
    PixFmt answer = PixFmt::BGR0;
    const auto error = hooks.call("PixFmtD3D92Ogl", [&] { answer = bridge->PixFmtD3D92Ogl(format); });
    if (format == PixFmt::NV12 && (error || answer != PixFmt::RGB24))
        hooks.violation("PixFmtD3D92Ogl(NV12) does not answer RGB24");
    if (format != PixFmt::NV12 && !error)
        hooks.violation("PixFmtD3D92Ogl answers a format other than NV12");
}

void BridgeSteps::Transfer(std::mt19937_64& random, const DevicePtr& device, const BridgeHooks& hooks)
{
    ConnectD3D92OpenGL* bridge = nullptr;
    hooks.call("GetConnection", [&] { bridge = device->GetConnection(); });
    if (!bridge)
        return;
    struct Size {
        unsigned width, height;
    };
    // Small pictures: the OpenGL thread rasterises on the CPU, on one thread under ThreadSanitizer.
    static const Size sizes[] = {{64, 32}, {17, 9}, {130, 66}, {2, 2}, {96, 54}};
    const Size picture = sizes[Pick(random, 5)];
    const bool toOgl = Chance(random, 2);
    Case given = AnyCase(random, toOgl);

    D3DFORMAT format = toOgl ? nv12 : (Chance(random, 2) ? D3DFMT_X8R8G8B8 : D3DFMT_A8R8G8B8);
    if (given == Case::WrongFormat)
        format = toOgl ? D3DFMT_X8R8G8B8 : nv12;
    Size surfaceSize = picture;
    if (given == Case::TargetTooSmall)
        (Chance(random, 2) ? surfaceSize.width : surfaceSize.height) /= 2;
    CComPtr<IDirect3DSurface9> surface;
    if (given != Case::NullSurface) {
        hooks.call("surface for the bridge", [&] {
            surface = device->CreateRenderTargetSurface(surfaceSize.width, surfaceSize.height, format);
        });
        if (!surface)
            return;
        // The device rounds a surface's size up: a target that still holds the frame is valid.
        D3DSURFACE_DESC desc{};
        if (given == Case::TargetTooSmall &&
            (FAILED(surface->GetDesc(&desc)) || (desc.Width >= picture.width && desc.Height >= picture.height)))
            given = Case::Valid;
    }

    static const PixFmt targets[] = {PixFmt::RGB24, PixFmt::BGRA, PixFmt::BGR24};
    const PixFmt frameFormat = toOgl ? (Chance(random, 4) ? targets[Pick(random, 3)] : PixFmt::RGB24)
                                     : (Chance(random, 2) ? PixFmt::BGRA : targets[Pick(random, 3)]);
    FramePtr frame;
    if (given != Case::NullFrame) {
        try {
            OnGL([&] {
                frame = Frame::Create();
                if (given != Case::EmptyFrame)
                    frame->Allocate(frameFormat, picture.width, picture.height);
            });
        } catch (const std::exception&) {
            // The framework's frame, not the library: a refused texture ends the step.
            return;
        }
    }

    const auto error = hooks.call(toOgl ? "MoveData2OGL" : "MoveData2D3D", [&] {
        OnGL([&] {
            if (toOgl)
                bridge->MoveData2OGL(surface, frame, *shaders);
            else
                bridge->MoveData2D3D(surface, frame, *shaders);
        });
    });
    transfers.fetch_add(1);
    if (error)
        transfersFailed.fetch_add(1);
    const std::string what = std::string(toOgl ? "MoveData2OGL" : "MoveData2D3D") + " with a " + CaseName(given) +
                             " (" + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ")";
    // An injected success of StretchRect copies nothing and refuses nothing: a target too small
    // fails for certain only in a sequence without faults. The other cases fail before the copy.
    if (given != Case::Valid && !error && (given != Case::TargetTooSmall || !hooks.faultInjected()))
        hooks.violation(what + " succeeded");
    // With no fault in the sequence, nothing else can refuse it.
    if (!hooks.faultInjected()) {
        if (given == Case::Valid && error)
            hooks.violation(what + " failed: " + *error);
        const char* expected =
            toOgl ? "Unimplemented input D3D9 surface format" : "Unsupported texture format to binding with d3d9";
        if (given == Case::WrongFormat && error && !StartsWith(*error, expected))
            hooks.violation(what + " failed with another text: " + *error);
    }
    // Whatever happened, the interop has let go of the picture: the surface locks again.
    if (surface && !Lockable(surface) && !hooks.keptRefusalInjected())
        hooks.violation(what + " leaves its surface locked");
}

}  // namespace exerciser
