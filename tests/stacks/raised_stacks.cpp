// SPDX-License-Identifier: BSD-2-Clause
// The call stack that a raised error of the library carries names the raising function with its
// file relative to the source tree, for the first error of a fresh process and for threads that
// raise at once, through the device of adapter 0.
//   raised_stacks first     the first raised error: its time in milliseconds, and its stack
//   raised_stacks threads   8 threads raise at the same moment, each checks its own stack
//   raised_stacks exports   the error is raised through a DLL known by its one export only: its
//                           frames read as offsets in it, never as the export, and the frames
//                           around them name their functions; prints the stack ("stack| " lines)
//                           and which dbghelp.dll answers
// Exits with 0 when every stack checked names the raising function, 1 otherwise.
#include "StackChecks.h"

#include <D3D9Core/DeviceHolderD3D9.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The processor time the calling thread has used, in milliseconds.
double ThreadProcessorMs()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return -1;
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) / 10000.0;
}

// The wall time and the thread's processor time of the first raised error. The processor time is
// what the symbolising costs, whatever else the machine runs; the wall time is printed beside it.
int First(Tarsil::Proc::DeviceD3D9& device)
{
    const double processorStart = ThreadProcessorMs();
    const auto start = std::chrono::steady_clock::now();
    const std::string text = RaisedText(device);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double processorMs = ThreadProcessorMs() - processorStart;
    std::printf("first raised error: %.1f ms\n", ms);
    std::printf("first raised error, processor: %.1f ms\n", processorMs);
    std::string line;
    if (!NamesTheRaiser(text, line)) {
        std::printf("FAIL: %s\n", line.c_str());
        return 1;
    }
    std::printf("raiser: %s\n", line.c_str());
    return 0;
}

int Threads(Tarsil::Proc::DeviceD3D9& device)
{
    constexpr int count = 8;
    std::mutex mutex;
    std::condition_variable changed;
    int ready = 0;
    bool go = false;
    std::vector<std::string> texts(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                changed.notify_all();
                // Released together once every thread stands here; bounded in case one never starts.
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return go; });
            }
            texts[i] = RaisedText(device);
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        const bool all = changed.wait_for(lock, std::chrono::seconds(10), [&] { return ready == count; });
        go = true;
        changed.notify_all();
        if (!all)
            std::printf("FAIL: only %d of %d threads started within 10 s\n", ready, count);
    }
    for (auto& thread : threads)
        thread.join();
    int named = 0;
    for (int i = 0; i < count; ++i) {
        std::string line;
        if (NamesTheRaiser(texts[i], line))
            ++named;
        else
            std::printf("FAIL: thread %d: %s\n", i, line.c_str());
    }
    std::printf("threads: %d of %d stacks name the raiser\n", named, count);
    return named == count && ready == count ? 0 : 1;
}

int Exports(Tarsil::Proc::DeviceD3D9& device)
{
    const HMODULE dbghelp = GetModuleHandleA("dbghelp.dll");
    std::printf(
        "dbghelp: %s\n",
        dbghelp != nullptr && GetProcAddress(dbghelp, "DbgHelpStandIn") != nullptr ? "stand-in" : "system");
    const std::vector<std::string> failures = ThroughExportsFailures(device, true);
    for (const std::string& failure : failures)
        std::printf("FAIL: %s\n", failure.c_str());
    std::printf("exports: %s\n", failures.empty() ? "PASS" : "FAIL");
    return failures.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "first" && mode != "threads" && mode != "exports") {
        std::fprintf(stderr, "usage: raised_stacks first|threads|exports\n");
        return 2;
    }
    // Opened before anything raises: the device's modules are loaded when the first error is
    // symbolised, as in a program that fails once it runs.
    const auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    if (!device) {
        std::printf("FAIL: no device on adapter 0\n");
        return 1;
    }
    if (mode == "first")
        return First(*device);
    return mode == "threads" ? Threads(*device) : Exports(*device);
}
