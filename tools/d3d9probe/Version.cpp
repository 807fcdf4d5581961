// SPDX-License-Identifier: BSD-2-Clause
#include "Version.h"

#include <D3D9Core/Version.h>

namespace d3d9probe {

// The library that this process loaded, which may be newer than the one the probe was built with.
std::string LibraryVersionText()
{
    return Tarsil::Proc::D3D9CoreVersion();
}

std::string VersionText()
{
    return "d3d9probe " D3D9PROBE_VERSION " (D3D9Core " + LibraryVersionText() + ")";
}

}  // namespace d3d9probe
