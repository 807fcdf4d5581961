// SPDX-License-Identifier: BSD-2-Clause
// Fault sweep of the OpenGL bridge: GetConnection and both transfers (with the shared surface
// made by the transfer and with it already made) run once while the trace lists their platform
// calls, then once for each call failing with every kind of failure the stand-in injects.
//
// After each run: an error of the library's, or success (GetConnection logs its failures and
// answers null); with the faults gone, a fresh bridge's transfers in both directions work, and
// once everything is released no platform object is alive.
#include <ogl/BridgeTestSupport.h>
#include <sim/SweepPoints.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport::ogl;

// What an operation works on. OpenGL objects are released on the OpenGL thread, the device
// (with its bridge) after them, and Release returns once the bridge has closed.
struct World {
    DevicePtr device;
    ConnectD3D92OpenGL* bridge = nullptr;
    std::unique_ptr<ShaderStorage> shaders;
    std::vector<FramePtr> frames;
    std::vector<CComPtr<IDirect3DSurface9>> surfaces;

    void Release()
    {
        if (shaders || !frames.empty())
            OnGL([this] {
                frames.clear();
                shaders.reset();
            });
        surfaces.clear();
        bridge = nullptr;
        device.reset();
        // The device's last release queued its bridge's close.
        AwaitQueuedOpenGLTasks();
    }
};

FramePtr NewFrame(PixFmt format, unsigned width, unsigned height)
{
    FramePtr frame;
    OnGL([&] {
        frame = Frame::Create();
        frame->Allocate(format, width, height);
    });
    return frame;
}

// A device with its bridge and shaders, an NV12 source, an RGB24 frame, a BGRA frame and a 32-bit
// target, all 64 x 32.
void OpenBridge(World& w)
{
    w.device = Tarsil::Proc::OpenDeviceD3D9(0);
    w.bridge = w.device->GetConnection();
    if (!w.bridge)
        throw std::runtime_error("no bridge on the default machine");
    OnGL([&] { w.shaders = std::make_unique<ShaderStorage>(); });
    w.surfaces.push_back(w.device->CreateRenderTargetSurface(64, 32, nv12));
    Write(w.surfaces[0], BarsAndGradient(64, 32));
    w.surfaces.push_back(w.device->CreateRenderTargetSurface(64, 32, D3DFMT_X8R8G8B8));
    w.frames.push_back(NewFrame(PixFmt::RGB24, 64, 32));
    w.frames.push_back(NewFrame(PixFmt::BGRA, 64, 32));
    const std::vector<uint32_t> pixels(64 * 32, 0xFF336699u);
    OnGL([&] { w.frames[1]->Upload(pixels.data(), 64 * 4); });
}

void ToOGL(World& w)
{
    OnGL([&] { w.bridge->MoveData2OGL(w.surfaces[0], w.frames[0], *w.shaders); });
}

void ToD3D(World& w)
{
    OnGL([&] { w.bridge->MoveData2D3D(w.surfaces[1], w.frames[1], *w.shaders); });
}

struct Operation {
    std::string name;
    std::function<void(World&)> setup;  // not swept
    std::function<void(World&)> act;    // swept
};

void PrintTo(const Operation& operation, std::ostream* stream)
{
    *stream << operation.name;
}

const std::vector<Operation> operations = {
    {"GetConnection", [](World& w) { w.device = Tarsil::Proc::OpenDeviceD3D9(0); },
     [](World& w) {
         // Failures are logged and answered with null; a bridge, when there is one, works.
         w.bridge = w.device->GetConnection();
         if (w.bridge && w.bridge != w.device->GetConnection())
             throw std::runtime_error("a second bridge");
     }},
    {"MoveData2OGLFirst", OpenBridge, ToOGL},
    {"MoveData2D3DFirst", OpenBridge, ToD3D},
    {"MoveData2OGLAgain",
     [](World& w) {
         OpenBridge(w);
         ToD3D(w);
     },
     ToOGL},
    {"MoveData2D3DAgain",
     [](World& w) {
         OpenBridge(w);
         ToOGL(w);
     },
     ToD3D},
};

class BridgeSweep : public ::testing::TestWithParam<Operation> {
protected:
    void SetUp() override { sim::Reset(); }
    void TearDown() override
    {
        EXPECT_EQ(sim::LiveTotal(), kept) << "leaked platform objects: " << sim::LiveReport();
        sim::Reset();
    }

    testsupport::errors::Caught Run(World& world, const sim::Fault* fault, std::vector<sim::Call>* trace = nullptr)
    {
        sim::Reset();
        GetParam().setup(world);
        return testsupport::sim::RunArmed(
            fault, [&] { GetParam().act(world); }, trace);
    }

    // With the faults gone, transfers both ways on the world's bridge and on a fresh one work. A
    // device whose one attempt at a bridge failed keeps none: it goes first, so that the fresh
    // bridge comes with a new device.
    static std::string Aftermath(World& world)
    {
        if (!world.bridge)
            world.Release();
        testsupport::errors::Caught next;
        testsupport::sim::RunWithin(std::chrono::seconds(60), [&] {
            next = testsupport::errors::Capture([&] {
                World fresh;
                OpenBridge(fresh);
                if (world.bridge && world.shaders) {
                    OnGL([&] { world.bridge->MoveData2OGL(fresh.surfaces[0], fresh.frames[0], *world.shaders); });
                    OnGL([&] { world.bridge->MoveData2D3D(fresh.surfaces[1], fresh.frames[1], *world.shaders); });
                }
                ToOGL(fresh);
                ToD3D(fresh);
                fresh.Release();
            });
        });
        return next.form == testsupport::errors::Form::None ? "" : "the next transfers fail: " + next.message;
    }

    long kept = 0;
};

TEST_P(BridgeSweep, EveryPlatformCallFailsCleanly)
{
    const Operation& operation = GetParam();
    std::vector<sim::Call> calls;
    for (int run = 0; run < 2; ++run) {
        // The first run starts the OpenGL thread and loads what the process keeps; the trace of
        // the second is the one every later run repeats.
        World world;
        const testsupport::errors::Caught caught = Run(world, nullptr, &calls);
        ASSERT_EQ(caught.form, testsupport::errors::Form::None) << caught.message;
        world.Release();
        if (run == 0)
            kept = sim::Live(sim::Object::Module);
        ASSERT_EQ(sim::LiveTotal(), kept) << sim::LiveReport();
    }
    testsupport::sim::SweepEveryPoint(operation.name, calls, kept, false, [&](const sim::Fault& fault) {
        World world;
        testsupport::sim::SweptRun swept;
        swept.caught = Run(world, &fault);
        const std::string wrong = Aftermath(world);
        if (!wrong.empty())
            swept.wrong.push_back(wrong);
        // The simulated scene stays open after a refused EndScene that the library keeps; close it,
        // so that the device can be released as usual.
        if (!wrong.empty() && testsupport::sim::IsKeptRefusal(fault.operation) && world.device)
            static_cast<IDirect3DDevice9*>(world.device->DeviceHandle())->EndScene();
        world.Release();
        return swept;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Operations, BridgeSweep, ::testing::ValuesIn(operations),
    [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

}  // namespace
