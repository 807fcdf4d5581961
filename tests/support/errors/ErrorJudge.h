// SPDX-License-Identifier: BSD-2-Clause
// Judges what the library raised against its two error forms and the tests' own table of its
// texts (ErrorTable.h), so that the fault sweep, the exerciser and the bad-input table hold every
// error to the same rule.
#pragma once

#include <errors/ErrorCapture.h>

#include <optional>
#include <string>

namespace testsupport::errors {

// Empty when `caught` is an error of the logic-error form (text, line feed, call stack) or of the
// Exception form (a non-empty description) whose whole text is one of the table's, raised in the
// table's form, source and function; otherwise what is wrong with it. `padding` also admits the plain std::logic_error
// texts of PictirePadCommon, which PicturePad passes on unchanged.
std::string JudgeError(const testsupport::errors::Caught& caught, bool padding = false);

// The signed number written after "hr = " or "with code " in `message`, if there is one.
std::optional<long long> ReportedHr(const std::string& message);

}  // namespace testsupport::errors
