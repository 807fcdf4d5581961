// SPDX-License-Identifier: BSD-2-Clause
#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace bench {

namespace {

// "812 ns", "3.41 us", "12.3 ms": the minimum times beside a ratio.
std::string Duration(double nanoseconds)
{
    // The unit is chosen from the unrounded value, so 999.96 still prints as "1000.0 ns", while
    // 3410 takes the second branch and prints as "3.41 us".
    char text[32];
    if (nanoseconds < 1e3)
        std::snprintf(text, sizeof(text), "%.1f ns", nanoseconds);
    else if (nanoseconds < 1e6)
        std::snprintf(text, sizeof(text), "%.2f us", nanoseconds / 1e3);
    else
        std::snprintf(text, sizeof(text), "%.2f ms", nanoseconds / 1e6);
    return text;
}

}  // namespace

// Colour codes are written only when stdout is a terminal, so output sent to a file or pipe stays
// plain text.
RatioReporter::RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

// Blocks until the selected benchmarks have run. The library calls ReportContext and ReportRuns
// below on this object meanwhile, and they fill the maps that Ratio, PairRatio, Limit and the rest
// read, so those must come after it.
void RatioReporter::RunBenchmarks()
{
    benchmark::RunSpecifiedBenchmarks(this);
}

bool RatioReporter::ReportContext(const Context& context)
{
    // A further run prints no second header. The answer is still true, because false would tell
    // the library not to run the benchmarks.
    if (contextShown_)
        return true;
    contextShown_ = true;
    return ConsoleReporter::ReportContext(context);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // A run ended by SkipWithError fails the whole program and leaves no time or counter
        // behind.
        if (run.error_occurred) {
            failed_ = true;
            continue;
        }
        // Aggregate rows must stay out: a standard deviation is usually far shorter than a
        // repetition and would be taken for the minimum.
        if (run.run_type != Run::RT_Iteration || run.iterations == 0)
            continue;
        const std::string name = run.run_name.str();
        // The adjusted time is per iteration in the run's own unit, and the multipliers are units
        // per second: 250 us becomes 250 * 1e9 / 1e6 = 250000 ns.
        const double time = run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                            benchmark::GetTimeUnitMultiplier(run.time_unit);
        // emplace leaves an existing entry alone and reports false, so later repetitions can only
        // lower the stored time.
        const auto [minimum, first] = minimums_.emplace(name, time);
        if (!first)
            minimum->second = std::min(minimum->second, time);
        auto& counters = counters_[name];
        auto& lowest = counterMinimums_[name];
        // Both extremes are kept. Repetitions giving 3, 5 and 4 store 5 in counters_, so that one
        // bad repetition shows against a limit, and 3 in counterMinimums_, which the paired times
        // need.
        for (const auto& [counter, value] : run.counters) {
            auto [it, inserted] = counters.emplace(counter, value.value);
            if (!inserted)
                it->second = std::max(it->second, value.value);
            auto [low, first] = lowest.emplace(counter, value.value);
            if (!first)
                low->second = std::min(low->second, value.value);
        }
    }
    // The table shows a repeated benchmark's aggregates only; its ratio lines show the minimums.
    std::vector<Run> shown;
    // A benchmark run only once has no aggregates, so its own row is shown instead.
    for (const Run& run : runs) {
        if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1)
            shown.push_back(run);
    }
    ConsoleReporter::ReportRuns(shown);
}

std::optional<double> RatioReporter::Time(const std::string& name) const
{
    // The name must match the run's full name, suffixes such as "/iterations:20" included.
    const auto found = minimums_.find(name);
    if (found == minimums_.end())
        return std::nullopt;
    return found->second;
}

std::optional<double> RatioReporter::Counter(const std::string& name, const std::string& counter) const
{
    // Gives the highest value over the repetitions; CounterMinimum gives the lowest.
    const auto runs = counters_.find(name);
    if (runs == counters_.end())
        return std::nullopt;
    const auto found = runs->second.find(counter);
    if (found == runs->second.end())
        return std::nullopt;
    return found->second;
}

std::optional<double> RatioReporter::CounterMinimum(const std::string& name, const std::string& counter) const
{
    const auto runs = counterMinimums_.find(name);
    if (runs == counterMinimums_.end())
        return std::nullopt;
    const auto found = runs->second.find(counter);
    if (found == runs->second.end())
        return std::nullopt;
    return found->second;
}

void RatioReporter::Ratio(
    const std::string& label, const std::string& measured, const std::string& baseline, std::optional<double> limit,
    int precision)
{
    const auto measuredTime = Time(measured);
    const auto baselineTime = Time(baseline);
    // A missing time does not set failed_, so a run narrowed by a filter can still end in PASS.
    if (!measuredTime || !baselineTime) {
        std::printf("%s: not measured (%s and %s must both run)\n", label.c_str(), measured.c_str(), baseline.c_str());
        return;
    }
    PrintRatio(label, baseline, measuredTime, baselineTime, limit, precision);
}

void RatioReporter::PairRatio(
    const std::string& label, const std::string& name, const std::string& baseline, double limit, int precision)
{
    // Each minimum is taken on its own, so the two may come from different repetitions.
    const auto measuredTime = CounterMinimum(name, "measured_ns");
    const auto baselineTime = CounterMinimum(name, "baseline_ns");
    if (!measuredTime || !baselineTime) {
        std::printf("%s: not measured (%s must run)\n", label.c_str(), name.c_str());
        return;
    }
    PrintRatio(label, baseline, measuredTime, baselineTime, limit, precision);
}

void RatioReporter::PairExcess(
    const std::string& label, const std::string& name, const std::string& baseline, double limitUs)
{
    const auto measured = CounterMinimum(name, "measured_ns");
    const auto baselineTime = CounterMinimum(name, "baseline_ns");
    if (!measured || !baselineTime) {
        std::printf("%s: not measured (%s must run)\n", label.c_str(), name.c_str());
        return;
    }
    // Nanoseconds to microseconds: 512000 against 500000 gives 12.00 us. The excess is negative
    // when the measured path is the faster one.
    const double excess = (*measured - *baselineTime) / 1e3;
    const bool within = excess <= limitUs;
    std::printf(
        "%s over %s: %.2f us (limit %.2f us; %s / %s)%s\n", label.c_str(), baseline.c_str(), excess, limitUs,
        Duration(*measured).c_str(), Duration(*baselineTime).c_str(), within ? "" : " OVER");
    failed_ = failed_ || !within;
}

void RatioReporter::Figure(const std::string& label, const std::string& name)
{
    // Informational only: nothing here changes the verdict.
    const auto time = Time(name);
    if (!time) {
        std::printf("%s: not measured (%s must run)\n", label.c_str(), name.c_str());
        return;
    }
    std::printf("%s: %.2f us per call\n", label.c_str(), *time / 1e3);
}

void RatioReporter::PrintRatio(
    const std::string& label, const std::string& baseline, std::optional<double> measured,
    std::optional<double> baselineTime, std::optional<double> limit, int precision)
{
    // Both optionals are dereferenced unchecked, so callers must have tested them. A zero baseline
    // is reported rather than divided by, and leaves the verdict alone.
    if (*baselineTime <= 0) {
        std::printf("%s over %s: not measured (a baseline of no time)\n", label.c_str(), baseline.c_str());
        return;
    }
    const double ratio = *measured / *baselineTime;
    const std::string times = Duration(*measured) + " / " + Duration(*baselineTime);
    if (limit) {
        // The unrounded ratio is compared: at precision 2 and limit 1.1, 1.104 prints as "1.10"
        // and is still marked OVER.
        const bool within = ratio <= *limit;
        std::printf(
            "%s over %s: %.*f (limit %.2f; %s)%s\n", label.c_str(), baseline.c_str(), precision, ratio, *limit,
            times.c_str(), within ? "" : " OVER");
        // Once set, failed_ stays set, whatever later checks find.
        failed_ = failed_ || !within;
    } else {
        std::printf("%s over %s: %.*f (%s)\n", label.c_str(), baseline.c_str(), precision, ratio, times.c_str());
    }
}

void RatioReporter::Limit(const std::string& label, std::optional<double> value, double limit, int precision)
{
    if (!value) {
        std::printf("%s: not measured\n", label.c_str());
        return;
    }
    // The limit itself passes, so with a limit of 0 a single counted allocation fails.
    const bool within = *value <= limit;
    std::printf("%s: %.*f (limit %.2f)%s\n", label.c_str(), precision, *value, limit, within ? "" : " OVER");
    failed_ = failed_ || !within;
}

int RatioReporter::Finish()
{
    // Belongs after the last run and check: the verdict printed here covers only what has been
    // recorded so far, and the return value serves as the program's exit code.
    benchmark::Shutdown();
    std::printf("%s\n", failed_ ? "FAIL" : "PASS");
    return failed_ ? 1 : 0;
}

}  // namespace bench
