// SPDX-License-Identifier: BSD-2-Clause
// What counts as a text machine file: UTF-8 without control characters but tab, line feed and
// carriage return; anything else is refused before a parser could echo its bytes.
#include <MachineFile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TextCase {
    std::string bytes;
    bool text;
};

TEST(MachineFile, TextIsUtf8WithoutControlCharacters)
{
    const std::vector<TextCase> cases = {
        {"", true},
        {"{\"adapters\": []}\n", true},
        {"{\r\n\t\"description\": \"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5\"\r\n}", true},
        {std::string("{\0}", 3), false},  // a NUL byte
        {"{\x01}", false},                // another control character
        {"{\x1B[31m}", false},            // a terminal's escape sequence
        {"{\x7F}", false},                // DEL
        {"\x80", false},                  // a continuation byte without a lead
        {"\xC3", false},                  // a sequence cut short at the end
        {"\xE2\x82", false},              // likewise
        {"\xC3(", false},                 // a lead without its continuation
        {"\xC0\xAF", false},              // an overlong two-byte form
        {"\xE0\x80\xAF", false},          // an overlong three-byte form
        {"\xF0\x80\x80\xAF", false},      // an overlong four-byte form
        {"\xED\xA0\x80", false},          // a surrogate
        {"\xF4\x90\x80\x80", false},      // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false},      // a lead that cannot start a sequence
        {"\xFF\xFE{}", false},            // a UTF-16 byte-order mark
        {"\xEF\xBB\xBF{}", true},         // UTF-8's byte-order mark is text
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF itself
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE("case " + std::to_string(i));
        EXPECT_EQ(d3d9probe::IsText(cases[i].bytes), cases[i].text);
    }
}

TEST(MachineFile, MissingFileIsLeftToTheLoader)
{
    EXPECT_EQ(d3d9probe::MachineFileProblem("/nonexistent/mine.json"), "");
}

}  // namespace
