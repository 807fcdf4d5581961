// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/OglManager.h>

#include "GlContext.h"
#include "GlewSetup.h"
#include "OglErrors.h"
#include "OglWorker.h"
#include "WorkerPlatform.h"

namespace Tarsil::Ogl {

OglManager& OglManager::GetInstance()
{
    // Stops the OpenGL thread during static destruction. Made right after the manager, so it is
    // destroyed before every static object that was complete before the manager was made; static
    // objects destroyed later still find the manager, which then refuses their tasks. (On
    // Windows, built as a DLL, this library's statics go only at process exit, after ExitProcess
    // has ended the other threads: the worker then sees the thread gone and waits for nothing.)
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

OglManager::OglManager()
    : worker(std::make_unique<Details::OglWorker>(Details::WorkerPlatform::Create(), [] {
          std::unique_ptr<GlContext> context = GlContext::CreateCurrent();
          Details::InitialiseGlew();
          return context;
      }))
{
}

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
