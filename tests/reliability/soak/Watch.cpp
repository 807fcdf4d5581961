// SPDX-License-Identifier: BSD-2-Clause
#include "Watch.h"

#include "Memory.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace soak {

namespace {

// Decides whether a phase of repeated steps keeps memory or live objects. After does nothing until
// the warm-up ends, when Settle records the level of each count; from then on Take samples memory
// once per cycle and compares the counts with those levels. Report sets the lowest bytes in use of
// the last samples against the lowest of the first, and also fails the phase on a recorded drift.
double MiB(long long bytes)
{
    return static_cast<double>(bytes) / (1 << 20);
}

}  // namespace

Watch::Watch(std::string what, const Plan& plan, std::vector<Count> counts)
    : what(std::move(what)), plan(plan), counts(std::move(counts))
{
}

void Watch::After(unsigned step)
{
    // With 600 steps, a warm-up of 200 and a cycle of 3, step 199 settles and samples follow the
    // 201st, 204th and so on to the 600th step: 134 in all.
    if (step + 1 == plan.warmUp)
        Settle();
    else if (step + 1 > plan.warmUp && (step + 1) % plan.cycle == 0)
        Take(step);
}

void Watch::Settle()
{
    levels.clear();
    for (const Count& count : counts)
        levels.push_back(count.read());
    // The samples' storage is taken now, so that sampling itself allocates nothing.
    samples.reserve(plan.steps / plan.cycle + 1);
    settled = true;
}

void Watch::Take(unsigned step)
{
    // A warm-up of 0 never matches in After, so the first sample sets the levels itself.
    if (!settled)
        Settle();
    const Sample sample{step, BytesInUse(), ResidentBytes()};
    samples.push_back(sample);
    // Only the first departure is kept, and a fall counts as much as a rise.
    for (size_t i = 0; i < counts.size() && drift.empty(); ++i) {
        const long now = counts[i].read();
        if (now != levels[i])
            drift = counts[i].name + " " + std::to_string(levels[i]) + " after the warm-up, " + std::to_string(now) +
                    " after step " + std::to_string(step + 1);
    }
}

bool Watch::Report() const
{
    // From 20 samples on, the first and last windows share none.
    if (samples.size() < 2 * window) {
        std::printf(
            "soak: %s: FAIL: %zu samples, too few to judge (%u needed)\n", what.c_str(), samples.size(), 2 * window);
        return false;
    }
    if (plan.printSamples)
        for (const Sample& sample : samples)
            std::printf(
                "soak: %s: after step %u: bytes in use %lld, resident %lld\n", what.c_str(), sample.step + 1,
                sample.inUse, sample.resident);
    // A passing peak does not raise the lowest value, but memory that is kept lifts every later
    // sample.
    const auto lowest = [](auto first, auto last, long long Sample::*field) {
        long long low = (*first).*field;
        for (auto it = first; it != last; ++it)
            low = std::min(low, (*it).*field);
        return low;
    };
    const auto firstEnd = samples.begin() + window;
    const auto lastBegin = samples.end() - window;
    const long long inUseStart = lowest(samples.begin(), firstEnd, &Sample::inUse);
    const long long inUseGrowth = lowest(lastBegin, samples.end(), &Sample::inUse) - inUseStart;
    const long long residentStart = lowest(samples.begin(), firstEnd, &Sample::resident);
    const long long residentGrowth = lowest(lastBegin, samples.end(), &Sample::resident) - residentStart;
    long long residentPeak = 0;
    for (const Sample& sample : samples)
        residentPeak = std::max(residentPeak, sample.resident - residentStart);
    std::string levelsText;
    // Enough samples means that Settle has run, so each count has its level.
    for (size_t i = 0; i < counts.size(); ++i)
        levelsText += (i ? ", " : "") + counts[i].name + " " + std::to_string(levels[i]);
    std::printf(
        "soak: %s: bytes in use %.3f MiB after the warm-up, growth %+lld bytes (lowest of the first and of the last %u "
        "of %zu cycles, limit %lld); resident %.1f MiB, growth %+.3f MiB, peak %+.3f MiB (not judged); live "
        "objects %s at %s\n",
        what.c_str(), MiB(inUseStart), inUseGrowth, window, samples.size(), plan.limit, MiB(residentStart),
        MiB(residentGrowth), MiB(residentPeak), drift.empty() ? "steady" : "NOT steady", levelsText.c_str());
    bool ok = true;
    // Growth equal to the limit fails; a shrinking figure is negative and passes.
    if (inUseGrowth >= plan.limit) {
        std::printf(
            "soak: %s: FAIL: bytes in use grew by %lld bytes over %zu cycles (limit %lld)\n", what.c_str(), inUseGrowth,
            samples.size(), plan.limit);
        ok = false;
    }
    if (!drift.empty()) {
        std::printf("soak: %s: FAIL: live objects left their level: %s\n", what.c_str(), drift.c_str());
        ok = false;
    }
    return ok;
}

}  // namespace soak
