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

    // Runs the benchmarks registered now that the flags select, reporting through this reporter.
    // May be called again after registering others; what this reporter keeps adds up.
    void RunBenchmarks();

    // The machine's description, once however often RunBenchmarks is called.
    bool ReportContext(const Context& context) override;
    void ReportRuns(const std::vector<Run>& runs) override;

    // Nanoseconds per iteration in the fastest repetition (real time, or the time a benchmark set
    // by hand with UseManualTime). Empty when the benchmark did not run.
    std::optional<double> Time(const std::string& name) const;
    // The highest value the counter took over the repetitions of the benchmark, so that a limit
    // holds for every repetition; empty when it did not run.
    std::optional<double> Counter(const std::string& name, const std::string& counter) const;

    // The lowest value the counter took over the repetitions of the benchmark; empty when it
    // did not run. For the minimums of bench::TimePairs, of which the lowest is the one that
    // was disturbed least.
    std::optional<double> CounterMinimum(const std::string& name, const std::string& counter) const;

    // Prints "<label> over <baseline>: <Time(measured) / Time(baseline)> (limit <limit>;
    // <measured> / <baseline>)" and fails the run above the limit. With no limit the ratio is
    // only printed.
    void Ratio(
        const std::string& label, const std::string& measured, const std::string& baseline,
        std::optional<double> limit = std::nullopt, int precision = 2);
    // The same for a benchmark that timed a path and its baseline in pairs (bench::TimePairs):
    // the ratio of the lowest of its counters "measured_ns" and "baseline_ns" over its
    // repetitions. `baseline` names what the baseline does.
    void PairRatio(
        const std::string& label, const std::string& name, const std::string& baseline, double limit,
        int precision = 2);
    // For a paired benchmark, prints "<label> over <baseline>: <measured - baseline> us
    // (limit <limit> us; <measured> / <baseline>)" and fails the run above the limit.
    void PairExcess(const std::string& label, const std::string& name, const std::string& baseline, double limitUs);
    // Prints "<label>: <Time(name)> us per call".
    void Figure(const std::string& label, const std::string& name);
    // Prints "<label>: <value> (limit <limit>)"; a value above the limit fails the run.
    void Limit(const std::string& label, std::optional<double> value, double limit, int precision = 2);
    // A failure found by the caller.
    void Fail() { failed_ = true; }

    // Shuts the benchmark library down, prints PASS or FAIL and returns the exit code: 1 when a
    // limit was exceeded or a benchmark reported an error. A value that was not measured (its
    // benchmark filtered out) fails nothing.
    int Finish();

private:
    void PrintRatio(
        const std::string& label, const std::string& baseline, std::optional<double> measured,
        std::optional<double> baselineTime, std::optional<double> limit, int precision);

    std::map<std::string, double> minimums_;
    std::map<std::string, std::map<std::string, double>> counters_;
    std::map<std::string, std::map<std::string, double>> counterMinimums_;
    bool contextShown_ = false;
    bool failed_ = false;
};

}  // namespace bench
