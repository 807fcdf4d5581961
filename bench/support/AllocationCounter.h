// SPDX-License-Identifier: BSD-2-Clause
#pragma once

namespace bench {

// Counts the heap allocations made through the global operator new, on any thread, while at least
// one AllocationCount is alive. Linking bench_support replaces the global allocation operators.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    // Allocations made since this object was created.
    unsigned long long Made() const;

private:
    unsigned long long start_;
};

}  // namespace bench
