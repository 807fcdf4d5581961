// SPDX-License-Identifier: BSD-2-Clause
// Text taken from a machine file, made safe to print and checked to be text.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// `bytes` as a message may show them: control characters, DEL, the C1 controls and bytes that
// are not UTF-8 escaped (\n, \x1b, \u009b), and cut after `limit` characters with "...".
std::string Printable(const std::string& bytes, size_t limit = 40);

// Why `bytes` are not a machine file's text ("line 2, column 7: a NUL byte", "line 1, column 3:
// not valid UTF-8"), or an empty string when they are.
std::string TextProblem(const std::string& bytes);

// Whether `text` holds a control character (U+0000 to U+001F, U+007F to U+009F); `text` is UTF-8.
bool HasControlCharacter(const std::string& text);

}  // namespace sim
