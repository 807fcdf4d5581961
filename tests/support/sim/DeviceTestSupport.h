// SPDX-License-Identifier: BSD-2-Clause
// Helpers of the device, registry, surface and adapter tests: injecting faults and reading the
// platform call trace, naming the cases of a table, and guarding against a deadlock; with them the
// reading of a raised error (errors/ErrorCapture.h).
#pragma once

#include <errors/ErrorCapture.h>

#include <D3D9Sim/Machine.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport::sim {

inline void InjectFaults(const std::vector<::sim::Fault>& faults)
{
    for (const auto& fault : faults)
        ::sim::InjectFault(fault);
}

inline std::vector<::sim::Call> CallsOf(const std::string& operation)
{
    std::vector<::sim::Call> calls;
    for (auto& call : ::sim::Trace())
        if (call.operation == operation)
            calls.push_back(call);
    return calls;
}

inline size_t CountCalls(const std::string& operation)
{
    return CallsOf(operation).size();
}

// The operations of the trace that start with `prefix`, in order.
inline std::vector<std::string> OperationsWithPrefix(const std::string& prefix)
{
    std::vector<std::string> operations;
    for (auto& call : ::sim::Trace())
        if (call.operation.compare(0, prefix.size(), prefix) == 0)
            operations.push_back(call.operation);
    return operations;
}

// Names each instance of a parameterised test after the `name` of its case.
struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

// Runs `action` on another thread; a run that does not end in time is a deadlock, which ends the
// whole test program at once rather than hanging it.
inline void RunWithin(std::chrono::seconds limit, std::function<void()> action)
{
    std::packaged_task<void()> task(std::move(action));
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(
            stderr, "deadlock: the call did not return within %lld s\n", static_cast<long long>(limit.count()));
        std::_Exit(3);
    }
    runner.join();
    done.get();
}

}  // namespace testsupport::sim
