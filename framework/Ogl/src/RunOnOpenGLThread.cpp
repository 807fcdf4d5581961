// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>

namespace Tarsil::Ogl {
namespace {

class FunctionTask : public IOglTask {
public:
    explicit FunctionTask(const std::function<void()>& work) : IOglTask(OglCapability::Context, nullptr), work(work) {}

protected:
    void Run() override { work(); }

private:
    const std::function<void()>& work;
};

}  // namespace

void RunOnOpenGLThread(const std::function<void()>& work)
{
    OglManager& manager = OglManager::GetInstance();
    if (manager.IsOpenGLThread()) {
        work();
        return;
    }
    // The task refers to `work` of this frame, which outlives it: the wait below ends after Run.
    const boost::intrusive_ptr<IOglTask> task(new FunctionTask(work));
    manager.DoBackgroundTask(task);
    task->WaitForComplete();
}

}  // namespace Tarsil::Ogl
