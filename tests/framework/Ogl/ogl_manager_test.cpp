// SPDX-License-Identifier: BSD-2-Clause
// The OpenGL thread: order, one thread, completion, errors, waits on the thread itself.
#include <ogl/OglTestSupport.h>

#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Tarsil::Ogl::IOglTask;
using Tarsil::Ogl::OglManager;
using testsupport::ogl::MakeTask;

namespace {

// Tests send lambdas wrapped as tasks to the process-wide OglManager and check what its single
// OpenGL thread does with them. A task goes in through DoBackgroundTask, and WaitForComplete then
// blocks the caller until it has run, rethrowing whatever it threw. That wait also makes it sound
// to read plain locals which a task wrote through captured references, and keeps those locals
// alive long enough. All the tests share one manager, so each waits for its own work before it
// returns.
OglManager& Manager()
{
    return OglManager::GetInstance();
}

}  // namespace

TEST(OglManager, RunsTasksInOrderOnOneThreadWithTheContextCurrent)
{
    constexpr int count = 200;
    std::vector<int> order;  // written on the OpenGL thread only
    std::vector<std::thread::id> threads;
    std::vector<bool> onThread;
    bool hasContext = false;
    std::vector<boost::intrusive_ptr<IOglTask>> tasks;
    for (int i = 0; i < count; ++i) {
        // `i` is captured by value because the loop moves on while earlier tasks are still queued;
        // the vectors are captured by reference and outlive every task thanks to the wait below.
        tasks.push_back(MakeTask([&, i] {
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            onThread.push_back(Manager().IsOpenGLThread());
            // glGetString gives null when no context is current, so one call in the first task is
            // enough to prove that there is one.
            if (i == 0) {
                hasContext = glGetString(GL_VERSION) != nullptr;
            }
        }));
        Manager().DoBackgroundTask(tasks.back());
    }
    // Waiting for the last task alone is enough: tasks run in queue order, so the other 199 are
    // done by then.
    tasks.back()->WaitForComplete();

    ASSERT_EQ(order.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], threads[0]);
        EXPECT_TRUE(onThread[i]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_FALSE(Manager().IsOpenGLThread());
    EXPECT_TRUE(hasContext);
    // GLEW was initialised there: the bridge blends through its pointer.
    EXPECT_NE(glBlendFuncSeparate, nullptr);
}

TEST(OglManager, WaiterOnAnyThreadSeesTheWritesOfRun)
{
    constexpr int threadCount = 8;
    constexpr int tasksPerThread = 50;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < tasksPerThread; ++i) {
                std::vector<int> result;  // plain memory, written by the OpenGL thread
                // Every task writes its own value: thread 3 at i = 7 fills the vector with 3007,
                // and since i stays below 50 no two tasks share one. A stale or half-visible write
                // shows up in the size, the first or the last element.
                auto task = MakeTask([&] { result.assign(1000, t * 1000 + i); });
                Manager().DoBackgroundTask(task);
                task->WaitForComplete();
                if (result.size() != 1000 || result.front() != t * 1000 + i || result.back() != t * 1000 + i) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(OglManager, ExceptionOfRunReachesEveryWaitAndTheThreadCarriesOn)
{
    // Not derived from std::exception, so it only arrives intact if the thrown object itself is
    // carried over to the waiter, not just its message.
    struct Custom {
        int code;
    };
    auto failing = MakeTask([] { throw std::runtime_error("task failed on purpose"); });
    auto custom = MakeTask([] { throw Custom{42}; });
    int after = 0;
    auto next = MakeTask([&] { after = 7; });
    Manager().DoBackgroundTask(failing);
    Manager().DoBackgroundTask(custom);
    Manager().DoBackgroundTask(next);

    // The second round shows that a wait leaves the stored exception in place for later waits.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            failing->WaitForComplete();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "task failed on purpose");
        }
    }
    try {
        custom->WaitForComplete();
        ADD_FAILURE() << "no exception";
    } catch (const Custom& error) {
        EXPECT_EQ(error.code, 42);
    }
    next->WaitForComplete();
    EXPECT_EQ(after, 7);
}

TEST(OglManager, WaitOnTheOpenGLThreadRunsAQueuedTaskAtOnceAndOnlyOnce)
{
    int innerRuns = 0;
    bool innerOnThread = false;
    auto inner = MakeTask([&] {
        ++innerRuns;
        innerOnThread = Manager().IsOpenGLThread();
    });
    // Starts at -1 so that an outer task which never got past its wait differs from one that saw
    // zero runs.
    int runsSeenByOuter = -1;
    auto outer = MakeTask([&] {
        Manager().DoBackgroundTask(inner);
        // The inner task is queued behind the outer one, which occupies the thread. Blocking here
        // would never end, so the wait has to run the inner task itself.
        inner->WaitForComplete();
        runsSeenByOuter = innerRuns;
    });
    Manager().DoBackgroundTask(outer);
    outer->WaitForComplete();
    // The manager later meets the inner task in its queue and must not run it again.
    auto last = MakeTask([] {});
    // Queued after the inner task, so once this one completes the manager has already passed the
    // inner task's queue entry and a second run would show in innerRuns.
    Manager().DoBackgroundTask(last);
    last->WaitForComplete();

    EXPECT_EQ(runsSeenByOuter, 1);
    EXPECT_EQ(innerRuns, 1);
    EXPECT_TRUE(innerOnThread);
}

TEST(OglManager, MisuseIsRefusedWithALogicError)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    };
    // Declared outside the cases because the task's lambda refers to it by reference and must find
    // it set when it runs.
    boost::intrusive_ptr<IOglTask> self;
    const std::vector<Case> cases = {
        {"null task", [] { Manager().DoBackgroundTask(nullptr); }, "null task"},
        {"never queued", [] { MakeTask([] {})->WaitForComplete(); }, "never queued"},
        {"queued twice",
         [] {
             auto task = MakeTask([] {});
             Manager().DoBackgroundTask(task);
             // The task has finished before it is queued again, so the refusal covers completed
             // tasks and not just those still pending.
             task->WaitForComplete();
             Manager().DoBackgroundTask(task);
         },
         "queued before"},
        {"waits for itself",
         [&] {
             // The inner wait throws on the OpenGL thread, inside the task's own run; the wait two
             // lines below brings that error to the test thread, where the loop catches it.
             self = MakeTask([&] { self->WaitForComplete(); });
             Manager().DoBackgroundTask(self);
             self->WaitForComplete();
         },
         "wait for itself"},
        {"other capability",
         [] {
             struct Odd : IOglTask {
                 Odd() : IOglTask(static_cast<Tarsil::Ogl::OglCapability>(9), nullptr) {}
                 void Run() override {}
             };
             Manager().DoBackgroundTask(new Odd());
         },
         "unsupported capability 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
        }
    }
    self.reset();  // the task held itself through its captured reference
}

TEST(OglManager, TimerAddsTheDurationOfEachRun)
{
    auto timer = Tarsil::Ogl::TaskTimer::Create();
    for (int i = 0; i < 3; ++i) {
        // Built directly instead of through MakeTask so that the timer can be passed along; all
        // three tasks share it.
        boost::intrusive_ptr<IOglTask> task(new testsupport::ogl::FunctionTask(
            [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }, timer));
        Manager().DoBackgroundTask(task);
        task->WaitForComplete();
    }
    EXPECT_EQ(timer->GetRuns(), 3u);
    // Three sleeps of at least 2 ms each add up to at least 6 ms. There is no upper bound to
    // check, since a loaded machine may sleep longer.
    EXPECT_GE(timer->GetTotal(), std::chrono::milliseconds(6));
}

TEST(OglManager, RunOnOpenGLThreadWorksFromBothSidesAndRethrows)
{
    std::thread::id ranOn;
    Tarsil::Ogl::RunOnOpenGLThread([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_NE(ranOn, std::this_thread::get_id());

    std::thread::id nestedOn;
    // The inner call is made from the OpenGL thread itself. If it queued its work and blocked, it
    // would wait for the thread it is running on.
    Tarsil::Ogl::RunOnOpenGLThread(
        [&] { Tarsil::Ogl::RunOnOpenGLThread([&] { nestedOn = std::this_thread::get_id(); }); });
    EXPECT_EQ(nestedOn, ranOn);

    EXPECT_THROW(Tarsil::Ogl::RunOnOpenGLThread([] { throw std::out_of_range("x"); }), std::out_of_range);
}
