// SPDX-License-Identifier: BSD-2-Clause
// A look at a machine file before it is parsed, so that a folder, a file that cannot be read or
// one that is not text is named in one plain line instead of a stream's or a parser's error.
#pragma once

#include <string>

namespace d3d9probe {

// Why the file at `path` cannot be a machine file ("is a folder", "is not a text file", the
// system's text of a failed open or read), or an empty string when it can be parsed. A path that
// does not exist gives an empty string: the loader names it.
std::string MachineFileProblem(const std::string& path);

// Whether `bytes` are text: UTF-8 without control characters but tab, line feed and carriage
// return.
bool IsText(const std::string& bytes);

}  // namespace d3d9probe
