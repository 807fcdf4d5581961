// SPDX-License-Identifier: BSD-2-Clause
// Strict parsing of the probe's numeric arguments: decimal digits only (no sign, no spaces, no
// wrap-around). Each function throws std::invalid_argument with a message that names the option.
#pragma once

#include <string>
#include <utility>

namespace d3d9probe {

// A decimal number from `low` to `high`.
unsigned ParseUnsigned(const std::string& option, const std::string& text, unsigned low, unsigned high);

// "WxH" with even W from 16 to 16384 and even H from 2 to 16384 (NV12 has 2x2 chroma blocks,
// and each of the eight bars is at least two pixels wide).
std::pair<unsigned, unsigned> ParseSize(const std::string& option, const std::string& text);

}  // namespace d3d9probe
