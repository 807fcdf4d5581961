// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Base interface of every piece of data that flows through the processing graph: a span of
/// time. Time stamps and durations are signed 64-bit counts in the framework's time unit.
#pragma once

#include <Tarsil/Core/RefCount.h>
#include <Tarsil/Proc/ProcExport.h>

namespace Tarsil::Proc {

/// The base interface of every piece of data that flows through the processing graph: a span
/// of time, in signed 64-bit counts of the framework's time unit.
class TARSIL_PROC_API IData : public Tarsil::IRefCountable {
public:
    /// Made only as the base of a piece of data.
    IData();

    /// The length of the span.
    virtual long long GetDuration() const = 0;
    /// Sets the length of the span.
    virtual void SetDuration(long long duration) = 0;
    /// The start of the span.
    virtual long long GetTimeStamp() const = 0;
    /// Sets the start of the span.
    virtual void SetTimeStamp(long long timeStamp) = 0;

protected:
    ~IData() override;
};

}  // namespace Tarsil::Proc
