// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/TaskTimer.h>

namespace Tarsil::Ogl {

boost::intrusive_ptr<TaskTimer> TaskTimer::Create()
{
    return new TaskTimer();
}

TaskTimer::~TaskTimer() = default;

unsigned int TaskTimer::AddRef() const
{
    return refs.AddRefImpl();
}

unsigned int TaskTimer::GetRefCount() const
{
    return refs.GetRefCountImpl();
}

// The count is kept in a local because no member may be touched after `delete this`.
unsigned int TaskTimer::Release() const
{
    const unsigned int left = refs.ReleaseImpl();
    if (left == 0) {
        delete this;
    }
    return left;
}

unsigned int TaskTimer::GetRuns() const noexcept
{
    return runs.load(std::memory_order_acquire);
}

std::chrono::nanoseconds TaskTimer::GetTotal() const noexcept
{
    return std::chrono::nanoseconds(totalNs.load(std::memory_order_acquire));
}

// The total grows before the run count, so a reader that calls GetRuns first and GetTotal second
// gets a total covering at least those runs. The two are not updated as one step.
void TaskTimer::Add(std::chrono::nanoseconds duration) noexcept
{
    totalNs.fetch_add(duration.count(), std::memory_order_acq_rel);
    runs.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace Tarsil::Ogl
