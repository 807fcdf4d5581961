#include <Tarsil/Ogl/OglManager.h>

#include "GlContext.h"
#include "GlewSetup.h"
#include "OglErrors.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace Tarsil::Ogl {

// The thread, its queue and its context. Tasks accepted before the thread has finished all run;
// `finished` is set under the same lock that DoBackgroundTask takes, so no task falls between.
class OglManager::Worker {
public:
    Worker() : thread(&Worker::Main, this)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return started; });
        if (startError) {
            lock.unlock();
            thread.join();
            std::rethrow_exception(startError);
        }
    }

    bool IsOpenGLThread() const { return openGLThread.load(std::memory_order_acquire) == std::this_thread::get_id(); }

    void Queue(const boost::intrusive_ptr<IOglTask>& task)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!task->MarkQueued()) {
            TARSIL_OGL_THROW("OglManager::DoBackgroundTask: the task was queued before");
        }
        if (finished) {
            lock.unlock();
            task->Fail(std::make_exception_ptr(Details::WithCallStack(
                "OglManager::DoBackgroundTask: the OpenGL thread has shut down; the task will not run")));
            return;
        }
        queue.push_back(task);
        changed.notify_one();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            changed.notify_one();
        }
        if (IsOpenGLThread()) {
            // exit() called from a task: the thread cannot wait for itself, and the process ends.
            thread.detach();
            return;
        }
        thread.join();
    }

private:
    void Main()
    {
        std::unique_ptr<GlContext> context;
        try {
            context = GlContext::CreateCurrent();
            Details::InitialiseGlew();
        } catch (...) {
            context.reset();
            std::lock_guard<std::mutex> lock(mutex);
            startError = std::current_exception();
            started = true;
            changed.notify_all();
            return;
        }
        openGLThread.store(std::this_thread::get_id(), std::memory_order_release);
        {
            std::lock_guard<std::mutex> lock(mutex);
            started = true;
            changed.notify_all();
        }
        for (;;) {
            boost::intrusive_ptr<IOglTask> task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty()) {
                    finished = true;
                    break;
                }
                task = std::move(queue.front());
                queue.pop_front();
            }
            task->Execute();
        }
        context.reset();
        openGLThread.store(std::thread::id(), std::memory_order_release);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<boost::intrusive_ptr<IOglTask>> queue;
    bool started = false;
    bool stopping = false;
    bool finished = false;
    std::exception_ptr startError;
    std::atomic<std::thread::id> openGLThread{};
    std::thread thread;
};

OglManager& OglManager::GetInstance()
{
    // Stops the OpenGL thread during static destruction. Made right after the manager, so it is
    // destroyed before every static object that was complete before the manager was made; static
    // objects destroyed later still find the manager, which then refuses their tasks. (On
    // Windows a linked DLL's statics go after ExitProcess has ended the other threads, so the
    // join returns at once.)
    struct ShutdownAtExit {
        OglManager* manager;
        ~ShutdownAtExit() { manager->Shutdown(); }
    };
    static OglManager* const instance = [] {
        auto* made = new OglManager();
        static ShutdownAtExit shutdown{made};
        return made;
    }();
    return *instance;
}

OglManager::OglManager() : worker(std::make_unique<Worker>()) {}

OglManager::~OglManager() = default;

bool OglManager::IsOpenGLThread() const
{
    return worker->IsOpenGLThread();
}

void OglManager::DoBackgroundTask(const boost::intrusive_ptr<IOglTask>& task)
{
    if (!task) {
        TARSIL_OGL_THROW("OglManager::DoBackgroundTask: null task");
    }
    if (task->GetCapability() != OglCapability::Context) {
        TARSIL_OGL_THROW(
            "OglManager::DoBackgroundTask: unsupported capability "
            << static_cast<unsigned int>(task->GetCapability()));
    }
    worker->Queue(task);
}

void OglManager::Shutdown()
{
    worker->Stop();
}

}  // namespace Tarsil::Ogl
