// SPDX-License-Identifier: BSD-2-Clause
#include "DeleteOnOpenGLThread.h"

#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>

namespace Tarsil::Ogl::Details {
namespace {

class DeletionTask : public IOglTask {
public:
    explicit DeletionTask(std::function<void()> deletion)
        : IOglTask(OglCapability::Context, nullptr), deletion(std::move(deletion))
    {
    }

protected:
    void Run() override { deletion(); }

private:
    std::function<void()> deletion;
};

}  // namespace

void DeleteOnOpenGLThread(std::function<void()> deletion) noexcept
{
    try {
        OglManager& manager = OglManager::GetInstance();
        if (manager.IsOpenGLThread()) {
            deletion();
            return;
        }
        manager.DoBackgroundTask(new DeletionTask(std::move(deletion)));
    } catch (...) {
        // A destructor cannot report it; the context, if any, still owns the object.
    }
}

}  // namespace Tarsil::Ogl::Details
