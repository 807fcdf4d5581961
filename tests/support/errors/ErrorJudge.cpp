// SPDX-License-Identifier: BSD-2-Clause
#include <errors/ErrorJudge.h>

#include <errors/ErrorTable.h>

#include <cstdlib>

namespace testsupport::errors {

// Checks run from cheapest to most specific and the first failure decides the answer. The text
// alone selects the candidate rows; form, source and function then have to agree within one and
// the same row.
std::string JudgeError(const testsupport::errors::Caught& caught, bool padding)
{
    using testsupport::errors::Form;
    // Raising nothing counts as a pass, so a caller that expects an error has to check the form
    // itself.
    if (caught.form == Form::None)
        return "";
    if (caught.form == Form::Other)
        return "not an error of the library's forms: " + caught.what;
    if (caught.message.empty())
        return "an error without text";
    // PicturePad passes the errors of PictirePadCommon on unchanged.
    if (padding && caught.message.compare(0, 18, "PictirePadCommon: ") == 0)
        return "";
    // This comes after the padding exemption, which lets PictirePadCommon's texts through without
    // a line feed.
    if (caught.form == Form::LogicError && !caught.hasLineFeed)
        return "a logic error without its call stack: " + caught.message;
    // One text may stand in several rows: "Can't get surface description" is listed for both
    // MoveData2OGL and MoveData2D3D.
    const std::vector<const ErrorText*> entries = EntriesMatching(caught.message);
    if (entries.empty())
        return "an undocumented text: " + caught.message;
    // Tells the two failures below apart: no row has this form, or a row has it but names another
    // place.
    bool formFits = false;
    for (const ErrorText* entry : entries) {
        if (entry->form != caught.form)
            continue;
        formFits = true;
        // Raised where the table says: that source, that function.
        if (caught.file.find(entry->source) != std::string::npos &&
            caught.function.find(entry->function) != std::string::npos)
            return "";
    }
    if (!formFits)
        return std::string("raised as ") + FormName(caught.form) + ", documented as " +
               FormName(entries.front()->form) + ": " + caught.message;
    return "raised in " + caught.function + " of " + caught.file + ", not where the table has it: " + caught.message;
}

std::optional<long long> ReportedHr(const std::string& message)
{
    // A marker with no number after it does not end the search; the next marker is still tried.
    for (const char* marker : {"hr = ", "with code "}) {
        const auto at = message.find(marker);
        if (at == std::string::npos)
            continue;
        const char* begin = message.c_str() + at + std::string(marker).size();
        char* end = nullptr;
        // Reading stops at the first character that is not a digit, so "hr = -5, rc = {" gives -5.
        const long long value = std::strtoll(begin, &end, 10);
        // strtoll leaves end at begin when it reads no number, which keeps a real 0 distinct from
        // no number.
        if (end != begin)
            return value;
    }
    return std::nullopt;
}

}  // namespace testsupport::errors
