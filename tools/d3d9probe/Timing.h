// SPDX-License-Identifier: BSD-2-Clause
// Summaries of repeated step times.
#pragma once

#include <vector>

namespace d3d9probe {

struct TimeSummary {
    double median = 0;
    double p95 = 0;  // the 95th percentile, nearest rank
};

TimeSummary Summarise(std::vector<double> milliseconds);

}  // namespace d3d9probe
