// SPDX-License-Identifier: BSD-2-Clause
// Machine files from outside: each file of the table is refused with a std::runtime_error that
// names the file and the field (or line and column) and the limit, in a message fit for a
// terminal, and within a bound (a FIFO must not hold the loader); files at the limits load.
#include <D3D9Sim/Machine.h>

#include <sim/SimTest.h>
#include <sim/UntrustedMachineFiles.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr int boundSeconds = 60;

// The loader's message for `path`, taken in a child process so that a loader that blocks is
// killed at the bound instead of holding the suite.
std::string LoadErrorWithin(const std::string& path)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string message = "(no error)";
        try {
            sim::LoadMachineFile(path);
        } catch (const std::runtime_error& e) {
            message = e.what();
        } catch (...) {
            message = "(not a std::runtime_error)";
        }
        for (size_t done = 0; done < message.size();) {
            const ssize_t n = ::write(channel[1], message.data() + done, message.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string message;
    pollfd readable{channel[0], POLLIN, 0};
    bool timedOut = false;
    for (;;) {
        const int ready = ::poll(&readable, 1, boundSeconds * 1000);
        if (ready == 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = ready < 0 ? 0 : ::read(channel[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        message.append(buffer, static_cast<size_t>(n));
    }
    ::close(channel[0]);
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return timedOut ? "(did not finish within " + std::to_string(boundSeconds) + " s)" : message;
}

std::string LoadError(const std::string& text)
{
    try {
        sim::LoadMachineText(text, "mine.json");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

using UntrustedMachineFile = SimTest;

TEST_F(UntrustedMachineFile, EachIsRefusedNamingFileFieldAndLimit)
{
    const simtest::ScratchFolder folder("untrusted-machines");
    for (const simtest::UntrustedFile& file : simtest::UntrustedMachineFiles()) {
        SCOPED_TRACE(file.name);
        const std::string path = file.make(folder.path);
        const std::string message = LoadErrorWithin(path);
        const std::string expected = path + ": " + file.error;
        if (file.prefix)
            EXPECT_EQ(message.substr(0, expected.size()), expected) << message;
        else
            EXPECT_EQ(message, expected);
        EXPECT_TRUE(simtest::PrintableMessage(message)) << message;
    }
}

TEST_F(UntrustedMachineFile, FilesAtTheLimitsLoad)
{
    const sim::Machine padded = sim::LoadMachineText("{\"hasDxgi\": false}" + std::string((1u << 20) - 18, ' '), "m");
    EXPECT_FALSE(padded.hasDxgi);

    std::string adapters;
    for (int i = 0; i < 64; ++i)
        adapters += std::string(i ? "," : "") + R"({"pitchAlignment": 4096, "desktopWidth": 16384, "desktopHeight": 1,
            "convertsToX8R8G8B8": ["NV12"], "description": ")" +
                    std::string(511, 'd') + "\"}";
    const sim::Machine large = sim::LoadMachineText(
        "// a comment may hold anything: \x1b[2J\n{\"adapters\": [" + adapters + "], \"dxgiAdapterCount\": 64}", "m");
    ASSERT_EQ(large.adapters.size(), 64u);
    EXPECT_EQ(large.adapters[63].pitchAlignment, 4096u);
    EXPECT_EQ(large.adapters[63].desktopWidth, 16384u);
    EXPECT_EQ(large.adapters[63].desktopHeight, 1u);
    EXPECT_EQ(large.adapters[63].description.size(), 511u);
    EXPECT_EQ(large.dxgiAdapterCount, 64);
    EXPECT_EQ(sim::LoadMachineText(R"({"dxgiAdapterCount": -1})", "m").dxgiAdapterCount, -1);
}

// The text rules: UTF-8 throughout, and no control characters in a text value.
struct TextCase {
    std::string bytes;  // a description's bytes
    std::string error;  // after "mine.json: ", or empty when the file loads
};

TEST_F(UntrustedMachineFile, TextIsUtf8WithoutControlCharacters)
{
    const std::string at = "line 1, column 32: ";
    const std::string control = "adapters[0].description: control characters are not allowed in a text";
    const std::vector<TextCase> cases = {
        {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5", ""},
        {"\xF4\x8F\xBF\xBF", ""},                      // U+10FFFF itself
        {"\x80", at + "not valid UTF-8"},              // a continuation byte without a lead
        {"\xC3", at + "not valid UTF-8"},              // a lead without its continuation
        {"\xE2\x82", at + "not valid UTF-8"},          // cut short
        {"\xC0\xAF", at + "not valid UTF-8"},          // an overlong two-byte form
        {"\xE0\x80\xAF", at + "not valid UTF-8"},      // an overlong three-byte form
        {"\xF0\x80\x80\xAF", at + "not valid UTF-8"},  // an overlong four-byte form
        {"\xED\xA0\x80", at + "not valid UTF-8"},      // a surrogate
        {"\xF4\x90\x80\x80", at + "not valid UTF-8"},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", at + "not valid UTF-8"},  // a lead that cannot start a sequence
        {std::string("a\0b", 3), "line 1, column 33: a NUL byte (a machine file is text)"},
        {"\x7F", control + " (\"\\x7f\")"},
        {"\\u0001", control + " (\"\\x01\")"},
        {"\xC2\x85", control + " (\"\\u0085\")"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases.data()));
        const std::string text = "{\"adapters\": [{\"description\": \"" + c.bytes + "\"}]}";
        const std::string message = LoadError(text);
        EXPECT_EQ(message, c.error.empty() ? "(no error)" : "mine.json: " + c.error);
        if (c.error.empty()) {
            EXPECT_EQ(sim::LoadMachineText(text, "m").adapters[0].description, c.bytes);
        }
    }
    // UTF-8's byte-order mark is text.
    EXPECT_FALSE(sim::LoadMachineText("\xEF\xBB\xBF{\"hasDxgi\": false}", "m").hasDxgi);
}

}  // namespace
