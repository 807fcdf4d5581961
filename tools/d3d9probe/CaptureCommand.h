// SPDX-License-Identifier: BSD-2-Clause
// The capture subcommand: captures the machine and writes its file.
#pragma once

#include <ostream>
#include <string>

namespace d3d9probe {

// Writes the machine file to `path` ("-": to `out`), says on `out` (on `err` for "-") what was
// written and what the platform answered beyond the model. Returns the exit code: 0, or 2 when
// the file cannot be written.
int RunCapture(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace d3d9probe
