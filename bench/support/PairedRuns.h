// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

namespace bench {

// Times a path and its baseline alternately in one benchmark, back to back, the first of the two
// swapped every round, so that both meet the same moments of a loaded machine: for paths whose
// cost moves with the load faster than separate interleaved repetitions follow (drawing through
// a software rasteriser). Each function runs its path once and returns the seconds it took. Sets
// the counters "measured_ns" and "baseline_ns", the minimum of each over the benchmark's
// iterations, which RatioReporter::PairRatio compares.
void TimePairs(
    benchmark::State& state, const std::function<double()>& measured, const std::function<double()>& baseline);

}  // namespace bench
