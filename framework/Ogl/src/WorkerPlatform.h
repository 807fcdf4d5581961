// SPDX-License-Identifier: BSD-2-Clause
// What the OpenGL thread's loop needs of the platform, behind one interface.
#pragma once

#include <memory>

namespace Tarsil::Ogl::Details {

// The wake-up of the OpenGL thread and the view of its life from other threads. On Windows the
// thread owns a window, so its waits also serve the thread's window messages; elsewhere there
// are none. Made before the thread starts and kept until after it has ended.
class WorkerPlatform {
public:
    virtual ~WorkerPlatform() = default;

    // The platform of this build: WindowsWorkerPlatform.cpp or PosixWorkerPlatform.cpp.
    static std::unique_ptr<WorkerPlatform> Create();

    // On the OpenGL thread, first of all: records the thread, so that HasEnded can see it go.
    virtual void Enter() = 0;
    // Any thread: the thread recorded by Enter no longer exists, whether it returned or was
    // ended from outside (on Windows, ExitProcess ends it before DLLs are detached).
    virtual bool HasEnded() const noexcept = 0;

    // Any thread: makes the next (or the current) Wait return.
    virtual void Wake() noexcept = 0;
    // On the OpenGL thread: returns after a Wake that came after the last return; serves the
    // thread's messages while it waits.
    virtual void Wait() noexcept = 0;
    // On the OpenGL thread: serves the messages already there, without waiting.
    virtual void ServeMessages() noexcept = 0;
};

}  // namespace Tarsil::Ogl::Details
