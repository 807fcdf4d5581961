// SPDX-License-Identifier: BSD-2-Clause
// Helpers of the device, registry, surface and adapter tests: reading a raised error in either of
// the library's two forms, injecting faults and reading the platform call trace, naming the cases
// of a table, and guarding against a deadlock.
#pragma once

#include <D3D9Sim/Machine.h>
#include <Tarsil/Core/Exception.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>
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

namespace devtest {

enum class Form { None, LogicError, Exception, Other };

inline const char* FormName(Form form)
{
    switch (form) {
        case Form::None:
            return "no error";
        case Form::LogicError:
            return "std::logic_error";
        case Form::Exception:
            return "Tarsil::Exception";
        case Form::Other:
            return "another exception";
    }
    return "?";
}

// What a raised error carried.
struct Caught {
    Form form = Form::None;
    std::string message;  // logic_error: what() up to the first line feed; Exception: its description
    std::string what;     // the whole what() text
    std::string function;
    std::string file;
    bool hasLineFeed = false;  // logic_error: what() holds the line feed before the call stack
};

template <class F>
Caught Capture(F&& action)
{
    Caught caught;
    try {
        action();
        return caught;
    } catch (const std::exception& error) {
        caught.what = error.what();
        if (auto* logic = dynamic_cast<const std::logic_error*>(&error)) {
            (void)logic;
            caught.form = Form::LogicError;
            const auto feed = caught.what.find('\n');
            caught.hasLineFeed = feed != std::string::npos;
            caught.message = caught.what.substr(0, feed);
        } else if (auto* exception = dynamic_cast<const Tarsil::Exception*>(&error)) {
            caught.form = Form::Exception;
            if (auto* text = boost::get_error_info<Tarsil::ErrorDescription>(*exception))
                caught.message = *text;
        } else {
            caught.form = Form::Other;
            caught.message = caught.what;
        }
        if (auto* boostError = dynamic_cast<const boost::exception*>(&error)) {
            if (auto* function = boost::get_error_info<boost::throw_function>(*boostError))
                caught.function = *function;
            if (auto* file = boost::get_error_info<boost::throw_file>(*boostError))
                caught.file = *file;
        }
    } catch (...) {
        caught.form = Form::Other;
    }
    return caught;
}

inline void InjectFaults(const std::vector<sim::Fault>& faults)
{
    for (const auto& fault : faults)
        sim::InjectFault(fault);
}

inline std::vector<sim::Call> CallsOf(const std::string& operation)
{
    std::vector<sim::Call> calls;
    for (auto& call : sim::Trace())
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
    for (auto& call : sim::Trace())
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

}  // namespace devtest
