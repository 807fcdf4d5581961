// SPDX-License-Identifier: BSD-2-Clause
#include "Arguments.h"

#include <charconv>
#include <stdexcept>

namespace d3d9probe {

namespace {

bool AllDigits(const std::string& text)
{
    // The empty string needs its own test, because the search finds no foreign character in it.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

unsigned ParseUnsigned(const std::string& option, const std::string& text, unsigned low, unsigned high)
{
    if (!AllDigits(text))
        throw std::invalid_argument(option + ": expected an unsigned decimal number, got '" + text + "'");
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range is checked on the 64-bit value before the cast, so 4294967297 is refused and not
    // narrowed to 1. A number too large even for 64 bits comes back as an error from from_chars.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        throw std::invalid_argument(
            option + ": " + text + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    return static_cast<unsigned>(value);
}

std::pair<unsigned, unsigned> ParseSize(const std::string& option, const std::string& text)
{
    const std::string expected =
        option + ": expected WxH with even W from 16 to 16384 and even H from 2 to 16384, got '" + text + "'";
    const size_t x = text.find('x');
    // Splitting at the first x leaves "360x2" as the height of "640x360x2", which fails the digit
    // test.
    if (x == std::string::npos || !AllDigits(text.substr(0, x)) || !AllDigits(text.substr(x + 1)))
        throw std::invalid_argument(expected);
    try {
        const unsigned width = ParseUnsigned(option, text.substr(0, x), 16, 16384);
        const unsigned height = ParseUnsigned(option, text.substr(x + 1), 2, 16384);
        if (width % 2 == 0 && height % 2 == 0)
            return {width, height};
    } catch (const std::invalid_argument&) {
    }
    throw std::invalid_argument(expected);
}

}  // namespace d3d9probe
