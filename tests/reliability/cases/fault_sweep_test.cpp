// SPDX-License-Identifier: BSD-2-Clause
// Fault sweep: every public operation runs once on a fresh machine while the call trace lists the
// platform calls it makes; then it runs again for each of those calls, failing that call with
// every kind of failure the stand-in injects. The points come from the trace, so a platform call
// that an operation starts to make is swept without anyone listing it.
//
// After each run: the error is one of the library's (form and text), or the operation succeeded
// with a sound result; with the faults gone, no frame's surface is left locked, a copy, a frame
// and a device open work on the same device (no scene left open, no mutex held), and once
// everything is released no platform object is alive.
#include <errors/ErrorJudge.h>
#include <pictures/LockedMemory.h>
#include <sim/FrameTestSupport.h>
#include <sim/SweepPoints.h>

#include <D3D9Core/DeviceHolderD3D9.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace testsupport::sim;
using Tarsil::Proc::OpenDeviceD3D9;

// What an operation works on; everything in it is released at the end of each run.
struct World {
    boost::intrusive_ptr<DeviceD3D9> device;
    std::vector<FramePtr> frames;
    std::vector<CComPtr<IDirect3DSurface9>> surfaces;
};

// An operation that reported success with a result that is not sound.
struct BrokenResult : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Require(bool condition, const char* what)
{
    if (!condition)
        throw BrokenResult(std::string("success with a broken result: ") + what);
}

struct Operation {
    std::string name;
    std::function<void(sim::Machine&)> machine;  // changes to the default machine, if any
    std::function<void(World&)> setup;           // not swept
    std::function<void(World&)> act;             // swept
    bool padding = false;                        // the operation passes PictirePadCommon's errors on
};

void OpenDevice(World& world)
{
    world.device = OpenDeviceD3D9(0);
}

void RequireFrame(const FramePtr& frame, unsigned width, unsigned height)
{
    Require(frame != nullptr, "no frame");
    Require(frame->GetSurface() != nullptr, "a frame without a surface");
    Require(frame->GetAlignedWidth() >= width && frame->GetAlignedHeight() >= height, "a frame beyond its surface");
}

void RequireDevice(const boost::intrusive_ptr<DeviceD3D9>& device)
{
    Require(device != nullptr, "no device");
    Require(device->DeviceHandle() != nullptr && device->Handle() != nullptr, "a device without its objects");
    Require(!device->GetSupportedPixFmts().empty(), "a device without formats");
}

void WithoutExtendedRuntime(sim::Machine& machine)
{
    machine.hasDirect3DCreate9Ex = false;
}

void PrintTo(const Operation& operation, std::ostream* stream)
{
    *stream << operation.name;
}

std::vector<Operation> Operations()
{
    const FrameInfo small{64, 48, 1, 1};
    return {
        {"OpenDeviceExtendedRuntime", nullptr, nullptr,
         [](World& w) {
             OpenDevice(w);
             RequireDevice(w.device);
         }},
        {"OpenDevicePlainRuntime", WithoutExtendedRuntime, nullptr,
         [](World& w) {
             OpenDevice(w);
             RequireDevice(w.device);
             Require(!w.device->IsWddm(), "the plain runtime reported as the extended one");
         }},
        {"ReleaseDevice", nullptr, OpenDevice, [](World& w) { w.device.reset(); }},
        {"GetD3D9AdaptersCount", nullptr, nullptr,
         [](World&) { Require(Tarsil::Proc::GetD3D9AdaptersCount() <= 64, "more adapters than counted"); }},
        {"GetD3D9AdapterDescriptions", nullptr, nullptr,
         [](World&) {
             for (const auto& record : Tarsil::Proc::GetD3D9AdapterDescriptions())
                 Require(record.description.size() < 512, "a description beyond its record");
         }},
        {"CreateSurfaces", nullptr, OpenDevice,
         [](World& w) {
             auto surfaces = w.device->CreateSurfaces(720, 576, false, D3DFMT_X8R8G8B8, 4);
             Require(surfaces.size() == 4, "not 4 surfaces");
             for (auto& surface : surfaces)
                 Require(surface != nullptr, "a null surface");
         }},
        {"CreateRenderTargetSurface", nullptr, OpenDevice,
         [](World& w) {
             Require(w.device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8) != nullptr, "a null surface");
         }},
        {"CreateDataVideoD3D9NewSurface", nullptr, OpenDevice,
         [small](World& w) {
             w.frames.push_back(w.device->CreateDataVideoD3D9(PixFmt::NV12, small));
             RequireFrame(w.frames.back(), 64, 48);
         }},
        {"CreateDataVideoD3D9CallersSurface", nullptr,
         [](World& w) {
             OpenDevice(w);
             w.surfaces.push_back(w.device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8));
         },
         [small](World& w) {
             w.frames.push_back(w.device->CreateDataVideoD3D9(PixFmt::BGR0, small, std::move(w.surfaces.back())));
             RequireFrame(w.frames.back(), 64, 48);
         }},
        {"CreateData", nullptr, OpenDevice,
         [small](World& w) {
             auto data = w.device->CreateData(PixFmt::BGRA, small);
             Require(data != nullptr, "no frame");
             w.frames.push_back(static_cast<DataVideoD3D9*>(data.get()));
             RequireFrame(w.frames.back(), 64, 48);
         }},
        {"SurfaceCopy", nullptr,
         [](World& w) {
             OpenDevice(w);
             w.surfaces.push_back(w.device->CreateRenderTargetSurface(64, 48, D3DFMT_A8R8G8B8));
             w.surfaces.push_back(w.device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8));
         },
         [](World& w) {
             w.device->SurfaceCopy(RECT{0, 0, 64, 48}, w.surfaces[0], w.surfaces[1]);
         }},
        {"LockPlanesUnlock", nullptr,
         [small](World& w) {
             OpenDevice(w);
             w.frames.push_back(w.device->CreateDataVideoD3D9(PixFmt::NV12, small));
         },
         [](World& w) {
             DataVideoD3D9& frame = *w.frames[0];
             frame.Lock(0);
             const std::string outside = testsupport::pictures::ViewsOutsideLock(frame);
             Require(outside.empty(), "a view outside the lock");
             for (unsigned char plane = 0; plane < 2; ++plane) {
                 auto view = Video(w.frames[0]).GetPlane(plane);
                 view.row(view.rows() - 1)[view.rowBytes() - 1] = 0x80;
             }
             Require(Video(w.frames[0]).GetFrame().data[0] != nullptr, "locked without data");
             frame.Unlock();
         }},
        {"CloneLockUnlock", nullptr,
         [small](World& w) {
             OpenDevice(w);
             w.frames.push_back(w.device->CreateDataVideoD3D9(PixFmt::BGRA, small));
         },
         [](World& w) {
             for (auto mode :
                  {Tarsil::CloneMode::Shallow, Tarsil::CloneMode::ShallowWritable, Tarsil::CloneMode::Deep}) {
                 auto clone = Video(w.frames[0]).Clone(mode);
                 Require(clone != nullptr, "no clone");
                 DataVideoD3D9::AutoLock lock(Frame(clone), D3DLOCK_READONLY);
                 Require(clone->GetPlaneConst(0).data() != nullptr, "a locked clone without its plane");
             }
         }},
        {"PicturePad", nullptr,
         [small](World& w) {
             OpenDevice(w);
             w.frames.push_back(w.device->CreateDataVideoD3D9(PixFmt::NV12, small));
         },
         [](World& w) {
             const unsigned char colour[3] = {16, 128, 128};
             Video(w.frames[0]).PicturePad(2, 2, 2, 2, colour);
         },
         true},
        {"ReleaseLockedFrame", nullptr,
         [small](World& w) {
             OpenDevice(w);
             w.frames.push_back(w.device->CreateDataVideoD3D9(PixFmt::BGR0, small));
         },
         [](World& w) {
             w.frames[0]->Lock(0);
             w.frames.clear();
         }},
    };
}

class FaultSweep : public ::testing::TestWithParam<Operation> {
protected:
    // The process keeps dxgi.dll loaded from its first adapter query on: that module is the one
    // platform object allowed to outlive a run, and it counts from the warm-up on.
    void SetUp() override { sim::Reset(); }
    void TearDown() override
    {
        EXPECT_EQ(sim::LiveTotal(), kept) << "leaked platform objects: " << sim::LiveReport();
        sim::Reset();
    }

    long kept = 0;

    // Sets up a fresh machine and world, runs the operation with `fault` armed (if any) and
    // returns what it raised; `trace` receives the calls the operation made.
    testsupport::errors::Caught Run(World& world, const sim::Fault* fault, std::vector<sim::Call>* trace = nullptr)
    {
        const Operation& operation = GetParam();
        sim::Reset();
        if (operation.machine) {
            sim::Machine machine = sim::GetMachine();
            operation.machine(machine);
            sim::SetMachine(machine);
        }
        if (operation.setup)
            operation.setup(world);
        return testsupport::sim::RunArmed(
            fault, [&] { operation.act(world); }, trace);
    }

    // With the faults gone: no surface left locked, and a copy, a frame and a lock on the device
    // work (no scene left open, no mutex held). Returns what does not hold.
    static std::vector<std::string> Aftermath(World& world)
    {
        std::vector<std::string> wrong;
        for (const FramePtr& frame : world.frames) {
            const bool locked =
                testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).form == testsupport::errors::Form::None;
            if (locked) {
                const std::string outside = testsupport::pictures::ViewsOutsideLock(*frame);
                if (!outside.empty())
                    wrong.push_back("a view outside the lock: " + outside);
                frame->Unlock();
            } else if (!SurfaceIsFree(frame->GetSurface())) {
                wrong.push_back("a frame that is not locked left its surface locked");
            }
        }
        testsupport::errors::Caught next;
        testsupport::sim::RunWithin(std::chrono::seconds(20), [&] {
            next = testsupport::errors::Capture([&] {
                // Through the registry, whose mutex must be free too: the world's own device
                // when it has one.
                auto device = OpenDeviceD3D9(0);
                if (world.device && device != world.device)
                    throw std::runtime_error("the registry lost the device");
                auto source = device->CreateRenderTargetSurface(64, 48, D3DFMT_A8R8G8B8);
                auto target = device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8);
                device->SurfaceCopy(RECT{0, 0, 64, 48}, source, target);
                auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{16, 16, 1, 1});
                DataVideoD3D9::AutoLock lock(*frame, 0);
                for (const FramePtr& old : world.frames)
                    DataVideoD3D9::AutoLock oldLock(*old, D3DLOCK_READONLY);
            });
        });
        if (next.form != testsupport::errors::Form::None)
            wrong.push_back("the next normal operation fails: " + next.message);
        return wrong;
    }
};

TEST_P(FaultSweep, EveryPlatformCallFailsCleanly)
{
    const Operation& operation = GetParam();
    std::vector<sim::Call> calls;
    {
        // The first run in the process loads what the process keeps (dxgi.dll); the trace of a
        // second run is the one every later run repeats.
        World warmUp;
        ASSERT_EQ(Run(warmUp, nullptr).form, testsupport::errors::Form::None);
    }
    kept = sim::Live(sim::Object::Module);
    ASSERT_EQ(sim::LiveTotal(), kept) << sim::LiveReport();
    {
        World world;
        const testsupport::errors::Caught caught = Run(world, nullptr, &calls);
        ASSERT_EQ(caught.form, testsupport::errors::Form::None) << caught.message;
        ASSERT_TRUE(Aftermath(world).empty());
    }
    ASSERT_EQ(sim::LiveTotal(), kept) << sim::LiveReport();
    testsupport::sim::SweepEveryPoint(operation.name, calls, kept, operation.padding, [&](const sim::Fault& fault) {
        World world;
        testsupport::sim::SweptRun swept;
        swept.caught = Run(world, &fault);
        swept.wrong = Aftermath(world);
        return swept;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FaultSweep, ::testing::ValuesIn(Operations()),
    [](const ::testing::TestParamInfo<Operation>& info) { return info.param.name; });

}  // namespace
