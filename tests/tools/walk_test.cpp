// SPDX-License-Identifier: BSD-2-Clause
// The walk in process: a platform failure at any step, of Direct3D or of the round trip through
// OpenGL, ends it there with the error, nothing leaks, and the steps that never ran are not
// reported.
#include <Walk.h>
#include <ogl/OnGL.h>

#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Sim/Machine.h>

#include <windows.h>
#include <d3d9.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

struct Recorder : d3d9probe::WalkObserver {
    void StepEnded(const d3d9probe::StepResult& step, double) override { ended.push_back(step.name); }
    void FrameEnded(unsigned frame, unsigned) override { frames = frame; }
    void Recovered(const d3d9probe::Recovery& recovery) override { recovered.push_back(recovery.frame); }
    std::vector<std::string> ended;
    unsigned frames = 0;
    std::vector<unsigned> recovered;
};

struct FailureCase {
    const char* name;
    std::function<void()> arrange;
    unsigned adapter;
    const char* failingStep;  // the start of the name of the step that fails
    unsigned framesWalked;
    bool bridge;  // whether the machine offers the OpenGL bridge
};

TEST(Walk, FailureOfAnyStepEndsTheWalkThere)
{
    const std::vector<FailureCase> cases = {
        {"no such adapter", [] {}, 3, "open the device", 0, false},
        {"surface allocation refused",
         [] {
             sim::InjectFault({"IDirectXVideoDecoderService::CreateSurface", 0, E_OUTOFMEMORY, 0});
         },
         0, "allocate", 0, false},
        {"write lock refused",
         [] {
             sim::InjectFault({"IDirect3DSurface9::LockRect", 1, D3DERR_INVALIDCALL, 0});
         },
         0, "draw", 0, false},
        {"read-only lock refused",
         [] {
             sim::InjectFault({"IDirect3DSurface9::LockRect", 2, D3DERR_INVALIDCALL, 0});
         },
         0, "read them back", 0, false},
        {"conversion refused",
         [] {
             sim::InjectFault({"IDirect3DDevice9::StretchRect", 1, D3DERR_INVALIDCALL, 0});
         },
         0, "convert", 0, false},
        {"conversion refused on the third frame",
         [] {
             sim::InjectFault({"IDirect3DDevice9::StretchRect", 3, D3DERR_INVALIDCALL, 0});
         },
         0, "convert", 2, false},
        {"interop lock refused",
         [] {
             sim::InjectFault({"wglDXLockObjectsNV", 1, S_OK, ERROR_LOCK_FAILED});
         },
         0, "carry it into an OpenGL frame", 0, true},
        {"copy back refused",
         [] {
             // The walk's conversion, MoveData2OGL's copy, then MoveData2D3D's.
             sim::InjectFault({"IDirect3DDevice9::StretchRect", 3, D3DERR_INVALIDCALL, 0});
         },
         0, "carry a picture with alpha back", 0, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        // Without the extended runtime there is no bridge; the interop flag itself is read once,
        // when the process's OpenGL context is made.
        sim::Machine machine = sim::DefaultMachine();
        machine.extendedRuntimeWorks = c.bridge;
        sim::SetMachine(machine);
        c.arrange();
        d3d9probe::WalkOptions options;
        options.adapter = c.adapter;
        options.frames = 4;
        options.width = 320;
        options.height = 64;
        Recorder recorder;
        const d3d9probe::WalkResult result = d3d9probe::Walk(options, recorder);
        EXPECT_FALSE(result.passed);
        EXPECT_EQ(result.framesWalked, c.framesWalked);
        ASSERT_FALSE(result.steps.empty());
        const auto failed = std::find_if(
            result.steps.begin(), result.steps.end(), [](const d3d9probe::StepResult& s) { return !s.ok; });
        ASSERT_NE(failed, result.steps.end());
        EXPECT_THAT(failed->name, StartsWith(c.failingStep));
        EXPECT_THAT(failed->detail, HasSubstr("error: "));
        if (c.framesWalked == 0)
            EXPECT_EQ(failed + 1, result.steps.end()) << "steps after the failure are reported";
        else
            EXPECT_THAT(failed->detail, StartsWith("frame " + std::to_string(c.framesWalked + 1) + ": "));
        ASSERT_FALSE(recorder.ended.empty());
        EXPECT_THAT(recorder.ended.back(), StartsWith(c.failingStep));
        // A device's last release queues its bridge's close.
        testsupport::ogl::AwaitQueuedOpenGLTasks();
        EXPECT_EQ(sim::LiveTotal() - sim::Live(sim::Object::Module), 0) << sim::LiveReport();
    }
    sim::Reset();
}

// A device lost before a frame: that frame fails, the walk opens the device (and its bridge) anew
// and checks every later frame; the lost device goes with everything made on it.
TEST(Walk, LostDeviceIsReopenedAndEveryLaterFrameChecked)
{
    struct LossCase {
        const char* name;
        bool bridge;
        unsigned loseAt;
        const char* failedStep;  // the frame's first step that reaches the device
    };
    // On the extended runtime the frame's first call on the device fails; on the plain one, whose
    // lost device draws nothing and answers success, the conversion's check of the device does.
    const char* const plainFailure =
        "convert with SurfaceCopy into the X8R8G8B8 surface: error: TestCooperativeLevel failed with hr = ";
    const std::vector<LossCase> cases = {
        {"first frame, no bridge", false, 1, plainFailure},
        {"third frame, no bridge", false, 3, plainFailure},
        {"third frame, with the round trip", true, 3, "allocate an NV12 frame: error: "},
        {"last frame, with the round trip", true, 5, "allocate an NV12 frame: error: "},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Reset();
        sim::Machine machine = sim::DefaultMachine();
        machine.extendedRuntimeWorks = c.bridge;
        sim::SetMachine(machine);
        d3d9probe::WalkOptions options;
        options.frames = 5;
        options.width = 320;
        options.height = 64;
        options.loseDeviceAt = c.loseAt;
        // Removed on the extended runtime; lost on the plain one, where nothing presents, so that
        // its calls go on answering success.
        const HRESULT code = c.bridge ? D3DERR_DEVICEREMOVED : D3DERR_DEVICELOST;
        options.loseDevice = [code](unsigned adapter) { sim::LoseDevices(adapter, code); };
        Recorder recorder;
        const d3d9probe::WalkResult result = d3d9probe::Walk(options, recorder);
        EXPECT_TRUE(result.passed);
        EXPECT_EQ(result.bridgeOpens, c.bridge);
        EXPECT_EQ(result.framesFailed, 1u);
        EXPECT_EQ(result.framesWalked, 4u);
        ASSERT_EQ(result.recoveries.size(), 1u);
        EXPECT_EQ(result.recoveries[0].frame, c.loseAt);
        EXPECT_THAT(result.recoveries[0].failure, StartsWith(c.failedStep));
        EXPECT_THAT(result.recoveries[0].failure, HasSubstr("hr = " + std::to_string(code)));
        EXPECT_GT(result.recoveries[0].milliseconds, 0.0);
        EXPECT_EQ(recorder.recovered, std::vector<unsigned>{c.loseAt});
        EXPECT_EQ(recorder.frames, 5u);
        for (const d3d9probe::StepResult& step : result.steps) {
            EXPECT_TRUE(step.ok) << step.name << ": " << step.detail;
            // Per-frame steps ran once for each frame that was checked.
            if (step.milliseconds.size() > 1) {
                EXPECT_EQ(step.milliseconds.size(), 4u) << step.name;
            }
        }
        testsupport::ogl::AwaitQueuedOpenGLTasks();
        EXPECT_EQ(sim::LiveTotal() - sim::Live(sim::Object::Module), 0) << sim::LiveReport();
    }
    sim::Reset();
}

}  // namespace
