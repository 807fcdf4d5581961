// SPDX-License-Identifier: BSD-2-Clause
// The last release of a device with a bridge, whether it drops the device, a frame or a clone,
// never waits for the OpenGL thread: it returns while a task of that thread waits for a mutex
// that the releasing thread holds (a compositor waiting for a decoder's frame queue while the
// decoder flushes it), or for an event that the test sets only after the release. The close
// that the release queued runs after that task, on the OpenGL thread, and leaves nothing alive.
#include <ogl/BridgeTestSupport.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <Tarsil/Core/RefCount.h>
#include <Tarsil/Proc/CloneMode.h>
#include <Tarsil/Proc/IDataVideo.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

using namespace testsupport::ogl;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// The release's bound: a release that waits for the task never returns, and this ends the
// program instead of hanging it.
constexpr auto releaseLimit = 20s;
// Bound of a step that the test arranges itself (the task reaching its wait); longer than the
// release's, so that a waiting release is reported as the hang it is.
constexpr auto stepLimit = 60s;

enum class LastHandle { Device, Frame, Clone };
enum class Blocker { MutexHeldByTheReleasingThread, EventSetAfterTheRelease };

struct ReleaseCase {
    std::string name;
    LastHandle last;
    Blocker blocker;
};

void PrintTo(const ReleaseCase& c, std::ostream* os)
{
    *os << c.name;
}

// What the OpenGL thread's task has done.
enum class TaskState { Queued, Waiting, Done, TimedOut };

class Release : public BridgeTest, public ::testing::WithParamInterface<ReleaseCase> {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenBridge());
        // A shared surface for the close to unregister.
        ToOGL(Nv12Surface(BarsAndGradient(32, 16)), MakeFrame(PixFmt::RGB24, 32, 16));
        OnGL([this] { glThread = std::this_thread::get_id(); });
        ASSERT_EQ(sim::Live(sim::Object::InteropObject), 1);
        sim::ClearTrace();
    }

    // Leaves one handle that keeps the device: the device itself, a frame of it or a clone of
    // that frame.
    boost::intrusive_ptr<const Tarsil::IRefCountable> KeepOnly(LastHandle last)
    {
        boost::intrusive_ptr<Tarsil::Proc::DataVideoD3D9> frame =
            device->CreateDataVideoD3D9(PixFmt::NV12, Tarsil::Conf::FrameInfo{64, 32, 1, 1});
        boost::intrusive_ptr<Tarsil::Proc::IDataVideo> clone =
            static_cast<Tarsil::Proc::IDataVideo&>(*frame).Clone(Tarsil::CloneMode::Shallow);
        boost::intrusive_ptr<const Tarsil::IRefCountable> kept;
        switch (last) {
            case LastHandle::Device:
                kept = device;
                break;
            case LastHandle::Frame:
                kept = frame;
                break;
            case LastHandle::Clone:
                kept = clone;
                break;
        }
        bridge = nullptr;
        device.reset();
        return kept;
    }

    std::thread::id glThread;
};

TEST_P(Release, ReturnsWhileATaskOfTheOpenGLThreadWaits)
{
    const ReleaseCase& c = GetParam();
    boost::intrusive_ptr<const Tarsil::IRefCountable> last = KeepOnly(c.last);
    sim::ClearTrace();

    std::timed_mutex queueMutex;  // the decoder's frame queue
    std::promise<void> event;
    const std::shared_future<void> eventSet = event.get_future().share();
    std::promise<void> waiting;
    std::atomic<TaskState> state{TaskState::Queued};
    const boost::intrusive_ptr<Tarsil::Ogl::IOglTask> task(new FunctionTask([&] {
        state = TaskState::Waiting;
        waiting.set_value();
        bool got = false;
        if (c.blocker == Blocker::MutexHeldByTheReleasingThread) {
            // On the system clock, whose timed lock ThreadSanitizer models (the steady clock's
            // it does not).
            got = queueMutex.try_lock_until(std::chrono::system_clock::now() + stepLimit);
            if (got)
                queueMutex.unlock();
        } else {
            got = eventSet.wait_for(stepLimit) == std::future_status::ready;
        }
        state = got ? TaskState::Done : TaskState::TimedOut;
    }));

    TaskState atRelease = TaskState::Queued;
    long interopDevicesAtRelease = -1, interopObjectsAtRelease = -1, devicesAtRelease = -1, runtimesAtRelease = -1;
    size_t interopCallsAtRelease = 0;
    std::thread::id releasingThread;
    testsupport::sim::RunWithin(releaseLimit, [&] {
        std::unique_lock<std::timed_mutex> flushing(queueMutex, std::defer_lock);
        if (c.blocker == Blocker::MutexHeldByTheReleasingThread)
            flushing.lock();
        OglManager::GetInstance().DoBackgroundTask(task);
        ASSERT_EQ(waiting.get_future().wait_for(stepLimit), std::future_status::ready) << "the task never ran";
        releasingThread = std::this_thread::get_id();
        last.reset();
        atRelease = state;
        interopDevicesAtRelease = sim::Live(sim::Object::InteropDevice);
        interopObjectsAtRelease = sim::Live(sim::Object::InteropObject);
        devicesAtRelease = sim::Live(sim::Object::Device);
        runtimesAtRelease = sim::Live(sim::Object::Direct3D9);
        interopCallsAtRelease = testsupport::sim::OperationsWithPrefix("wglDX").size();
        // The mutex is given up here, after the release has returned.
    });
    ASSERT_EQ(atRelease, TaskState::Waiting) << "the release returned only after the task";
    if (c.blocker == Blocker::EventSetAfterTheRelease)
        event.set_value();
    task->WaitForComplete();
    EXPECT_EQ(state, TaskState::Done);

    // Until the close has run, the bridge keeps the interop device, its shared surface and the
    // Direct3D device and runtime that they were made on.
    EXPECT_EQ(interopCallsAtRelease, 0u);
    EXPECT_EQ(interopObjectsAtRelease, 1);
    EXPECT_EQ(interopDevicesAtRelease, 1);
    EXPECT_EQ(devicesAtRelease, 1);
    EXPECT_EQ(runtimesAtRelease, 1);

    AwaitQueuedOpenGLTasks();
    EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
    // The device's own part of its teardown ran on the releasing thread; the close came after,
    // on the OpenGL thread, and the Direct3D device and runtime went with it.
    const std::vector<sim::Call> trace = sim::Trace();
    const auto handleClosed = std::find_if(trace.begin(), trace.end(), [](const sim::Call& call) {
        return call.operation == "IDirect3DDeviceManager9::CloseDeviceHandle";
    });
    ASSERT_NE(handleClosed, trace.end());
    EXPECT_EQ(handleClosed->thread, releasingThread);
    std::vector<std::string> closing;
    for (auto call = handleClosed; call != trace.end(); ++call) {
        if (call->operation.compare(0, 5, "wglDX") == 0) {
            closing.push_back(call->operation);
            EXPECT_EQ(call->thread, glThread) << call->operation;
        }
    }
    EXPECT_THAT(closing, ElementsAre("wglDXUnregisterObjectNV", "wglDXCloseDeviceNV"));
    EXPECT_EQ(testsupport::sim::OperationsWithPrefix("wglDX").size(), closing.size())
        << "an interop call before the release";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Release,
    ::testing::Values(
        ReleaseCase{"DeviceUnderTheCompositorsMutex", LastHandle::Device, Blocker::MutexHeldByTheReleasingThread},
        ReleaseCase{"FrameUnderTheCompositorsMutex", LastHandle::Frame, Blocker::MutexHeldByTheReleasingThread},
        ReleaseCase{"CloneUnderTheCompositorsMutex", LastHandle::Clone, Blocker::MutexHeldByTheReleasingThread},
        ReleaseCase{"DeviceWhileATaskWaitsForAnEvent", LastHandle::Device, Blocker::EventSetAfterTheRelease},
        ReleaseCase{"FrameWhileATaskWaitsForAnEvent", LastHandle::Frame, Blocker::EventSetAfterTheRelease}),
    testsupport::sim::ByName());

}  // namespace
