// SPDX-License-Identifier: BSD-2-Clause
// The error judge that the sweeps, the exerciser and the bad-input table rely on: it accepts a
// table text only whole, in its form, with numbers where the text has them, and nothing that
// merely starts like one.
#include <errors/ErrorJudge.h>
#include <errors/ErrorTable.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::errors::ErrorTable;
using testsupport::errors::ErrorText;
using testsupport::errors::Form;
using testsupport::errors::JudgeError;

// A text as the library would raise it from `pattern`, each placeholder filled in.
std::string Sample(std::string pattern)
{
    for (const auto& [token, value] :
         {std::pair<std::string, std::string>{"<n>", "-2005530516"},
          {"<pixfmt>", "nv12"},
          {"<system>", "Unknown error"}}) {
        for (auto at = pattern.find(token); at != std::string::npos; at = pattern.find(token))
            pattern.replace(at, token.size(), value);
    }
    return pattern;
}

// An error of `form` with `message`, raised in `function` of `source` as the compiler records
// them; where none is given, where the table's first entry for the text has it.
testsupport::errors::Caught Raised(
    Form form, const std::string& message, std::string source = "", std::string function = "")
{
    const auto entries = testsupport::errors::EntriesMatching(message);
    if (source.empty() && !entries.empty()) {
        source = entries.front()->source;
        function = entries.front()->function;
    }
    testsupport::errors::Caught caught;
    caught.form = form;
    caught.message = message;
    caught.what = form == Form::LogicError ? message + "\nstack" : message;
    caught.hasLineFeed = form == Form::LogicError;
    caught.file = source + ".cpp";
    caught.function = "void Tarsil::Proc::" + function + "unsigned int)";
    return caught;
}

Form OtherForm(Form form)
{
    return form == Form::LogicError ? Form::Exception : Form::LogicError;
}

TEST(ErrorJudge, TakesEveryTableTextOnlyWholeAndInItsForm)
{
    for (const ErrorText& entry : ErrorTable()) {
        SCOPED_TRACE(entry.pattern);
        const std::string text = Sample(entry.pattern);
        EXPECT_EQ(JudgeError(Raised(entry.form, text, entry.source, entry.function)), "");
        // A word more, a first character less, or the other form: each is a different error.
        EXPECT_NE(JudgeError(Raised(entry.form, text + " now")), "");
        EXPECT_NE(JudgeError(Raised(entry.form, text.substr(1))), "");
        EXPECT_NE(JudgeError(Raised(OtherForm(entry.form), text)), "");
        // The text raised elsewhere: another source, or another function of its source.
        EXPECT_NE(JudgeError(Raised(entry.form, text, "Proc/D3D9Core/Elsewhere", entry.function)), "");
        EXPECT_NE(JudgeError(Raised(entry.form, text, entry.source, "Elsewhere::Raise(")), "");
    }
}

TEST(ErrorJudge, ReadsPlaceholdersExactly)
{
    struct Case {
        Form form;
        const char* text;
        bool taken;
    };
    const Case cases[] = {
        {Form::LogicError,
         "Can't create offscreen plain surface: width = 1920, height = 1080, format = 21, hr = -2005530516", true},
        // Hexadecimal, a missing value, a blank too many.
        {Form::LogicError,
         "Can't create offscreen plain surface: width = 1920, height = 1080, format = 21, hr = 0x8876086C", false},
        {Form::LogicError, "Can't create offscreen plain surface: width = , height = 1080, format = 21, hr = -1",
         false},
        {Form::LogicError, "Can't create offscreen plain surface: width = 1920,  height = 1080, format = 21, hr = -1",
         false},
        {Form::LogicError, "Can't create 257 surfaces: at most 256 surfaces are made at once", true},
        // What only starts like a text of the library's.
        {Form::LogicError, "Can't create the device", false},
        {Form::LogicError, "pixel format nv12 unsupported", false},
        {Form::LogicError, "MoveData2OGL failed", false},
        {Form::LogicError, "pixel format PixFmt(120) unsupported by d3d9", true},
        {Form::Exception, "Invalid plane index 200 for pixel format bgra", true},
        {Form::Exception, "Invalid plane index two for pixel format bgra", false},
        {Form::LogicError, "Can't change access mode to surfase: Unknown error", true},
        {Form::LogicError, "Can't change access mode to surfase: something else", false},
        {Form::LogicError, "Unknown error", true},
        {Form::LogicError, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JudgeError(Raised(c.form, c.text)).empty(), c.taken) << JudgeError(Raised(c.form, c.text));
    }
}

TEST(ErrorJudge, WantsTheCallStackOfTheLogicErrorForm)
{
    testsupport::errors::Caught caught = Raised(Form::LogicError, "Can't use D3DFMT_UNKNOWN");
    caught.hasLineFeed = false;
    EXPECT_NE(JudgeError(caught), "");
}

}  // namespace
