// The process's OpenGL thread and its headless context.
#pragma once

#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglExport.h>

#include <boost/intrusive_ptr.hpp>

#include <memory>

namespace Tarsil::Ogl {

// One per process, made by the first GetInstance: a thread with its own OpenGL context (EGL on
// Mesa's surfaceless platform, or a hidden window's WGL context on Windows) in which GLEW has
// been initialised, WGL extensions included. Tasks run there one at a time, in the order
// queued. At process exit the thread runs every task already queued (and those that they
// queue), then destroys the context and ends; a task queued after that never runs and its
// waiter gets a std::logic_error. The manager itself is never destroyed, so GetInstance and
// DoBackgroundTask stay safe in static destructors.
class TARSIL_OGL_API OglManager {
public:
    // Starts the thread and waits for its context. Throws std::logic_error, with the reason,
    // when no context can be made; the next call tries again.
    static OglManager& GetInstance();

    // True on the OpenGL thread while its context is current; any thread.
    bool IsOpenGLThread() const;

    // Queues `task`; its Run is called once on the OpenGL thread. Throws std::logic_error for a
    // null task, a task queued before and a capability other than OglCapability::Context.
    void DoBackgroundTask(const boost::intrusive_ptr<IOglTask>& task);

    OglManager(const OglManager&) = delete;
    OglManager& operator=(const OglManager&) = delete;

private:
    class Worker;

    OglManager();
    ~OglManager();
    // Stops the thread after the queue has drained; called once, at process exit.
    void Shutdown();

    std::unique_ptr<Worker> worker;
};

}  // namespace Tarsil::Ogl
