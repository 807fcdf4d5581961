// SPDX-License-Identifier: BSD-2-Clause
// RatioReporter's figures from repetitions given by hand: paired benchmarks compare the lowest
// minimum of the path and of its baseline over the repetitions, every figure names its baseline,
// and a figure over its limit fails the run.
#include <RatioReporter.h>

#include <benchmark/benchmark.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Run = benchmark::BenchmarkReporter::Run;

// One repetition of the paired benchmark "Pair" whose minimums were these.
Run Repetition(int index, double measuredNs, double baselineNs)
{
    Run run;
    run.run_name.function_name = "Pair";
    run.run_type = Run::RT_Iteration;
    run.iterations = 10;
    run.repetitions = 3;
    run.repetition_index = index;
    run.time_unit = benchmark::kNanosecond;
    run.real_accumulated_time = 1e-6;
    run.counters["measured_ns"] = benchmark::Counter(measuredNs);
    run.counters["baseline_ns"] = benchmark::Counter(baselineNs);
    return run;
}

struct PairCase {
    const char* name;
    std::vector<Run> repetitions;
    double limit;
    const char* line;  // what PairRatio prints
    int exitCode;
};

TEST(RatioReporter, PairRatioComparesTheLowestMinimumsOverTheRepetitions)
{
    const std::vector<PairCase> cases = {
        // The path was least disturbed in the first repetition, the baseline in the second.
        {"lowest of each",
         {Repetition(0, 10, 50), Repetition(1, 40, 10), Repetition(2, 30, 30)},
         1.2,
         "pair over by hand: 1.00 (limit 1.20; 10.0 ns / 10.0 ns)\n",
         0},
        {"over the limit",
         {Repetition(0, 13, 20), Repetition(1, 20, 10)},
         1.2,
         "pair over by hand: 1.30 (limit 1.20; 13.0 ns / 10.0 ns) OVER\n",
         1},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        bench::RatioReporter reporter;
        testing::internal::CaptureStdout();
        reporter.ReportRuns(c.repetitions);
        testing::internal::GetCapturedStdout();  // the table, which shows no single repetition
        testing::internal::CaptureStdout();
        reporter.PairRatio("pair", "Pair", "by hand", c.limit);
        const int exitCode = reporter.Finish();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, std::string(c.line) + (exitCode == 0 ? "PASS\n" : "FAIL\n"));
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

TEST(RatioReporter, PairExcessIsTheDifferenceOfTheLowestMinimums)
{
    struct ExcessCase {
        double limitUs;
        const char* line;
        int exitCode;
    };
    for (const ExcessCase& c :
         {ExcessCase{20, "pair over by hand: 15.00 us (limit 20.00 us; 40.00 us / 25.00 us)\n", 0},
          ExcessCase{10, "pair over by hand: 15.00 us (limit 10.00 us; 40.00 us / 25.00 us) OVER\n", 1}}) {
        SCOPED_TRACE(c.limitUs);
        bench::RatioReporter reporter;
        testing::internal::CaptureStdout();
        reporter.ReportRuns({Repetition(0, 40e3, 90e3), Repetition(1, 70e3, 25e3)});
        testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        reporter.PairExcess("pair", "Pair", "by hand", c.limitUs);
        const int exitCode = reporter.Finish();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.line) + (exitCode == 0 ? "PASS\n" : "FAIL\n"));
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

}  // namespace
