// SPDX-License-Identifier: BSD-2-Clause
// The probe's version text, with the version of the library it runs on.
#pragma once

#include <string>

namespace d3d9probe {

// The library's version, "X.Y.Z".
std::string LibraryVersionText();

// "d3d9probe X.Y.Z (D3D9Core X.Y.Z)".
std::string VersionText();

}  // namespace d3d9probe
