// SPDX-License-Identifier: BSD-2-Clause
// Judges what one phase of the soak keeps. A phase repeats a cycle of steps (one frame size after
// another); after its warm-up the watch samples once per cycle, after the cycle's last step, so
// that every sample sees the same state of the cycle. It judges bytes in use: the lowest of the
// last samples against the lowest of the first ones must grow less than its limit (below one
// frame of the phase's smallest size). Live-object counts must stay at their level after the
// warm-up. Resident memory is printed, not judged: it steps when an allocator maps an arena's
// heap for a large block and unmaps it later, which is no leak.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace soak {

class Watch {
public:
    // A live-object count, read after the warm-up and at every sample.
    struct Count {
        std::string name;
        std::function<long()> read;
    };

    struct Plan {
        unsigned steps;     // steps of the whole phase
        unsigned warmUp;    // steps before the first sample
        unsigned cycle;     // steps in one cycle of sizes
        long long limit;    // allowed growth of bytes in use
        bool printSamples;  // one line per sample in the report
    };

    Watch(std::string what, const Plan& plan, std::vector<Count> counts);

    // Called after step i (counted from 0) with everything of that step released.
    void After(unsigned step);

    // Prints the phase's figures, and each failure on a line of its own. Returns true when the
    // phase passed.
    bool Report() const;

    // How many samples the lowest values are taken over, at the start and at the end.
    static constexpr unsigned window = 10;

private:
    struct Sample {
        unsigned step;
        long long inUse;
        long long resident;
    };

    void Settle();
    void Take(unsigned step);

    std::string what;
    Plan plan;
    std::vector<Count> counts;
    bool settled = false;
    std::vector<long> levels;
    std::vector<Sample> samples;
    std::string drift;  // the first count that left its level, with where
};

}  // namespace soak
