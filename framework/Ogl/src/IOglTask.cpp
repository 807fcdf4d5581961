// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/IOglTask.h>

#include "OglErrors.h"
#include "OglWorker.h"

#include <chrono>

namespace Tarsil::Ogl {

IOglTask::IOglTask(OglCapability capability, const boost::intrusive_ptr<TaskTimer>& timer)
    : capability(capability), timer(timer)
{
}

IOglTask::~IOglTask() = default;

unsigned int IOglTask::AddRef() const
{
    return refs.AddRefImpl();
}

unsigned int IOglTask::GetRefCount() const
{
    return refs.GetRefCountImpl();
}

unsigned int IOglTask::Release() const
{
    const unsigned int left = refs.ReleaseImpl();
    if (left == 0) {
        delete this;
    }
    return left;
}

void IOglTask::WaitForComplete()
{
    std::unique_lock<std::mutex> lock(mutex);
    if (state == State::Created) {
        TARSIL_OGL_THROW("IOglTask::WaitForComplete: the task was never queued with DoBackgroundTask");
    }
    if (state != State::Done && worker->IsOpenGLThread()) {
        // The OpenGL thread would wait for itself: run the task here instead.
        if (state == State::Running) {
            TARSIL_OGL_THROW("IOglTask::WaitForComplete: a task cannot wait for itself from its own Run");
        }
        lock.unlock();
        Execute();
        lock.lock();
    }
    if (state != State::Done) {
        // A thread that has ended without shutting down leaves its tasks undone: the worker
        // fails them when it notices.
        lock.unlock();
        worker->NoticeEnd();
        lock.lock();
    }
    done.wait(lock, [this] { return state == State::Done; });
    if (error) {
        std::rethrow_exception(error);
    }
}

bool IOglTask::MarkQueued(Details::OglWorker* by)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (state != State::Created) {
        return false;
    }
    state = State::Queued;
    worker = by;
    return true;
}

void IOglTask::Execute() noexcept
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (state != State::Queued) {
            return;  // already run at once by a WaitForComplete on the OpenGL thread
        }
        state = State::Running;
    }
    std::exception_ptr failure;
    const auto start = std::chrono::steady_clock::now();
    try {
        Run();
    } catch (...) {
        failure = std::current_exception();
    }
    if (timer) {
        timer->Add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start));
    }
    Finish(failure);
}

void IOglTask::Fail(std::exception_ptr failure) noexcept
{
    Finish(failure);
}

void IOglTask::Finish(std::exception_ptr failure) noexcept
{
    std::lock_guard<std::mutex> lock(mutex);
    error = failure;
    state = State::Done;
    // Notified under the lock: a waiter may drop the last reference as soon as it sees Done.
    done.notify_all();
}

}  // namespace Tarsil::Ogl
