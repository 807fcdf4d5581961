// SPDX-License-Identifier: BSD-2-Clause
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// Prints the usual console table and keeps, per benchmark run name (as the table shows it), the
// minimum over its repetitions of the real time per iteration, and the user counters, so that
// main() can print each path against its baseline from the same run and check it against a limit.
// With the repetitions of all benchmarks interleaved (bench::Initialize asks for that), drift and
// other programs' load reach a path and its baseline alike, and the minimum is the run that was
// disturbed least: a ratio of minimums holds on a loaded machine.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours the table only when it goes to a terminal.
    RatioReporter();

    // Runs the benchmarks the flags select, reporting through this reporter, and shuts the
    // benchmark library down.
    void RunBenchmarks();

    void ReportRuns(const std::vector<Run>& runs) override;

    // Nanoseconds per iteration in the fastest repetition (real time, or the time a benchmark set
    // by hand with UseManualTime). Empty when the benchmark did not run.
    std::optional<double> Time(const std::string& name) const;
    // The highest value the counter took over the repetitions of the benchmark, so that a limit
    // holds for every repetition; empty when it did not run.
    std::optional<double> Counter(const std::string& name, const std::string& counter) const;

    // Prints "<label>: <Time(measured) / Time(baseline)> (limit <limit>; <measured> / <baseline>)"
    // and fails the run above the limit. With no limit the ratio is only printed.
    void Ratio(
        const std::string& label, const std::string& measured, const std::string& baseline,
        std::optional<double> limit = std::nullopt, int precision = 2);
    // The same for a benchmark that timed a path and its baseline in pairs (bench::TimePairs):
    // the ratio of its counters "measured_ns" and "baseline_ns".
    void PairRatio(const std::string& label, const std::string& name, double limit, int precision = 2);
    // Prints "<label>: <value> (limit <limit>)"; a value above the limit fails the run.
    void Limit(const std::string& label, std::optional<double> value, double limit, int precision = 2);
    // A failure found by the caller.
    void Fail() { failed_ = true; }

    // Prints PASS or FAIL and returns the exit code: 1 when a limit was exceeded or a benchmark
    // reported an error. A value that was not measured (its benchmark filtered out) fails nothing.
    int Finish() const;

private:
    void PrintRatio(
        const std::string& label, std::optional<double> measured, std::optional<double> baseline,
        std::optional<double> limit, int precision);

    std::map<std::string, double> minimums_;
    std::map<std::string, std::map<std::string, double>> counters_;
    bool failed_ = false;
};

}  // namespace bench
