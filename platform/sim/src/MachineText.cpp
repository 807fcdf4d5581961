// SPDX-License-Identifier: BSD-2-Clause
#include "MachineText.h"

#include <cstdio>

namespace sim {
namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0 when there is none (a stray
// continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
size_t SequenceAt(const std::string& bytes, size_t i)
{
    const auto lead = static_cast<unsigned char>(bytes[i]);
    size_t length = 0;
    if (lead < 0x80)
        return 1;
    // Bytes 0x80 to 0xBF only continue a sequence, and 0xC0, 0xC1 and 0xF5 upwards can start no
    // valid character, so these leads give 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (i + length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80)
            return 0;
    // The second byte exists: length is at least 2 here and was checked against the end. Its range
    // rules out E0 80 80 (overlong), ED A0 80 (a surrogate) and F4 90 80 80 (above U+10FFFF).
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

bool IsC1(const std::string& bytes, size_t i, size_t length)
{
    return length == 2 && static_cast<unsigned char>(bytes[i]) == 0xC2 &&
           static_cast<unsigned char>(bytes[i + 1]) <= 0x9F;
}

}  // namespace

std::string Printable(const std::string& bytes, size_t limit)
{
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < bytes.size();) {
        // The limit counts characters of the input, with an escape or a stray byte as one. Testing
        // before the next character leaves text of exactly `limit` characters without dots.
        if (shown == limit)
            return out + "...";
        const auto c = static_cast<unsigned char>(bytes[i]);
        const size_t length = SequenceAt(bytes, i);
        char escaped[8];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (length == 0 || c < 0x20 || c == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else if (IsC1(bytes, i, length)) {
            // After the lead 0xC2 the code point equals the second byte: C2 9B is U+009B.
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(bytes[i + 1]));
            out += escaped;
        } else {
            out.append(bytes, i, length);
        }
        // A bad byte is stepped over alone, so that a valid sequence right after it is still
        // recognised.
        i += length == 0 ? 1 : length;
        ++shown;
    }
    return out;
}

std::string TextProblem(const std::string& bytes)
{
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < bytes.size();) {
        const auto where = [&] {
            return "line " + std::to_string(line) + ", column " + std::to_string(i - lineStart + 1) + ": ";
        };
        // NUL is a well-formed one-byte sequence, so SequenceAt would let it pass.
        if (bytes[i] == '\0')
            return where() + "a NUL byte (a machine file is text)";
        const size_t length = SequenceAt(bytes, i);
        if (length == 0)
            return where() + "not valid UTF-8";
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
        i += length;
    }
    return "";
}

bool HasControlCharacter(const std::string& text)
{
    // Going byte by byte is enough in UTF-8: 0xC2 is never a continuation byte, so the C1 test
    // cannot match inside another character.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F ||
            (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F))
            return true;
    }
    return false;
}

}  // namespace sim
