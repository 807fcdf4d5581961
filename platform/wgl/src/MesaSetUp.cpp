// SPDX-License-Identifier: BSD-2-Clause
// Settings of Mesa's llvmpipe, put in the environment when libopengl32sim loads: before main, so
// before any OpenGL display or context of the process exists (llvmpipe reads them when its screen
// is made).
//
// LP_PERF gets the flag no_rast_linear. Mesa 22.3's llvmpipe draws some full-frame quads through
// a "linear" rasteriser; where an opaque copy program (alpha forced to 1) samples a texture of
// four bytes a pixel into a BGRA target of 256x256 or more, that path swaps red and blue. Every
// transfer of the interop into a BGRA frame meets it (a registered surface's texture holds four
// bytes a pixel), so the stand-in turns the path off for every program that draws through it.
// Flags the caller set are kept; the flag is added to them.
//
// MESA_DEBUG gets "silent" when the caller has not set it. The stand-in gives a context the
// simulated machine's vendor text through Mesa's driconf option force_gl_vendor, set in the
// environment, and Mesa offers no other way to set it per process; for each option taken from the
// environment Mesa prints "ATTENTION: default value of option ... overridden by environment." on
// standard error unless MESA_DEBUG names "silent". Mesa's messages about OpenGL errors are printed
// only when MESA_DEBUG is set, so "silent" turns off that one line and nothing a caller would have
// seen; a caller who sets MESA_DEBUG gets Mesa's messages, that line included.
#include <cstdlib>
#include <string>

namespace {

constexpr const char* perfVariable = "LP_PERF";
constexpr const char* linearOff = "no_rast_linear";
constexpr const char* debugVariable = "MESA_DEBUG";

// Whether `flags`, a list of names separated by anything but letters, digits and '_' (as Mesa
// reads it), already names `flag` or turns on every flag.
bool Names(const std::string& flags, const std::string& flag)
{
    if (flags == "all")
        return true;
    const auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    size_t start = 0;
    while (start < flags.size()) {
        size_t end = start;
        while (end < flags.size() && isNameChar(flags[end]))
            ++end;
        if (flags.compare(start, end - start, flag) == 0 && end - start == flag.size())
            return true;
        start = end + 1;
    }
    return false;
}

const bool linearRasteriserOff = [] {
    const char* now = std::getenv(perfVariable);
    const std::string flags = now != nullptr ? now : "";
    if (Names(flags, linearOff))
        return true;
    const std::string next = flags.empty() ? linearOff : flags + "," + linearOff;
    setenv(perfVariable, next.c_str(), 1);
    return true;
}();

const bool overrideNoticeOff = [] {
    if (std::getenv(debugVariable) == nullptr)
        setenv(debugVariable, "silent", 0);
    return true;
}();

}  // namespace
