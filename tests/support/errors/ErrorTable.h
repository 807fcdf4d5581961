// SPDX-License-Identifier: BSD-2-Clause
// The texts of every error that the library raises, written here as the library's documentation
// gives them and never read from the library itself: a judge built from the library's own
// strings would accept whatever the library says. The texts that the library adds to the
// documented ones are marked, each with the reason it came with.
#pragma once

#include <errors/ErrorCapture.h>

#include <string>
#include <vector>

namespace testsupport::errors {

struct ErrorText {
    // The whole text. <n> stands for a decimal number (with its sign when negative), <pixfmt> for
    // a pixel format's name as the configuration library gives it, and <system> for the system's
    // text of a Win32 error (as FormatMessageA gives it, or "Unknown error").
    const char* pattern;
    testsupport::errors::Form form;
    // Where it is raised: the source file as compiled, without its extension, and the function,
    // as the compiler's function text holds it.
    const char* source;
    const char* function;
    // Null for a documented text; for a text of the library's own, the mend that added it.
    const char* addedBecause;
};

// Every text, one entry for each function that raises it.
const std::vector<ErrorText>& ErrorTable();

// Whether `text` is the whole of `pattern`, each placeholder standing for what it names.
bool MatchesPattern(const std::string& pattern, const std::string& text);

// The entries whose pattern matches the whole of `text`.
std::vector<const ErrorText*> EntriesMatching(const std::string& text);

// Whether `text`, line end aside, is the system's text of a Win32 error or "Unknown error".
bool IsSystemErrorText(const std::string& text);

}  // namespace testsupport::errors
