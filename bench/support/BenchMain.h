// SPDX-License-Identifier: BSD-2-Clause
#pragma once

namespace bench {

// The repetitions and the time of each that every benchmark program runs unless its command line
// says otherwise (--benchmark_repetitions, --benchmark_min_time).
constexpr int kRepetitions = 15;
constexpr const char* kMinTimePerRepetition = "0.04";

// Reads the benchmark flags and keeps the library's informational log lines out of the output, so
// that it shows the table and the ratio lines; warnings and errors still reach stderr. Before the
// command line's own flags, asks for kRepetitions short repetitions of every benchmark, run in a
// random interleaved order, which RatioReporter compares by their minimums. Returns false, after
// saying why, when an argument is not understood.
bool Initialize(int* argc, char** argv);

}  // namespace bench
