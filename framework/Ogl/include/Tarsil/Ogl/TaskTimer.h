// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Time spent in the Run of the tasks that share one timer.
#pragma once

#include <Tarsil/Ogl/OglExport.h>

#include <Tarsil/Core/RefCount.h>

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace Tarsil::Ogl {

/// Counted; a task given a timer has the duration of its Run added to it by the OpenGL thread.
/// Readable from any thread; the figures of a task are there once its WaitForComplete returned.
class TARSIL_OGL_API TaskTimer : public IRefCountable {
public:
    /// A timer at zero; any thread.
    static boost::intrusive_ptr<TaskTimer> Create();

    unsigned int AddRef() const override;
    unsigned int GetRefCount() const override;
    unsigned int Release() const override;

    /// Runs measured so far, and their total duration.
    unsigned int GetRuns() const noexcept;
    /// The total duration of the runs measured so far.
    std::chrono::nanoseconds GetTotal() const noexcept;

    /// Adds one run of `duration`; the OpenGL thread calls it after each Run.
    void Add(std::chrono::nanoseconds duration) noexcept;

protected:
    TaskTimer() = default;
    ~TaskTimer() override;

private:
    RefCountImpl refs;
    std::atomic<unsigned int> runs{0};
    std::atomic<std::int64_t> totalNs{0};
};

}  // namespace Tarsil::Ogl
