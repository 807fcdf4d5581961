// SPDX-License-Identifier: BSD-2-Clause
// The probe given a machine file from outside, by --machine and by D3D9SIM_MACHINE (read before
// main by the stand-in too): each file of the table is a setup error (exit code 2) in one line
// naming the file, the field and the limit, within a bound, nothing reported and nothing hung.
#include "ProbeProcess.h"

#include <sim/UntrustedMachineFiles.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int boundSeconds = 60;

// The probe's own lines on standard error, among the library's log lines and sanitizer reports.
std::vector<std::string> ProbeLines(const std::string& err)
{
    std::vector<std::string> own;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("d3d9probe: ", 0) == 0)
            own.push_back(line);
    return own;
}

TEST(ProbeUntrustedMachine, EachFileIsASetupErrorNamingFileAndField)
{
    const simtest::ScratchFolder folder("probe-untrusted-machines");
    for (const simtest::UntrustedFile& file : simtest::UntrustedMachineFiles()) {
        const std::string path = file.make(folder.path);
        struct Way {
            const char* name;
            std::vector<std::string> args;
            std::optional<std::string> variable;
            std::string line;  // the probe's line, up to the loader's message
        };
        const std::vector<Way> ways = {
            {"--machine", {"walk", "--machine", path}, {}, "d3d9probe: " + path + ": "},
            {"D3D9SIM_MACHINE", {"adapters"}, path, "d3d9probe: D3D9SIM_MACHINE: " + path + ": "},
        };
        for (const Way& way : ways) {
            SCOPED_TRACE(file.name + " by " + way.name);
            const probetest::ProbeRun run = probetest::RunProbeWithin(boundSeconds, way.args, way.variable);
            ASSERT_TRUE(run.finished) << "still running after " << boundSeconds << " s";
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_EQ(run.out, "");
            const std::vector<std::string> lines = ProbeLines(run.err);
            ASSERT_EQ(lines.size(), 1u) << run.err;
            if (file.prefix)
                EXPECT_THAT(lines[0], ::testing::StartsWith(way.line + file.error));
            else
                EXPECT_EQ(lines[0], way.line + file.error);
            EXPECT_TRUE(simtest::PrintableMessage(lines[0])) << lines[0];
        }
    }
}

}  // namespace
