// SPDX-License-Identifier: BSD-2-Clause
// Where the library's log lines (glog) go: standard error, warnings and errors always, the INFO
// lines only when asked for. No log file is written. Every line still reaches the log sinks
// (LogLines), from which the reports learn why something did not work.
#pragma once

namespace d3d9probe {

// Call after InitGoogleLogging and before the library logs.
void LogToStandardError(bool verbose);

}  // namespace d3d9probe
