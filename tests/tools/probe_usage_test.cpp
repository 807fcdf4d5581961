// SPDX-License-Identifier: BSD-2-Clause
// d3d9probe's command line as a user meets it: help and version on standard output with exit
// code 0, each bad input named in one line on standard error with exit code 2, the common options
// before or after the subcommand, and the library's INFO log lines only when asked for.
#include "ProbeProcess.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using probetest::MachineFile;
using probetest::RunProbe;
using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

TEST(ProbeUsage, HelpAndVersionGoToStandardOutput)
{
    const probetest::ProbeRun help = RunProbe({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: d3d9probe [OPTIONS] SUBCOMMAND"));
    EXPECT_THAT(help.out, HasSubstr("Exit codes: 0 pass, 1 a failed check, 2 a usage or setup error."));
    // The top-level help names where each subcommand's options are listed.
    EXPECT_THAT(
        help.out, HasSubstr("Each subcommand lists its own options: d3d9probe adapters --help, d3d9probe walk --help, "
                            "d3d9probe capture --help."));
    EXPECT_EQ(help.err, "");

    const probetest::ProbeRun walkHelp = RunProbe({"walk", "--help"});
    EXPECT_EQ(walkHelp.exitCode, 0);
    for (const char* option : {"--machine FILE", "--adapter N", "--json", "--frames N", "--size WxH", "--out DIR"})
        EXPECT_THAT(walkHelp.out, HasSubstr(option));

    const probetest::ProbeRun version = RunProbe({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(
        version.out, MatchesRegex("d3d9probe [0-9]+\\.[0-9]+\\.[0-9]+ \\(D3D9Core [0-9]+\\.[0-9]+\\.[0-9]+\\)\n"));
    // In this tree the probe and the library are of one version, the project's.
    EXPECT_EQ(version.out, "d3d9probe " D3D9PROBE_VERSION " (D3D9Core " D3D9PROBE_VERSION ")\n");
    EXPECT_EQ(version.err, "");
}

struct BadInput {
    std::vector<std::string> args;
    std::optional<std::string> machineVariable;  // D3D9SIM_MACHINE
    std::string line;                            // the last line on standard error
};

// Runs the probe with `c` and expects exit code 2 with `c.line` as its only line, and no report.
void ExpectRefused(const BadInput& c)
{
    std::string command;
    for (const std::string& arg : c.args)
        command += " " + arg;
    SCOPED_TRACE("d3d9probe" + command);
    const probetest::ProbeRun run = RunProbe(c.args, c.machineVariable);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // The probe's own lines, among the library's log lines and the sanitizers' reports.
    std::vector<std::string> own;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("d3d9probe: ", 0) == 0)
            own.push_back(line);
    EXPECT_THAT(own, ElementsAre(c.line));
    EXPECT_EQ(run.out, "") << "nothing is reported after a usage or setup error";
}

// A file or folder in the temporary folder, named for this process (the builds' test runs may
// share the folder at once), removed at the end of the scope.
class Scratch {
public:
    explicit Scratch(const std::string& name)
        : path((std::filesystem::temp_directory_path() /
                ("probe-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
                   .string())
    {
    }
    ~Scratch()
    {
        std::error_code error;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(path, error);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string path;

private:
    static inline int count = 0;
};

TEST(ProbeUsage, EachBadInputIsNamedWithExitCodeTwo)
{
    // Named for this process: the builds' test runs may share the temporary folder at once.
    const std::string badMachine =
        (std::filesystem::temp_directory_path() / ("probe-bad-machine-" + std::to_string(::getpid()) + ".json"))
            .string();
    std::ofstream(badMachine) << R"({"adapters": [], "bogus": 1})";
    const std::string two = MachineFile("two-adapters");
    const std::string noDxgi = MachineFile("no-dxgi");
    const std::string see = " (see d3d9probe --help)";
    const Scratch folder("machine-folder");
    std::filesystem::create_directories(folder.path);
    // A machine file that is not text: bytes a parser would echo, a NUL among them.
    const Scratch binary("machine-binary");
    std::ofstream(binary.path, std::ios::binary) << std::string("{\"adapters\": [\x7f\x00\x01\xff\xfe]}", 21);
    const std::string nulByte = "line 1, column 16: a NUL byte (a machine file is text)";
    const std::string noList =
        "no such adapter known; no adapter is described (GetD3D9AdaptersCount failed: "
        "D3D9ApiLoader has not initialized), so only adapter 0 can be tried";

    const std::vector<BadInput> cases = {
        {{}, {}, "d3d9probe: A subcommand is required" + see},
        {{"--frobnicate"}, {}, "d3d9probe: unknown option --frobnicate" + see},
        {{"walk", "--frobnicate"}, {}, "d3d9probe: unknown option --frobnicate" + see},
        {{"adapters", "stray"}, {}, "d3d9probe: stray argument 'stray'" + see},
        {{"walk", "--adapter"}, {}, "d3d9probe: --adapter: 1 required N missing" + see},
        {{"walk", "--adapter", "-1"}, {}, "d3d9probe: --adapter: expected an unsigned decimal number, got '-1'" + see},
        {{"walk", "--adapter=+1"}, {}, "d3d9probe: --adapter: expected an unsigned decimal number, got '+1'" + see},
        {{"walk", "--adapter", "0x1"},
         {},
         "d3d9probe: --adapter: expected an unsigned decimal number, got '0x1'" + see},
        {{"walk", "--adapter", "4294967296"},
         {},
         "d3d9probe: --adapter: 4294967296 is out of range (0 to 4294967295)" + see},
        {{"walk", "--adapter=1"},
         {},
         "d3d9probe: --adapter 1: no such adapter; the machine has 1 adapter (ordinal 0)" + see},
        {{"adapters", "--adapter", "5", "--machine", two},
         {},
         "d3d9probe: --adapter 5: no such adapter; the machine has 2 adapters (ordinals 0 to 1)" + see},
        {{"walk", "--frames", "0"}, {}, "d3d9probe: --frames: 0 is out of range (1 to 1000000)" + see},
        {{"walk", "--frames", "3", "--lose-device-at", "4"},
         {},
         "d3d9probe: --lose-device-at: 4 is out of range (1 to 3)" + see},
        {{"walk", "--lose-device-at", "0"}, {}, "d3d9probe: --lose-device-at: 0 is out of range (1 to 1)" + see},
        {{"walk", "--size", "15x10"},
         {},
         "d3d9probe: --size: expected WxH with even W from 16 to 16384 and even H from 2 to 16384, got '15x10'" + see},
        {{"walk", "--size", "1920"},
         {},
         "d3d9probe: --size: expected WxH with even W from 16 to 16384 and even H from 2 to 16384, got '1920'" + see},
        {{"walk", "--machine", "/nonexistent/mine.json"},
         {},
         "d3d9probe: /nonexistent/mine.json: cannot open the file"},
        {{"walk", "--machine", badMachine}, {}, "d3d9probe: " + badMachine + ": bogus: unknown field"},
        {{"walk"}, badMachine, "d3d9probe: D3D9SIM_MACHINE: " + badMachine + ": bogus: unknown field"},
        {{"walk", "--out", "/dev/null/pictures"},
         {},
         "d3d9probe: --out /dev/null/pictures: cannot make the folder: Not a directory"},
        // A folder that exists but takes no file.
        {{"walk", "--out", "/proc/self"},
         {},
         "d3d9probe: --out /proc/self: cannot write in the folder: No such file or directory"},
        {{"walk", "--machine", folder.path}, {}, "d3d9probe: " + folder.path + ": is a folder"},
        {{"walk"}, folder.path, "d3d9probe: D3D9SIM_MACHINE: " + folder.path + ": is a folder"},
        {{"adapters", "--machine", binary.path}, {}, "d3d9probe: " + binary.path + ": " + nulByte},
        {{"walk"}, binary.path, "d3d9probe: D3D9SIM_MACHINE: " + binary.path + ": " + nulByte},
        {{"walk", "--machine", "/dev/null"}, {}, "d3d9probe: /dev/null: is not a regular file"},
        // Without the adapter list (no DXGI) only adapter 0 is tried.
        {{"walk", "--adapter", "7", "--machine", noDxgi}, {}, "d3d9probe: --adapter 7: " + noList + see},
        {{"adapters", "--adapter", "1", "--machine", noDxgi}, {}, "d3d9probe: --adapter 1: " + noList + see},
        // The common options before the subcommand are checked as after it.
        {{"--machine", two, "--adapter", "5", "adapters"},
         {},
         "d3d9probe: --adapter 5: no such adapter; the machine has 2 adapters (ordinals 0 to 1)" + see},
        {{"--adapter", "x", "walk"}, {}, "d3d9probe: --adapter: expected an unsigned decimal number, got 'x'" + see},
        {{"--machine", folder.path, "walk"}, {}, "d3d9probe: " + folder.path + ": is a folder"},
        // The walk's own options before its name, or after another subcommand's: where they belong.
        {{"--frames", "2", "walk"},
         {},
         "d3d9probe: --frames is an option of walk only, given after it: d3d9probe walk --frames ... (d3d9probe walk "
         "--help lists its options)" +
             see},
        {{"--size=64x64", "walk"},
         {},
         "d3d9probe: --size is an option of walk only, given after it: d3d9probe walk --size ... (d3d9probe walk "
         "--help lists its options)" +
             see},
        // An option of two subcommands names both.
        {{"adapters", "--out", "pictures"},
         {},
         "d3d9probe: --out is an option of walk and capture, given after one of them: d3d9probe walk --out ... "
         "(d3d9probe walk --help, d3d9probe capture --help list their options)" +
             see},
    };
    for (const BadInput& c : cases)
        ExpectRefused(c);
    std::remove(badMachine.c_str());
}

TEST(ProbeUsage, UnreadableMachineFileIsNamedWithTheSystemsText)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads any file";
    const Scratch unreadable("machine-unreadable");
    std::ofstream(unreadable.path) << R"({"adapters": []})";
    std::filesystem::permissions(unreadable.path, std::filesystem::perms::none);
    ExpectRefused(
        {{"walk", "--machine", unreadable.path},
         {},
         "d3d9probe: " + unreadable.path + ": cannot open the file: Permission denied"});
}

TEST(ProbeUsage, CommonOptionsGoBeforeOrAfterTheSubcommand)
{
    const std::string two = MachineFile("two-adapters");
    const probetest::ProbeRun after = RunProbe({"adapters", "--machine", two, "--adapter", "1", "--json"});
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_THAT(after.out, HasSubstr("\"machine\": \"" + two + "\""));
    EXPECT_THAT(after.out, HasSubstr("Intel(R) UHD Graphics 630 (simulated)"));
    EXPECT_THAT(after.out, ::testing::Not(HasSubstr("NVIDIA GeForce")));
    const std::vector<std::vector<std::string>> others = {
        {"--machine", two, "--adapter", "1", "--json", "adapters"},
        {"--machine", two, "adapters", "--adapter", "1", "--json"},
        {"--json", "-v", "adapters", "--machine", two, "--adapter=1"},
    };
    for (const std::vector<std::string>& args : others) {
        SCOPED_TRACE(args[0] + " " + args[1] + " " + args[2]);
        const probetest::ProbeRun run = RunProbe(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, after.out);
    }

    // The walk's options stay the walk's; the common ones may come first.
    const probetest::ProbeRun walk =
        RunProbe({"--json", "--machine", two, "--adapter", "1", "walk", "--size", "320x64"});
    ASSERT_EQ(walk.exitCode, 0) << walk.err;
    EXPECT_THAT(walk.out, HasSubstr("\"command\": \"walk\""));
    EXPECT_THAT(walk.out, ContainsRegex("\"adapter\": 1,"));
}

struct LogCase {
    std::vector<std::string> args;
    bool infoLines;     // whether the library's INFO lines are on standard error
    bool warningLines;  // whether a WARNING line is
};

// glog's line prefix: the severity's letter, then the date (yyyymmdd).
bool HasLogLine(const std::string& err, char severity)
{
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 9 && line[0] == severity && std::isdigit(static_cast<unsigned char>(line[1])) &&
            line.find("] ") != std::string::npos)
            return true;
    return false;
}

TEST(ProbeUsage, LibraryInfoLinesOnlyWhenVerboseAndWarningsAlways)
{
    const std::string noDxgi = MachineFile("no-dxgi");
    const std::vector<LogCase> cases = {
        {{"adapters"}, false, false},
        {{"walk", "--size", "320x64"}, false, false},
        {{"adapters", "-v"}, true, false},
        {{"--verbose", "walk", "--size", "320x64"}, true, false},
        // "Failed to load dxgi.dll" is a warning.
        {{"adapters", "--machine", noDxgi}, false, true},
        {{"adapters", "--machine", noDxgi, "-v"}, true, true},
    };
    for (const LogCase& c : cases) {
        std::string command;
        for (const std::string& arg : c.args)
            command += " " + arg;
        SCOPED_TRACE("d3d9probe" + command);
        // Log files would go to this folder: none must be written.
        const Scratch logDir("log-dir");
        std::filesystem::create_directories(logDir.path);
        const probetest::ProbeRun run = RunProbe(c.args, {}, {"GLOG_log_dir=" + logDir.path});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(HasLogLine(run.err, 'I'), c.infoLines) << run.err;
        EXPECT_EQ(HasLogLine(run.err, 'W'), c.warningLines) << run.err;
        // The stand-in gives the OpenGL context its vendor text without Mesa's notice of it.
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr("ATTENTION")));
        EXPECT_TRUE(std::filesystem::is_empty(logDir.path));
        // What the report says of the bridge comes from the library's INFO lines all the same.
        if (c.args[0] == "adapters" && !c.warningLines) {
            EXPECT_THAT(run.out, HasSubstr("OpenGL bridge: opens"));
        }
    }
}

}  // namespace
