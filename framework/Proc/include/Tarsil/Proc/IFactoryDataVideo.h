// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Something that makes video frames: it says which pixel formats it can make and makes one.
#pragma once

#include <Tarsil/Conf/FrameInfo.h>
#include <Tarsil/Conf/PixFmt.h>
#include <Tarsil/Core/RefCount.h>
#include <Tarsil/Proc/IDataVideo.h>
#include <Tarsil/Proc/ProcExport.h>

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace Tarsil::Proc {

/// Something that makes video frames: it says which pixel formats it can make and makes one.
class TARSIL_PROC_API IFactoryDataVideo : public Tarsil::IRefCountable {
public:
    /// Made only as the base of a factory.
    IFactoryDataVideo();

    /// The pixel formats that CreateData makes.
    virtual const std::vector<Tarsil::PixFmt>& GetSupportedPixFmts() const = 0;
    /// A new frame of `format` with the visible geometry `info`.
    virtual boost::intrusive_ptr<IDataVideo> CreateData(
        Tarsil::PixFmt format, const Tarsil::Conf::FrameInfo& info) const = 0;

protected:
    ~IFactoryDataVideo() override;
};

}  // namespace Tarsil::Proc
