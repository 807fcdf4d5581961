// d3d9probe's command line as a user meets it: help and version on standard output with exit
// code 0, and each bad input named in one line on standard error with exit code 2.
#include "ProbeProcess.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using probetest::MachineFile;
using probetest::RunProbe;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

TEST(ProbeUsage, HelpAndVersionGoToStandardOutput)
{
    const probetest::ProbeRun help = RunProbe({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("Usage: d3d9probe [OPTIONS] SUBCOMMAND"));
    EXPECT_THAT(help.out, HasSubstr("Exit codes: 0 pass, 1 a failed check, 2 a usage or setup error."));
    EXPECT_EQ(help.err, "");

    const probetest::ProbeRun walkHelp = RunProbe({"walk", "--help"});
    EXPECT_EQ(walkHelp.exitCode, 0);
    for (const char* option : {"--machine FILE", "--adapter N", "--json", "--frames N", "--size WxH", "--out DIR"})
        EXPECT_THAT(walkHelp.out, HasSubstr(option));

    const probetest::ProbeRun version = RunProbe({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, D3D9PROBE_VERSION "\n");
}

struct BadInput {
    std::vector<std::string> args;
    std::optional<std::string> machineVariable;  // D3D9SIM_MACHINE
    std::string line;                            // the last line on standard error
};

TEST(ProbeUsage, EachBadInputIsNamedWithExitCodeTwo)
{
    // Named for this process: the builds' test runs may share the temporary folder at once.
    const std::string badMachine =
        (std::filesystem::temp_directory_path() / ("probe-bad-machine-" + std::to_string(::getpid()) + ".json"))
            .string();
    std::ofstream(badMachine) << R"({"adapters": [], "bogus": 1})";
    const std::string two = MachineFile("two-adapters");
    const std::string see = " (see d3d9probe --help)";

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
    };
    for (const BadInput& c : cases) {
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
    std::remove(badMachine.c_str());
}

}  // namespace
