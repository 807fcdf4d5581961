// SPDX-License-Identifier: BSD-2-Clause
// Something that makes video frames: it says which pixel formats it can make and makes one.
#pragma once

#include <Tarsil/Conf/FrameInfo.h>
#include <Tarsil/Conf/PixFmt.h>
#include <Tarsil/Core/RefCount.h>
#include <Tarsil/Proc/IDataVideo.h>
#include <Tarsil/Proc/ProcExport.h>

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace Tarsil::Proc {

class TARSIL_PROC_API IFactoryDataVideo : public Tarsil::IRefCountable {
public:
    IFactoryDataVideo();

    virtual const std::vector<Tarsil::PixFmt>& GetSupportedPixFmts() const = 0;
    virtual boost::intrusive_ptr<IDataVideo> CreateData(
        Tarsil::PixFmt format, const Tarsil::Conf::FrameInfo& info) const = 0;

protected:
    ~IFactoryDataVideo() override;
};

}  // namespace Tarsil::Proc
