// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// A unit of work for the OpenGL thread.
#pragma once

#include <Tarsil/Ogl/OglCapability.h>
#include <Tarsil/Ogl/OglExport.h>
#include <Tarsil/Ogl/TaskTimer.h>

#include <Tarsil/Core/RefCount.h>

#include <boost/intrusive_ptr.hpp>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace Tarsil::Ogl {

namespace Details {
class OglWorker;
}  // namespace Details

/// Counted task: derive, implement Run, hold it in a boost::intrusive_ptr, hand it to
/// OglManager::DoBackgroundTask and wait with WaitForComplete. Run is called once, on the OpenGL
/// thread with the context current. An exception thrown by Run is kept and rethrown by every
/// WaitForComplete; the OpenGL thread carries on with the next task. The manager holds a
/// reference while the task is queued, so the last reference may go on either thread.
class TARSIL_OGL_API IOglTask : public IRefCountable {
public:
    // Virtual table: destructor, AddRef, GetRefCount, Release, Run.
    unsigned int AddRef() const override;
    unsigned int GetRefCount() const override;
    unsigned int Release() const override;

    /// Returns once Run has finished; what Run wrote is then visible here. Rethrows what Run
    /// threw, or a std::logic_error when the service could not run the task: its OpenGL thread
    /// has shut down, or has ended without shutting down (a Windows process exit ends it before
    /// DLLs are detached), which the wait then notices instead of waiting for ever. On the
    /// OpenGL thread itself, a task that is still queued is run at once, ahead of the tasks
    /// queued before it, instead of waiting for ever. Throws std::logic_error for a task that
    /// was never queued and for a task that waits for itself from its own Run.
    void WaitForComplete();

    /// What the task needs of the OpenGL thread.
    OglCapability GetCapability() const noexcept { return capability; }
    /// The timer that the task's Run is added to, or null.
    const boost::intrusive_ptr<TaskTimer>& GetTimer() const noexcept { return timer; }

protected:
    /// `timer` may be null.
    IOglTask(OglCapability capability, const boost::intrusive_ptr<TaskTimer>& timer);
    ~IOglTask() override;
    IOglTask(const IOglTask&) = delete;
    IOglTask& operator=(const IOglTask&) = delete;

    /// The work; runs on the OpenGL thread.
    virtual void Run() = 0;

private:
    friend class Details::OglWorker;
    enum class State {
        Created,  ///< not queued yet
        Queued,   ///< waiting for the OpenGL thread
        Running,  ///< in Run
        Done,     ///< ran, or will not run
    };

    /// Queued by `by`; false when the task was queued before.
    bool MarkQueued(Details::OglWorker* by);
    /// Runs the task on the OpenGL thread unless it already ran; never throws.
    void Execute() noexcept;
    /// Completes a task that will not run with `error`.
    void Fail(std::exception_ptr error) noexcept;
    void Finish(std::exception_ptr error) noexcept;

    RefCountImpl refs;
    const OglCapability capability;
    const boost::intrusive_ptr<TaskTimer> timer;
    mutable std::mutex mutex;
    std::condition_variable done;
    State state = State::Created;
    Details::OglWorker* worker = nullptr;  ///< set when queued
    std::exception_ptr error;
};

}  // namespace Tarsil::Ogl
