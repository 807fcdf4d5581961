// SPDX-License-Identifier: BSD-2-Clause
// Helpers of the device-loss tests: the reasons a driver gives, the runtime each one belongs to,
// the objects that operations need, made on one device before it is lost, and their release.
#pragma once

#include <ogl/BridgeTestSupport.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Sim/Machine.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <vector>

namespace losstest {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::ConnectD3D92OpenGL;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::IDataVideo;
using testsupport::ogl::DevicePtr;
using testsupport::ogl::nv12;
using testsupport::ogl::OnGL;
using FramePtr = boost::intrusive_ptr<DataVideoD3D9>;
using GlFramePtr = boost::intrusive_ptr<Tarsil::Ogl::Frame>;

constexpr unsigned kWidth = 64;
constexpr unsigned kHeight = 48;

inline RECT Whole()
{
    return RECT{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
}

// A way a driver loses its devices, and the runtime that reports it.
struct Reason {
    const char* name;
    HRESULT hr;
    bool extended;  // the extended runtime (Direct3DCreate9Ex), or the plain one
};

inline std::vector<Reason> Reasons()
{
    return {
        {"Removed", D3DERR_DEVICEREMOVED, true},
        {"Hung", D3DERR_DEVICEHUNG, true},
        {"LostOnPlainRuntime", D3DERR_DEVICELOST, false},
    };
}

// The code that calls on the lost device answer.
inline HRESULT AnsweredCode(const Reason& reason)
{
    return reason.extended ? reason.hr : D3DERR_DEVICELOST;
}

// What operations need, made on one device while it works.
struct Held {
    DevicePtr device;
    FramePtr frame;                   // NV12, kWidth x kHeight
    CComPtr<IDirect3DSurface9> nv12;  // a caller's NV12 surface
    CComPtr<IDirect3DSurface9> rgb;   // a 32-bit surface
    ConnectD3D92OpenGL* bridge = nullptr;
    GlFramePtr toGl;    // RGB24, the target of MoveData2OGL
    GlFramePtr fromGl;  // BGRA, the source of MoveData2D3D
};

class LossTest : public testsupport::sim::SimTest {
protected:
    void TearDown() override
    {
        if (shaders)
            OnGL([this] { shaders.reset(); });
        // The last release of a device with a bridge queued the bridge's close.
        testsupport::ogl::AwaitQueuedOpenGLTasks();
        testsupport::sim::SimTest::TearDown();
    }

    // The plain runtime's cases run on a machine without the extended runtime.
    static void UseRuntimeOf(const Reason& reason)
    {
        sim::Machine machine = sim::GetMachine();
        machine.extendedRuntimeWorks = reason.extended;
        sim::SetMachine(machine);
    }

    // Opens the device (unless `held` has one) and makes the objects; with `bridge`, also the
    // bridge and both OpenGL frames, and one transfer each way, so that the bridge holds its
    // shared surfaces as it does while streaming.
    void Prepare(Held& held, bool bridge)
    {
        if (!held.device)
            held.device = Tarsil::Proc::OpenDeviceD3D9(0);
        held.frame = held.device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{kWidth, kHeight, 1, 1});
        held.nv12 = held.device->CreateRenderTargetSurface(kWidth, kHeight, nv12);
        held.rgb = held.device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8);
        if (!bridge)
            return;
        held.bridge = held.device->GetConnection();
        ASSERT_NE(held.bridge, nullptr) << "no bridge on the default machine";
        OnGL([&] {
            if (!shaders)
                shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>();
            held.toGl = Tarsil::Ogl::Frame::Create();
            held.toGl->Allocate(PixFmt::RGB24, kWidth, kHeight);
            held.fromGl = Tarsil::Ogl::Frame::Create();
            held.fromGl->Allocate(PixFmt::BGRA, kWidth, kHeight);
        });
        ToOGL(held);
        ToD3D(held);
    }

public:
    // Loses the adapter's devices. On the plain runtime the lost state is emulated (rendering
    // silently does nothing) until Present reports it; a caller that presents through the shared
    // device ends the emulation, and from then on every call fails.
    static void Lose(const Held& held, const Reason& reason)
    {
        sim::LoseDevices(0, reason.hr);
        if (!reason.extended) {
            auto* device = static_cast<IDirect3DDevice9*>(held.device->DeviceHandle());
            EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
        }
    }

    void ToOGL(Held& held)
    {
        OnGL([&] { held.bridge->MoveData2OGL(held.nv12, held.toGl, *shaders); });
    }
    void ToD3D(Held& held)
    {
        OnGL([&] { held.bridge->MoveData2D3D(held.rgb, held.fromGl, *shaders); });
    }

    // Releases the objects, the OpenGL frames on the OpenGL thread, and the device last.
    static void Release(Held& held)
    {
        if (held.toGl || held.fromGl)
            OnGL([&] {
                held.toGl.reset();
                held.fromGl.reset();
            });
        held.frame.reset();
        held.nv12.Release();
        held.rgb.Release();
        held.bridge = nullptr;
        held.device.reset();
    }

protected:
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
};

}  // namespace losstest
