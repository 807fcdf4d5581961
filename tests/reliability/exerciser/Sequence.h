// SPDX-License-Identifier: BSD-2-Clause
// One sequence of the randomized exerciser: 1 to 8 threads drive the library's whole interface
// with steps drawn from one seed, over shared devices, frames and their clones, with platform
// faults injected and devices lost at a low rate; invariants are checked after every step and at
// the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace exerciser {

struct SequenceResult {
    unsigned threads = 0;
    uint64_t steps = 0;
    uint64_t errors = 0;           // errors the library raised, all of its documented forms
    uint64_t faults = 0;           // platform faults injected
    uint64_t losses = 0;           // device losses (every device of an adapter, as a driver reset)
    uint64_t transfers = 0;        // transfers of the bridge tried
    uint64_t transfersFailed = 0;  // of them, those that raised
    std::vector<std::string> violations;
};

// The platform operations that faults are drawn from: those the library calls, as the trace of
// one quiet sequence names them.
// Answers how many there are.
size_t LearnOperations();

// Runs the sequence of `seed` on a fresh machine. Returns when every thread has ended and
// everything has been released.
SequenceResult RunSequence(uint64_t seed);

}  // namespace exerciser
