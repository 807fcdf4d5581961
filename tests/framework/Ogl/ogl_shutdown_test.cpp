// SPDX-License-Identifier: BSD-2-Clause
// Process exit with work queued: every accepted task runs, every waiter is answered, nothing
// hangs. Each case runs in a child process that creates the OpenGL thread itself.
#include <ogl/OglTestSupport.h>

#include <Tarsil/Ogl/OglManager.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <unistd.h>

using Tarsil::Ogl::OglManager;
using testsupport::ogl::MakeTask;

namespace {

constexpr int queuedCount = 40;
std::atomic<int> ran{0};
std::atomic<bool> lateRan{false};
std::atomic<bool> waiterReturned{false};
std::atomic<bool> lateRefused{false};
bool lateWaitReturned = false;

// Registered before the manager exists, so it runs after the OpenGL thread has shut down: the
// verdict of the child, given as its exit code.
void CheckAfterShutdown()
{
    // A task queued now cannot run; its waiter must hear so instead of waiting.
    auto late = MakeTask([] { lateRan = true; });
    OglManager::GetInstance().DoBackgroundTask(late);
    try {
        late->WaitForComplete();
        lateWaitReturned = true;
    } catch (const std::logic_error&) {
        lateRefused = true;
    }
    for (int i = 0; i < 1000 && !waiterReturned; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fprintf(
        stderr, "ran %d of %d, waiter %d, late refused %d, late ran %d\n", ran.load(), queuedCount + 1,
        int(waiterReturned), int(lateRefused), int(lateRan || lateWaitReturned));
    const bool ok = ran == queuedCount + 1 && waiterReturned && lateRefused && !lateRan && !lateWaitReturned;
    std::_Exit(ok ? 0 : 3);
}

void ExitWithTasksQueued()
{
    alarm(60);  // a hang ends the child with SIGALRM instead of the expected code
    std::atexit(CheckAfterShutdown);
    OglManager& manager = OglManager::GetInstance();
    boost::intrusive_ptr<Tarsil::Ogl::IOglTask> last;
    for (int i = 0; i < queuedCount; ++i) {
        last = MakeTask([&manager, i] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++ran;
            // Queued by a task while the thread drains its queue at exit: it runs too.
            if (i == queuedCount - 1) {
                manager.DoBackgroundTask(MakeTask([] { ++ran; }));
            }
        });
        manager.DoBackgroundTask(last);
    }
    // A thread still waiting when the process exits.
    std::thread([last] {
        last->WaitForComplete();
        waiterReturned = true;
    }).detach();
    std::exit(0);
}

}  // namespace

TEST(OglShutdown, ExitWithQueuedTasksRunsThemAnswersEveryWaiterAndRefusesLateTasks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        ExitWithTasksQueued(), ::testing::ExitedWithCode(0), "ran 41 of 41, waiter 1, late refused 1, late ran 0");
}
