// SPDX-License-Identifier: BSD-2-Clause
// The error helpers on the platform's own FormatMessageA: the system's text for a Win32 error,
// "Unknown error" for a code without one, and the call stack of a raised error. Built for Windows
// as a suite of its own, which runs under Wine.
#include "Errors.h"

#include <windows.h>
#include <d3d9.h>

#include <gmock/gmock.h>

namespace {

// The system's text for `code`, asked for directly.
std::string SystemText(DWORD code)
{
    char text[512] = {};
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), nullptr);
    return std::string(text, length);
}

}  // namespace

TEST(LastErrorText, TheSystemsTextOrUnknownError)
{
    for (const DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_INVALID_PARAMETER}}) {
        SCOPED_TRACE(code);
        const std::string expected = SystemText(code);
        ASSERT_FALSE(expected.empty());
        SetLastError(code);
        EXPECT_EQ(Tarsil::Proc::LastErrorText(), expected);
    }
    // Direct3D's codes have no system text.
    SetLastError(static_cast<DWORD>(D3DERR_INVALIDCALL));
    EXPECT_EQ(Tarsil::Proc::LastErrorText(), "Unknown error");
}

TEST(WithCallStack, AppendsTheCallersSymbolisedStack)
{
    const std::logic_error error = Tarsil::Proc::WithCallStack(std::logic_error("message"));
    const std::string what = error.what();
    ASSERT_EQ(what.compare(0, 8, "message\n"), 0) << what;
    EXPECT_THAT(what, testing::HasSubstr("AppendsTheCallersSymbolisedStack")) << what;
    // The stack starts at the caller: WithCallStack itself is no frame of it.
    const std::string first = what.substr(8, what.find('\n', 8) - 8);
    EXPECT_THAT(first, testing::HasSubstr("AppendsTheCallersSymbolisedStack")) << what;
    EXPECT_THAT(what, testing::Not(testing::HasSubstr("Proc::WithCallStack"))) << what;
}
