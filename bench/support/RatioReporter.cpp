#include "RatioReporter.h"

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace bench {

RatioReporter::RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

void RatioReporter::RunBenchmarks()
{
    benchmark::RunSpecifiedBenchmarks(this);
    benchmark::Shutdown();
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        if (run.error_occurred) {
            failed_ = true;
            continue;
        }
        const std::string name = run.run_name.str();
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median")
                times_[name].median = run.GetAdjustedRealTime();
        } else if (run.iterations != 0) {
            Times& times = times_[name];
            times.sum += run.GetAdjustedRealTime();
            ++times.runs;
            auto& counters = counters_[name];
            for (const auto& [counter, value] : run.counters) {
                auto [it, inserted] = counters.emplace(counter, value.value);
                if (!inserted)
                    it->second = std::max(it->second, value.value);
            }
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> RatioReporter::Time(const std::string& name) const
{
    const auto found = times_.find(name);
    if (found == times_.end())
        return std::nullopt;
    if (found->second.median)
        return found->second.median;
    if (found->second.runs == 0)
        return std::nullopt;
    return found->second.sum / found->second.runs;
}

std::optional<double> RatioReporter::Counter(const std::string& name, const std::string& counter) const
{
    const auto runs = counters_.find(name);
    if (runs == counters_.end())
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
    if (!measuredTime || !baselineTime || *baselineTime <= 0) {
        std::printf("%s: not measured (%s and %s must both run)\n", label.c_str(), measured.c_str(), baseline.c_str());
        return;
    }
    const double ratio = *measuredTime / *baselineTime;
    if (limit)
        Limit(label, ratio, *limit, precision);
    else
        std::printf("%s: %.*f\n", label.c_str(), precision, ratio);
}

void RatioReporter::Limit(const std::string& label, std::optional<double> value, double limit, int precision)
{
    if (!value) {
        std::printf("%s: not measured\n", label.c_str());
        return;
    }
    const bool within = *value <= limit;
    std::printf("%s: %.*f (limit %.2f)%s\n", label.c_str(), precision, *value, limit, within ? "" : " OVER");
    failed_ = failed_ || !within;
}

int RatioReporter::Finish() const
{
    std::printf("%s\n", failed_ ? "FAIL" : "PASS");
    return failed_ ? 1 : 0;
}

}  // namespace bench
