// SPDX-License-Identifier: BSD-2-Clause
// Base interface of every piece of data that flows through the processing graph: a span of
// time. Time stamps and durations are signed 64-bit counts in the framework's time unit.
#pragma once

#include <Tarsil/Core/RefCount.h>
#include <Tarsil/Proc/ProcExport.h>

namespace Tarsil::Proc {

class TARSIL_PROC_API IData : public Tarsil::IRefCountable {
public:
    IData();

    virtual long long GetDuration() const = 0;
    virtual void SetDuration(long long duration) = 0;
    virtual long long GetTimeStamp() const = 0;
    virtual void SetTimeStamp(long long timeStamp) = 0;

protected:
    ~IData() override;
};

}  // namespace Tarsil::Proc
