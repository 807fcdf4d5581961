// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// The process's OpenGL thread and its headless context.
#pragma once

#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglExport.h>

#include <boost/intrusive_ptr.hpp>

#include <memory>

namespace Tarsil::Ogl {

namespace Details {
class OglWorker;
}  // namespace Details

/// One per process, made by the first GetInstance: a thread with its own OpenGL context (EGL on
/// Mesa's surfaceless platform, or the WGL context of a message-only window on Windows) in which
/// GLEW has been initialised, WGL extensions included. Tasks run there one at a time, in the
/// order queued. On Windows the thread answers the messages sent to its window (and any other
/// message of its queue) between tasks and while it waits for one; its window receives no
/// broadcasts.
///
/// What is guaranteed at the end:
/// - Process exit on Linux (and wherever the thread is alive when this library's statics are
///   destroyed): the thread runs every task already queued (and those that they queue), then
///   destroys the context and ends; a task queued after that never runs and its waiter gets a
///   std::logic_error.
/// - Process exit on Windows: ExitProcess ends the thread before DLLs are detached, wherever it
///   was. A task queued after that, and one still queued or running then, never runs to its
///   end: DoBackgroundTask or WaitForComplete notices that the thread has gone and the waiter
///   gets a std::logic_error at once. Nothing waits for the thread, nor for ever for a lock
///   that it held.
/// - Unload on Windows: once the thread has started, this library stays loaded until the process
///   exits (it pins its module), so a FreeLibrary of a plugin that brought it in never waits for
///   the thread under the loader lock; the thread and its context serve the next user.
/// The manager itself is never destroyed, so GetInstance and DoBackgroundTask stay safe in
/// static destructors and in DLL detach.
class TARSIL_OGL_API OglManager {
public:
    /// Starts the thread and waits for its context. Throws std::logic_error, with the reason,
    /// when no context can be made; the next call tries again. On Windows the first call must
    /// not come from a DLL's attach or detach: under the loader lock the new thread cannot start.
    static OglManager& GetInstance();

    /// True on the OpenGL thread while its context is current; any thread.
    bool IsOpenGLThread() const;

    /// Queues `task`; its Run is called once on the OpenGL thread. Throws std::logic_error for a
    /// null task, a task queued before and a capability other than OglCapability::Context.
    void DoBackgroundTask(const boost::intrusive_ptr<IOglTask>& task);

    OglManager(const OglManager&) = delete;
    OglManager& operator=(const OglManager&) = delete;

private:
    OglManager();
    ~OglManager();
    /// Stops the thread after the queue has drained, or at once when the thread has already
    /// ended; called once, at process exit.
    void Shutdown();

    std::unique_ptr<Details::OglWorker> worker;
};

}  // namespace Tarsil::Ogl
