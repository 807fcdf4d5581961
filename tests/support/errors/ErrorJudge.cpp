// SPDX-License-Identifier: BSD-2-Clause
#include <errors/ErrorJudge.h>

#include "ErrorTexts.h"

#include <windows.h>

#include <cstdlib>

namespace reliability {

namespace {

// With a text shorter than the start, compare takes only the characters there are, so the result
// is unequal and nothing is thrown.
bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// Whether `text` is the system's text of a Win32 error, as LastErrorText gives it (some failures
// of the bridge report nothing else).
std::string WithoutLineEnd(const std::string& text)
{
    const auto last = text.find_last_not_of("\r\n");
    return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

bool IsSystemErrorText(const std::string& raw)
{
    // Line ends are cut from both sides of the comparison, since system messages usually close
    // with a carriage return and line feed that the raised text may lack.
    const std::string text = WithoutLineEnd(raw);
    for (DWORD code = 0; code < 1800; ++code) {
        LPSTR buffer = nullptr;
        FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
            MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
        // Codes without a system message leave the buffer null and are passed over; any other
        // buffer was allocated by the system and goes back through LocalFree.
        if (!buffer)
            continue;
        const std::string system = WithoutLineEnd(buffer);
        LocalFree(buffer);
        if (system == text)
            return true;
    }
    return text == Tarsil::Proc::ErrorTexts::unknownError;
}

}  // namespace

std::string JudgeError(const devtest::Caught& caught, bool padding)
{
    using devtest::Form;
    if (caught.form == Form::None)
        return "";
    if (caught.form == Form::Other)
        return "not an error of the library's forms: " + caught.what;
    if (caught.message.empty())
        return "an error without text";
    // This comes before the call stack check, so a padding text passes even as a logic error
    // without a line feed.
    if (padding && StartsWith(caught.message, "PictirePadCommon: "))
        return "";
    if (caught.form == Form::LogicError && !caught.hasLineFeed)
        return "a logic error without its call stack: " + caught.message;
    for (const char* start : Tarsil::Proc::ErrorTexts::starts)
        if (StartsWith(caught.message, start))
            return "";
    // The costly comparison, up to 1800 message lookups, runs only when no listed start matches.
    if (IsSystemErrorText(caught.message))
        return "";
    return "an undocumented text: " + caught.message;
}

std::optional<long long> ReportedHr(const std::string& message)
{
    for (const char* marker : {"hr = ", "with code "}) {
        const auto at = message.find(marker);
        if (at == std::string::npos)
            continue;
        // Parsing starts right after the marker, so "hr = -5" gives -5. If no number follows, the
        // next marker is tried.
        const char* begin = message.c_str() + at + std::string(marker).size();
        char* end = nullptr;
        const long long value = std::strtoll(begin, &end, 10);
        if (end != begin)
            return value;
    }
    return std::nullopt;
}

}  // namespace reliability
