// SPDX-License-Identifier: BSD-2-Clause
// Out-of-line constructors and destructors, so that the interfaces' virtual tables and type
// information live in this library only and dynamic_cast works across libraries.
#include <Tarsil/Proc/IFactoryDataVideo.h>

namespace Tarsil::Proc {

IData::IData() = default;
IData::~IData() = default;

IDataMedia::IDataMedia() = default;
IDataMedia::~IDataMedia() = default;

IDataVideo::IDataVideo() = default;
IDataVideo::~IDataVideo() = default;

IFactoryDataVideo::IFactoryDataVideo() = default;
IFactoryDataVideo::~IFactoryDataVideo() = default;

}  // namespace Tarsil::Proc
