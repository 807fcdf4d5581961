// SPDX-License-Identifier: BSD-2-Clause
// Work run as a task of the OpenGL thread, waited for by the calling thread: the bridge tests,
// the exerciser and the soak share it.
#pragma once

#include <ogl/OglTestSupport.h>

#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <thread>
#include <utility>

namespace testsupport::ogl {

// Runs `body` on the OpenGL thread and waits for it; rethrows what it threw. Returns only once
// the service has let go of the task, so that the task, and the exception it carries, end on
// this thread: the count that libstdc++ keeps in an exception is invisible to ThreadSanitizer,
// which would take the OpenGL thread's release of it for a race with the catch here.
inline void OnGL(std::function<void()> body)
{
    const boost::intrusive_ptr<Tarsil::Ogl::IOglTask> task(new FunctionTask(std::move(body)));
    Tarsil::Ogl::OglManager::GetInstance().DoBackgroundTask(task);
    const auto released = [&task] {
        while (task->GetRefCount() > 1)
            std::this_thread::yield();
    };
    try {
        task->WaitForComplete();
    } catch (...) {
        released();
        throw;
    }
    released();
}

// Returns once the OpenGL thread has run every task queued before the call, which it runs one at
// a time in the order queued: among them the close that the last release of a device with a
// bridge queues and does not wait for. A check that nothing is alive after such a release comes
// after this. Call it off the OpenGL thread.
inline void AwaitQueuedOpenGLTasks()
{
    Tarsil::Ogl::RunOnOpenGLThread([] {});
}

}  // namespace testsupport::ogl
