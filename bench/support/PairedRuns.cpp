// SPDX-License-Identifier: BSD-2-Clause
#include "PairedRuns.h"

#include <algorithm>
#include <limits>

namespace bench {

// Runs both callables once per iteration, each returning its own elapsed seconds, and reports the
// smallest value of each as a counter.
void TimePairs(
    benchmark::State& state, const std::function<double()>& measured, const std::function<double()>& baseline)
{
    double measuredMin = std::numeric_limits<double>::max();
    double baselineMin = std::numeric_limits<double>::max();
    bool measuredFirst = true;
    for (auto _ : state) {
        if (measuredFirst) {
            measuredMin = std::min(measuredMin, measured());
            baselineMin = std::min(baselineMin, baseline());
        } else {
            baselineMin = std::min(baselineMin, baseline());
            measuredMin = std::min(measuredMin, measured());
        }
        // Swapping the order each iteration keeps either side from always running on caches the
        // other warmed.
        measuredFirst = !measuredFirst;
    }
    // Seconds become nanoseconds: 0.000002 is reported as 2000.
    state.counters["measured_ns"] = measuredMin * 1e9;
    state.counters["baseline_ns"] = baselineMin * 1e9;
}

}  // namespace bench
