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
#include <D3D9Core/DeviceHolderD3D9.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The one export of stacks_exports.dll: calls `callback` with `data` through a function of its own.
extern "C" __declspec(dllimport) int StacksForward(int (*callback)(void*), void* data);

namespace {

// The innermost frame: the raising function (its name qualified or not, with its parameters or
// not, as the debug information has it) with its file as the source tree names it.
constexpr const char* raiserFrame = " 0# ";
constexpr const char* raiser = "CreateSurfaces";
constexpr const char* raiserFile = " at Proc/D3D9Core/DeviceD3D9.cpp:";

// Whether a frame's line names `function` (bare or qualified, with or without its parameters)
// at `file`.
bool Names(const std::string& line, const std::string& function, const std::string& file)
{
    const std::size_t begin = line.find("# ");
    const std::size_t at = line.find(file);
    if (begin == std::string::npos || at == std::string::npos || at < begin)
        return false;
    std::string name = line.substr(begin + 2, at - begin - 2);
    // Without the compiler's clone suffixes (" [clone .constprop.0]") and the parameter list.
    for (std::size_t clone; (clone = name.rfind(" [clone ")) != std::string::npos && name.back() == ']';)
        name.resize(clone);
    if (!name.empty() && name.back() == ')') {
        int depth = 0;
        std::size_t open = name.size();
        while (open-- > 0) {
            depth += name[open] == ')' ? 1 : name[open] == '(' ? -1 : 0;
            if (depth == 0)
                break;
        }
        name.resize(open == std::string::npos ? 0 : open);
    }
    return name == function ||
           (name.size() > function.size() + 2 && name.compare(name.size() - function.size() - 2, 2, "::") == 0 &&
            name.compare(name.size() - function.size(), function.size(), function) == 0);
}

// A request for no surfaces: the device raises before it asks the platform for anything.
std::string RaisedText(Tarsil::Proc::DeviceD3D9& device)
{
    try {
        device.CreateSurfaces(64, 48, true, D3DFMT_X8R8G8B8, 0);
    } catch (const std::logic_error& error) {
        return error.what();
    }
    return std::string();
}

// The stack's line for the raising function, or why there is none.
bool NamesTheRaiser(const std::string& text, std::string& line)
{
    const std::size_t begin = text.find(raiserFrame);
    if (begin != std::string::npos) {
        line = text.substr(begin, text.find('\n', begin) - begin);
        if (Names(line, raiser, raiserFile))
            return true;
    }
    line = "the innermost frame is not " + std::string(raiser) + raiserFile + "..., in:\n" + text;
    return false;
}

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

// The error raised from the callback that the stripped DLL's StacksForward calls.
struct Raise {
    Tarsil::Proc::DeviceD3D9* device;
    std::string text;
};

__attribute__((noinline)) int RaiseFromCallback(void* data)
{
    auto& raise = *static_cast<Raise*>(data);
    raise.text = RaisedText(*raise.device);
    return 0;
}

__attribute__((noinline)) int ThroughExports(Raise& raise)
{
    return StacksForward(RaiseFromCallback, &raise) + 1;
}

int Exports(Tarsil::Proc::DeviceD3D9& device)
{
    const HMODULE dbghelp = GetModuleHandleA("dbghelp.dll");
    std::printf(
        "dbghelp: %s\n",
        dbghelp != nullptr && GetProcAddress(dbghelp, "DbgHelpStandIn") != nullptr ? "stand-in" : "system");
    Raise raise{&device, std::string()};
    // The result is used, so that the calls stay calls.
    const int result = ThroughExports(raise);
    std::vector<std::string> lines;
    std::istringstream in(raise.text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        std::printf("stack| %s\n", line.c_str());
    }
    int failures = 0;
    const auto fail = [&failures](const std::string& why) {
        std::printf("FAIL: %s\n", why.c_str());
        ++failures;
    };
    if (result != 3)
        fail("StacksForward's callback did not run as called");
    std::string raiserLine;
    if (!NamesTheRaiser(raise.text, raiserLine))
        fail(raiserLine);
    // The DLL's frames: Forward and the export that called it.
    constexpr const char* file = " at tests/stacks/raised_stacks.cpp:";
    std::size_t firstInDll = lines.size(), lastInDll = 0, inDll = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("StacksForward") != std::string::npos)
            fail("frame " + std::to_string(i) + " names the export: " + lines[i]);
        if (lines[i].find("stacks_exports.dll") == std::string::npos)
            continue;
        ++inDll;
        firstInDll = std::min(firstInDll, i);
        lastInDll = i;
        if (lines[i].find("# stacks_exports.dll+0x") == std::string::npos)
            fail("frame " + std::to_string(i) + " is not an offset in the DLL: " + lines[i]);
    }
    if (inDll != 2 || lastInDll != firstInDll + 1) {
        fail("not two adjacent frames in stacks_exports.dll");
    } else {
        if (firstInDll == 0 || !Names(lines[firstInDll - 1], "RaiseFromCallback", file))
            fail("the frame above the DLL's is not RaiseFromCallback" + std::string(file) + "...");
        if (lastInDll + 1 == lines.size() || !Names(lines[lastInDll + 1], "ThroughExports", file))
            fail("the frame below the DLL's is not ThroughExports" + std::string(file) + "...");
    }
    std::printf("exports: %s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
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
