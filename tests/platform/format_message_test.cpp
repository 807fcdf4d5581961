// SPDX-License-Identifier: BSD-2-Clause
// FormatMessageA and LocalFree: the system texts, the buffer rules and the last error on failure.
#include <D3D9Sim/Machine.h>
#include <windows.h>

#include <sim/SimTest.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Checks that FormatMessageA finds system texts by code and delivers them either in a block it
// allocates or in the caller's array. SystemText runs one body over a table of codes and texts,
// while the SystemMessages tests cover refusals, injected faults, LocalFree and the last error
// itself. The last error is state shared by successive calls on a thread, so several tests set it
// to 0 first; a stale code could otherwise satisfy the check. Allocated blocks are counted through
// sim::Live, which must read 0 after failed requests.
constexpr DWORD kSystemFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
// MAKELANGID shifts the sublanguage left by 10 bits, so neutral (0) with default (1) gives 0x400,
// the lang value expected in the trace further down.
constexpr DWORD kDefaultLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);

struct Text {
    DWORD id;
    const char* text;
};

class SystemText : public testsupport::sim::SimTest, public ::testing::WithParamInterface<Text> {};

}  // namespace

TEST_P(SystemText, AllocatedBufferHoldsTheTextWithItsLineEnd)
{
    LPSTR buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter carries the address of a pointer,
    // hence the cast of &buffer. The size is then only a minimum to allocate, so 0 is valid.
    DWORD length = FormatMessageA(
        kSystemFlags, nullptr, GetParam().id, kDefaultLanguage, reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::string(buffer), GetParam().text);
    // The returned length leaves out the terminator but counts the line end: "Access is
    // denied.\r\n" gives 19.
    EXPECT_EQ(length, std::string(GetParam().text).size());
    EXPECT_EQ(sim::Live(sim::Object::LocalMemory), 1);
    EXPECT_EQ(LocalFree(buffer), nullptr);
}

// The last row keeps %1 and %2 as plain text because kSystemFlags holds
// FORMAT_MESSAGE_IGNORE_INSERTS; no argument array is passed to fill them. The HRESULT constants
// are signed, so they need a cast to fit the DWORD id inside braces.
INSTANTIATE_TEST_SUITE_P(
    Codes, SystemText,
    ::testing::Values(
        Text{0, "The operation completed successfully.\r\n"},
        Text{ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        Text{ERROR_ACCESS_DENIED, "Access is denied.\r\n"}, Text{ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
        Text{ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.\r\n"},
        Text{ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        Text{ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
        Text{ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
        Text{static_cast<DWORD>(E_FAIL), "Unspecified error\r\n"},
        Text{static_cast<DWORD>(E_NOTIMPL), "Not implemented\r\n"},
        Text{static_cast<DWORD>(E_INVALIDARG), "The parameter is incorrect.\r\n"},
        Text{static_cast<DWORD>(E_HANDLE), "The handle is invalid.\r\n"},
        Text{
            static_cast<DWORD>(E_OUTOFMEMORY),
            "Not enough memory resources are available to complete this operation.\r\n"},
        Text{
            ERROR_MR_MID_NOT_FOUND,
            "The system cannot find message text for message number 0x%1 in the message file for "
            "%2.\r\n"}));

using SystemMessages = testsupport::sim::SimTest;

TEST_F(SystemMessages, CodeWithoutTextFailsWithMessageNotFound)
{
    // Direct3D's codes have no system text.
    for (DWORD id : {0x8876086Cu /* D3DERR_INVALIDCALL */, 0x887A0002u /* DXGI_ERROR_NOT_FOUND */, 99999u}) {
        LPSTR buffer = reinterpret_cast<LPSTR>(0x1);  // must come back null
        SetLastError(0);
        EXPECT_EQ(
            FormatMessageA(kSystemFlags, nullptr, id, kDefaultLanguage, reinterpret_cast<LPSTR>(&buffer), 0, nullptr),
            0u)
            << id;
        EXPECT_EQ(buffer, nullptr) << id;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND)) << id;
    }
    EXPECT_EQ(sim::Live(sim::Object::LocalMemory), 0);
}

TEST_F(SystemMessages, CallerBufferMustHoldTextAndTerminator)
{
    const std::string text = "Access is denied.\r\n";
    // 17 visible characters, CR and LF make 19, and the terminator makes 20. The assertion below
    // ties this size to the text.
    char exact[20];
    ASSERT_EQ(sizeof(exact), text.size() + 1);
    EXPECT_EQ(
        FormatMessageA(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, exact,
            sizeof(exact), nullptr),
        text.size());
    EXPECT_EQ(std::string(exact), text);

    // One byte less: all 19 characters would fit but not the terminator, and that already counts
    // as too small.
    char small[19];
    SetLastError(0);
    EXPECT_EQ(
        FormatMessageA(
            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0, small,
            sizeof(small), nullptr),
        0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(SystemMessages, RejectedRequests)
{
    // In the nullBuffer case the call gets no pointer to write through, so the later check on the
    // local buffer holds trivially there; the other two cases do pass its address.
    struct Case {
        const char* name;
        DWORD flags;
        DWORD language;
        bool nullBuffer;
        DWORD lastError;
    } cases[] = {
        {"nullBuffer", kSystemFlags, kDefaultLanguage, true, ERROR_INVALID_PARAMETER},
        {"notFromSystem", FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, kDefaultLanguage, false,
         ERROR_INVALID_PARAMETER},
        {"missingLanguage", kSystemFlags, MAKELANGID(0x07, SUBLANG_DEFAULT), false, ERROR_RESOURCE_LANG_NOT_FOUND},
    };
    for (const Case& c : cases) {
        LPSTR buffer = nullptr;
        SetLastError(0);
        EXPECT_EQ(
            FormatMessageA(
                c.flags, nullptr, ERROR_ACCESS_DENIED, c.language,
                c.nullBuffer ? nullptr : reinterpret_cast<LPSTR>(&buffer), 0, nullptr),
            0u)
            << c.name;
        EXPECT_EQ(buffer, nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.lastError) << c.name;
    }
}

TEST_F(SystemMessages, InjectedFailureLeavesNoBuffer)
{
    // The last field is the code the failed call must leave in GetLastError; it differs from
    // anything this valid request would produce by itself.
    sim::InjectFault({"FormatMessageA", 1, E_FAIL, ERROR_NOT_ENOUGH_MEMORY});
    LPSTR buffer = nullptr;
    EXPECT_EQ(
        FormatMessageA(
            kSystemFlags, nullptr, ERROR_ACCESS_DENIED, kDefaultLanguage, reinterpret_cast<LPSTR>(&buffer), 0, nullptr),
        0u);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

    std::vector<sim::Call> calls = sim::Trace();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().operation, "FormatMessageA");
    // The flags are 0x100 (allocate) + 0x200 (ignore inserts) + 0x1000 (from system) = 0x1300, and
    // ERROR_ACCESS_DENIED is 5.
    EXPECT_EQ(calls.front().arguments, "flags=0x1300 id=0x5 lang=0x400 size=0");
}

TEST_F(SystemMessages, LocalFreeAcceptsOnlyItsOwnBlocks)
{
    EXPECT_EQ(LocalFree(nullptr), nullptr);

    int notLocal = 0;
    SetLastError(0);
    // LocalFree reports failure by handing the same pointer back, and success by returning null.
    EXPECT_EQ(LocalFree(&notLocal), &notLocal);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    HLOCAL block = LocalAlloc(LPTR, 16);
    ASSERT_NE(block, nullptr);
    // LPTR includes zero filling; index 15 is the last of the 16 bytes, so the fill must reach the
    // end.
    EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalFree(block), block);  // a second free is refused, not a double free
}

TEST_F(SystemMessages, InjectedGetLastErrorReturnsTheChosenCode)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // The fault replaces the result of one call only. The stored code is untouched, so the second
    // read gives ERROR_ACCESS_DENIED again.
    sim::InjectFault({"GetLastError", 1, S_OK, ERROR_MOD_NOT_FOUND});
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(SystemMessages, LastErrorIsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at a value that is neither 0 nor the parent's code, so the check passes only if the
    // new thread really read its own 0.
    DWORD seen = 1234;
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
