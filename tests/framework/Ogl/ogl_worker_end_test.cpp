// SPDX-License-Identifier: BSD-2-Clause
// An OpenGL thread that ends without being stopped, as ExitProcess ends it on Windows before DLLs
// are detached: the worker fails what the thread left and what comes later, at once, and waits
// for neither the thread nor a lock that an ended thread held. The worker runs here with a
// stand-in platform whose thread "ends" by parking for good while it reports itself ended.
#include <ogl/OglTestSupport.h>

#include "OglWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

using Tarsil::Ogl::IOglTask;
using Tarsil::Ogl::Details::OglWorker;
using Tarsil::Ogl::Details::WorkerPlatform;
using testsupport::ogl::MakeTask;

namespace {

// What every wait of these cases is bounded by; each takes milliseconds when the worker is right.
constexpr std::chrono::seconds bound(5);

class NoContext : public Tarsil::Ogl::GlContext {};

// A thread that ends (EndThreadAtNextStop, ParkNextWaker) stops where it is and HasEnded says
// true; Release lets every parked thread go on, so that the case can end cleanly.
class EndingPlatform : public WorkerPlatform {
public:
    void Enter() override {}
    bool HasEnded() const noexcept override { return ended; }

    void Wake() noexcept override
    {
        std::unique_lock<std::mutex> lock(mutex);
        woken = true;
        changed.notify_all();
        if (parkWaker) {
            // The caller is inside the worker's Queue, holding its lock.
            parkWaker = false;
            Park(lock);
        }
    }

    void Wait() noexcept override
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return woken || Ending(); });
        woken = false;
        if (Ending()) {
            Park(lock);
        }
    }

    void ServeMessages() noexcept override
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (Ending()) {
            Park(lock);
        }
    }

    // The OpenGL thread ends at its next stop between tasks.
    void EndThreadAtNextStop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        endThread = true;
        changed.notify_all();
    }

    // The next thread that wakes the worker ends there.
    void ParkNextWaker()
    {
        std::lock_guard<std::mutex> lock(mutex);
        parkWaker = true;
    }

    bool WaitUntilEnded()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, bound, [this] { return ended.load(); });
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    bool Ending() const { return endThread && !released; }

    void Park(std::unique_lock<std::mutex>& lock)
    {
        ended = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
    bool endThread = false;
    bool parkWaker = false;
    bool released = false;
    std::atomic<bool> ended{false};
};

// The worker with the stand-in platform, and bounded waits for it. A wait that runs out
// releases the parked threads (so that it can end) and reports that it ran out.
struct Worker {
    EndingPlatform* platform = new EndingPlatform();
    OglWorker worker{std::unique_ptr<WorkerPlatform>(platform), [] { return std::make_unique<NoContext>(); }};

    ~Worker() { platform->Release(); }

    // What the wait for `task` ended with: "ran", the refusal's message (its text up to the
    // call stack), or "no answer".
    std::string Outcome(const boost::intrusive_ptr<IOglTask>& task)
    {
        auto wait = std::async(std::launch::async, [task]() -> std::string {
            try {
                task->WaitForComplete();
                return "ran";
            } catch (const std::logic_error& error) {
                const std::string text = error.what();
                return text.substr(0, text.find('\n'));
            }
        });
        return Bounded(wait) ? wait.get() : "no answer";
    }

    bool ReturnsInTime(std::function<void()> call)
    {
        auto done = std::async(std::launch::async, std::move(call));
        return Bounded(done);
    }

    template <typename Result>
    bool Bounded(std::future<Result>& result)
    {
        if (result.wait_for(bound) == std::future_status::ready) {
            return true;
        }
        platform->Release();
        result.wait();
        return false;
    }
};

const std::string willNotFinish = "OglManager: the OpenGL thread has ended; the task will not finish";
const std::string willNotRun = "OglManager::DoBackgroundTask: the OpenGL thread has ended; the task will not run";

}  // namespace

TEST(OglWorkerEnd, TasksLeftAndTasksQueuedLaterFailAtOnceAndStopDoesNotWait)
{
    Worker w;
    EXPECT_EQ(
        w.Outcome([&] {
            auto task = MakeTask([] {});
            w.worker.Queue(task);
            return task;
        }()),
        "ran");

    // The thread ends right after the task it runs, with two tasks still queued behind it.
    std::promise<void> running;
    std::promise<void> finish;
    auto blocker = MakeTask([&] {
        running.set_value();
        finish.get_future().wait();
    });
    std::atomic<int> leftRan{0};
    auto left1 = MakeTask([&] { ++leftRan; });
    auto left2 = MakeTask([&] { ++leftRan; });
    w.worker.Queue(blocker);
    w.worker.Queue(left1);
    w.worker.Queue(left2);
    ASSERT_EQ(running.get_future().wait_for(bound), std::future_status::ready);
    w.platform->EndThreadAtNextStop();
    finish.set_value();
    ASSERT_TRUE(w.platform->WaitUntilEnded());
    EXPECT_EQ(w.Outcome(blocker), "ran");

    // The wait for a task left in the queue notices the end; both left tasks are failed.
    EXPECT_EQ(w.Outcome(left1), willNotFinish);
    EXPECT_EQ(w.Outcome(left2), willNotFinish);
    bool lateRan = false;
    auto late = MakeTask([&] { lateRan = true; });
    w.worker.Queue(late);
    EXPECT_EQ(w.Outcome(late), willNotRun);
    EXPECT_TRUE(w.ReturnsInTime([&] { w.worker.Stop(); }));
    EXPECT_EQ(leftRan.load(), 0);
    EXPECT_FALSE(lateRan);
}

TEST(OglWorkerEnd, ALockHeldByAnEndedThreadRefusesNewTasksAndStopWithoutWaitingForIt)
{
    Worker w;
    // A thread ends inside Queue, holding the worker's lock (the OpenGL thread with it, as at
    // ExitProcess).
    w.platform->ParkNextWaker();
    std::atomic<bool> heldRan{false};
    auto held = MakeTask([&] { heldRan = true; });
    std::thread holder([&] { w.worker.Queue(held); });
    ASSERT_TRUE(w.platform->WaitUntilEnded());

    bool lateRan = false;
    auto late = MakeTask([&] { lateRan = true; });
    EXPECT_TRUE(w.ReturnsInTime([&] { w.worker.Queue(late); }));
    EXPECT_EQ(w.Outcome(late), willNotRun);
    EXPECT_TRUE(w.ReturnsInTime([&] { w.worker.Stop(); }));
    EXPECT_FALSE(lateRan);

    // Released, the "ended" threads go on while the platform still reports the end, which no
    // real thread does: the held task may run or be failed as left behind, but it is answered.
    w.platform->Release();
    holder.join();
    const std::string outcome = w.Outcome(held);
    EXPECT_TRUE(outcome == "ran" || outcome == willNotFinish) << outcome;
}
