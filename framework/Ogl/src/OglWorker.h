// SPDX-License-Identifier: BSD-2-Clause
// The OpenGL thread, its queue of tasks and its context.
#pragma once

#include "GlContext.h"
#include "WorkerPlatform.h"

#include <Tarsil/Ogl/IOglTask.h>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace Tarsil::Ogl::Details {

// Runs queued tasks one at a time, in order, on a thread of its own with the context current.
// Between tasks, and while it waits for one, the thread serves its messages (WorkerPlatform).
//
// Two ways the thread can end:
// - Stop: the thread runs every task accepted before (and those they queue), then destroys
//   the context and ends; later tasks are refused.
// - From outside, without Stop (on Windows, ExitProcess ends every other thread before DLLs are
//   detached): the worker notices it on its next call (Queue, NoticeEnd, Stop) and from then on
//   fails every queued and newly queued task at once. It never waits for that thread, nor for
//   ever on a lock that the thread (or another ended thread) may have held.
class OglWorker {
public:
    // Makes the context on the new thread and makes it current there.
    using StartContext = std::function<std::unique_ptr<GlContext>()>;

    // Starts the thread and waits until `start` has returned there; rethrows what it threw.
    OglWorker(std::unique_ptr<WorkerPlatform> platform, StartContext start);
    // Ends the thread as Stop does and waits for it. The process's worker is never destroyed.
    ~OglWorker();

    bool IsOpenGLThread() const noexcept;

    // Queues `task`, or fails it at once (std::logic_error to its waiters) when the thread has
    // shut down or ended. Throws std::logic_error for a task queued before.
    void Queue(const boost::intrusive_ptr<IOglTask>& task);

    // When the thread has ended without Stop, fails what it left (queued and running tasks).
    void NoticeEnd() noexcept;

    // Shuts the thread down after the queue has drained and waits for it; returns at once when
    // it is the thread itself (its task called exit) or the thread has ended without Stop.
    void Stop() noexcept;

    OglWorker(const OglWorker&) = delete;
    OglWorker& operator=(const OglWorker&) = delete;

private:
    using Lock = std::unique_lock<std::timed_mutex>;
    using Tasks = std::deque<boost::intrusive_ptr<IOglTask>>;

    void Main(std::promise<void> started, StartContext start);
    // The worker's lock, unless the thread has ended and the lock stays taken (its holder ended
    // with it): then an unlocked lock.
    Lock LockUnlessEnded();
    // Under the lock: whether the thread has ended without Stop; the first time, takes what it
    // left into `left`.
    bool CheckEnded(Tasks& left);
    static void FailAll(Tasks& tasks, const char* message) noexcept;

    const std::unique_ptr<WorkerPlatform> platform;
    std::timed_mutex mutex;
    Tasks queue;
    IOglTask* running = nullptr;  // the task the thread runs now, referenced by the thread
    bool stopping = false;
    bool finished = false;  // the thread has drained its queue after Stop
    bool ended = false;     // the thread has ended without Stop
    std::atomic<std::thread::id> openGLThread{};
    std::thread thread;
};

}  // namespace Tarsil::Ogl::Details
