// SPDX-License-Identifier: BSD-2-Clause
// Runs d3d9probe as a user would: a child process with its own arguments and environment, its
// standard output and standard error captured.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace probetest {

struct ProbeRun {
    int exitCode = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
    bool finished = true;  // false: killed at the end of its time
};

// Runs the probe with `args`; D3D9SIM_MACHINE is removed from its environment, or set to
// `machineVariable` when given; `extraEnvironment` ("NAME=value") is added.
ProbeRun RunProbe(
    const std::vector<std::string>& args, const std::optional<std::string>& machineVariable = {},
    const std::vector<std::string>& extraEnvironment = {});

// The same, killing the probe if it runs longer than `seconds` (0: no limit).
ProbeRun RunProbeWithin(
    int seconds, const std::vector<std::string>& args, const std::optional<std::string>& machineVariable = {},
    const std::vector<std::string>& extraEnvironment = {});

// An example machine file by name ("two-adapters"), or an empty string for the built-in machine.
std::string MachineFile(const std::string& name);

}  // namespace probetest
