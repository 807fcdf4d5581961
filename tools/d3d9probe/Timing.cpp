// SPDX-License-Identifier: BSD-2-Clause
#include "Timing.h"

#include <algorithm>
#include <cmath>

namespace d3d9probe {

TimeSummary Summarise(std::vector<double> milliseconds)
{
    TimeSummary summary;
    // With no times, both figures stay 0.
    if (milliseconds.empty())
        return summary;
    std::sort(milliseconds.begin(), milliseconds.end());
    const size_t n = milliseconds.size();
    summary.median = n % 2 ? milliseconds[n / 2] : (milliseconds[n / 2 - 1] + milliseconds[n / 2]) / 2;
    // 30 times give 0.95 * 30 = 28.5, so rank 29, which is index 28; with fewer than 20 times the
    // rank is n itself, the largest.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(n)));
    summary.p95 = milliseconds[std::max<size_t>(rank, 1) - 1];
    return summary;
}

}  // namespace d3d9probe
