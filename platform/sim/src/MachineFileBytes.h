// SPDX-License-Identifier: BSD-2-Clause
// Reading a machine file's bytes without trusting the path: only a regular file is opened, never
// waiting on it, and no more than the limit is read.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

constexpr size_t machineFileMaxBytes = 1024 * 1024;

// The file's bytes. Throws std::runtime_error "<path>: <why>" for a path that is not a regular
// file, cannot be opened or read, or holds more than machineFileMaxBytes.
std::string ReadMachineFileBytes(const std::string& path);

}  // namespace sim
