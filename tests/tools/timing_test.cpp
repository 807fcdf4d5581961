// SPDX-License-Identifier: BSD-2-Clause
// The timing table's summaries: the median of an odd and an even count, and the 95th percentile
// by nearest rank, whatever order the times come in.
#include <Timing.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Timing, MedianAndNearestRank95thPercentile)
{
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i)
        hundred.push_back(i);
    struct Case {
        std::vector<double> times;
        double median, p95;
    };
    const std::vector<Case> cases = {
        {{}, 0, 0}, {{7}, 7, 7}, {{3, 1, 2}, 2, 3}, {{4, 1, 3, 2}, 2.5, 4}, {hundred, 50.5, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.times.size());
        const d3d9probe::TimeSummary summary = d3d9probe::Summarise(c.times);
        EXPECT_DOUBLE_EQ(summary.median, c.median);
        EXPECT_DOUBLE_EQ(summary.p95, c.p95);
    }
}

}  // namespace
