// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Media data: data whose span of time can be shortened.
#pragma once

#include <Tarsil/Proc/IData.h>

namespace Tarsil::Proc {

/// Media data: data whose span of time can be shortened.
class TARSIL_PROC_API IDataMedia : public IData {
public:
    /// Made only as the base of media data.
    IDataMedia();

    /// Removes `duration` from the start.
    virtual void CutFromBegin(long long duration) = 0;
    /// Removes `duration` starting `offset` after the start.
    virtual void CutFromCenter(long long offset, long long duration) = 0;
    /// Removes `duration` from the end.
    virtual void CutFromEnd(long long duration) = 0;

protected:
    ~IDataMedia() override;
};

}  // namespace Tarsil::Proc
