// SPDX-License-Identifier: BSD-2-Clause
#include "Version.h"

namespace d3d9probe {

std::string LibraryVersionText()
{
    return D3D9PROBE_LIBRARY_VERSION;
}

std::string VersionText()
{
    return "d3d9probe " D3D9PROBE_VERSION " (D3D9Core " + LibraryVersionText() + ")";
}

}  // namespace d3d9probe
