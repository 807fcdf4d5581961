// SPDX-License-Identifier: BSD-2-Clause
#include "OglWorker.h"

#include "OglErrors.h"

#include <future>
#include <system_error>
#include <utility>

namespace Tarsil::Ogl::Details {
namespace {

// How long a call waits for the worker's lock before it looks whether the thread has ended.
// The lock is held only to move a task in or out of the queue, so while the thread lives no
// call waits this long; it matters only when a thread ended while holding the lock.
constexpr std::chrono::milliseconds lockPatience(20);

const char shutDown[] = "OglManager::DoBackgroundTask: the OpenGL thread has shut down; the task will not run";
const char endedBeforeQueued[] = "OglManager::DoBackgroundTask: the OpenGL thread has ended; the task will not run";
const char endedWhileQueued[] = "OglManager: the OpenGL thread has ended; the task will not finish";

std::exception_ptr Refusal(const char* message) noexcept
{
    try {
        return std::make_exception_ptr(WithCallStack(message));
    } catch (...) {
        return std::current_exception();
    }
}

}  // namespace

OglWorker::OglWorker(std::unique_ptr<WorkerPlatform> platform, StartContext start) : platform(std::move(platform))
{
    // The promise goes to the thread, which keeps it: the future may be gone before it returns.
    std::promise<void> started;
    std::future<void> result = started.get_future();
    thread = std::thread(&OglWorker::Main, this, std::move(started), std::move(start));
    try {
        result.get();
    } catch (...) {
        thread.join();
        throw;
    }
}

OglWorker::~OglWorker()
{
    if (thread.joinable()) {
        {
            const std::lock_guard<std::timed_mutex> lock(mutex);
            stopping = true;
            platform->Wake();
        }
        thread.join();
    }
}

bool OglWorker::IsOpenGLThread() const noexcept
{
    return openGLThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void OglWorker::Queue(const boost::intrusive_ptr<IOglTask>& task)
{
    if (!task->MarkQueued(this)) {
        TARSIL_OGL_THROW("OglManager::DoBackgroundTask: the task was queued before");
    }
    Tasks left;
    const char* refusal = endedBeforeQueued;
    {
        const Lock lock = LockUnlessEnded();
        if (lock && finished) {
            refusal = shutDown;
        } else if (lock && !CheckEnded(left)) {
            queue.push_back(task);
            // Under the lock, so that the worker cannot be stopped and go between the two.
            platform->Wake();
            return;
        }
    }
    FailAll(left, endedWhileQueued);
    task->Fail(Refusal(refusal));
}

void OglWorker::NoticeEnd() noexcept
{
    // Asked before every wait: without the lock while the thread lives.
    if (!platform->HasEnded()) {
        return;
    }
    Tasks left;
    {
        const Lock lock = LockUnlessEnded();
        if (!lock || !CheckEnded(left)) {
            return;
        }
    }
    FailAll(left, endedWhileQueued);
}

void OglWorker::Stop() noexcept
{
    Tasks left;
    {
        Lock lock = LockUnlessEnded();
        if (!lock) {
            return;
        }
        if (CheckEnded(left)) {
            lock.unlock();
            FailAll(left, endedWhileQueued);
            return;
        }
        stopping = true;
        platform->Wake();
    }
    try {
        if (IsOpenGLThread()) {
            // exit() called from a task: the thread cannot wait for itself, and the process ends.
            thread.detach();
        } else if (thread.joinable()) {
            thread.join();
        }
    } catch (const std::system_error&) {
    }
}

void OglWorker::Main(std::promise<void> started, StartContext start)
{
    std::unique_ptr<GlContext> context;
    try {
        platform->Enter();
        context = start();
    } catch (...) {
        started.set_exception(std::current_exception());
        return;
    }
    openGLThread.store(std::this_thread::get_id(), std::memory_order_release);
    started.set_value();
    boost::intrusive_ptr<IOglTask> task;
    for (;;) {
        platform->ServeMessages();
        // The task that has run is dropped outside the lock: its last reference may run code
        // that queues. Until then `running` may still name it.
        boost::intrusive_ptr<IOglTask> ran = std::move(task);
        bool stop = false;
        {
            const std::lock_guard<std::timed_mutex> lock(mutex);
            running = nullptr;
            if (!queue.empty()) {
                task = std::move(queue.front());
                queue.pop_front();
                running = task.get();
            } else if (stopping) {
                finished = true;
                stop = true;
            }
        }
        ran.reset();
        if (task) {
            task->Execute();
        } else if (stop) {
            break;
        } else {
            platform->Wait();
        }
    }
    context.reset();
    openGLThread.store(std::thread::id(), std::memory_order_release);
}

OglWorker::Lock OglWorker::LockUnlessEnded()
{
    Lock lock(mutex, std::defer_lock);
    // Timed on the system clock, whose timed lock (pthread_mutex_timedlock) ThreadSanitizer
    // models, unlike the steady clock's; a clock change only lengthens or shortens one wait.
    while (!lock.try_lock_until(std::chrono::system_clock::now() + lockPatience)) {
        if (platform->HasEnded()) {
            break;
        }
    }
    return lock;
}

bool OglWorker::CheckEnded(Tasks& left)
{
    if (ended) {
        return true;
    }
    if (finished || !platform->HasEnded()) {
        return false;
    }
    ended = true;
    left.swap(queue);
    // Still referenced from the ended thread's stack, which nothing unwinds.
    if (running != nullptr) {
        left.emplace_front(running);
        running = nullptr;
    }
    return true;
}

void OglWorker::FailAll(Tasks& tasks, const char* message) noexcept
{
    for (const auto& task : tasks) {
        task->Fail(Refusal(message));
    }
    tasks.clear();
}

}  // namespace Tarsil::Ogl::Details
