// SPDX-License-Identifier: BSD-2-Clause
#include "WorkerPlatform.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Tarsil::Ogl::Details {
namespace {

// A thread here ends only by itself (a process exit leaves it running until the process is
// gone), so its end is seen when its thread-local objects are destroyed. There are no window
// messages to serve.
class PosixWorkerPlatform : public WorkerPlatform {
public:
    void Enter() override
    {
        struct EndMark {
            std::shared_ptr<std::atomic<bool>> ended;
            ~EndMark() { ended->store(true, std::memory_order_release); }
        };
        thread_local EndMark mark{ended};
    }

    bool HasEnded() const noexcept override { return ended->load(std::memory_order_acquire); }

    void Wake() noexcept override
    {
        std::lock_guard<std::mutex> lock(mutex);
        woken = true;
        changed.notify_one();
    }

    void Wait() noexcept override
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return woken; });
        woken = false;
    }

    void ServeMessages() noexcept override {}

private:
    // Shared with the thread's mark, which may outlive this object.
    const std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    std::mutex mutex;
    std::condition_variable changed;
    bool woken = false;
};

}  // namespace

std::unique_ptr<WorkerPlatform> WorkerPlatform::Create()
{
    return std::make_unique<PosixWorkerPlatform>();
}

}  // namespace Tarsil::Ogl::Details
