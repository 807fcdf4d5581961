// SPDX-License-Identifier: BSD-2-Clause
// What the call-stack programs check in a raised error's stack, and the raise through the
// stripped stacks_exports.dll whose frames only DbgHelp is asked about.
#pragma once

#include <D3D9Core/DeviceD3D9.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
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

// Raises through stacks_exports.dll and checks the stack: the raiser first; the DLL's two frames
// (Forward and the export that called it) as offsets in it, never as the export; the frames
// around them named with this file. Prints the stack as "stack| " lines when `print` is set.
// Returns what is wrong, nothing when all is right.
std::vector<std::string> ThroughExportsFailures(Tarsil::Proc::DeviceD3D9& device, bool print)
{
    Raise raise{&device, std::string()};
    // The result is used, so that the calls stay calls.
    const int result = ThroughExports(raise);
    std::vector<std::string> lines;
    std::istringstream in(raise.text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        if (print)
            std::printf("stack| %s\n", line.c_str());
    }
    std::vector<std::string> failures;
    if (result != 3)
        failures.push_back("StacksForward's callback did not run as called");
    std::string raiserLine;
    if (!NamesTheRaiser(raise.text, raiserLine))
        failures.push_back(raiserLine);
    constexpr const char* file = " at tests/stacks/StackChecks.h:";
    std::size_t firstInDll = lines.size(), lastInDll = 0, inDll = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("StacksForward") != std::string::npos)
            failures.push_back("frame " + std::to_string(i) + " names the export: " + lines[i]);
        if (lines[i].find("stacks_exports.dll") == std::string::npos)
            continue;
        ++inDll;
        firstInDll = std::min(firstInDll, i);
        lastInDll = i;
        if (lines[i].find("# stacks_exports.dll+0x") == std::string::npos)
            failures.push_back("frame " + std::to_string(i) + " is not an offset in the DLL: " + lines[i]);
    }
    if (inDll != 2 || lastInDll != firstInDll + 1) {
        failures.push_back("not two adjacent frames in stacks_exports.dll, in:\n" + raise.text);
    } else {
        if (firstInDll == 0 || !Names(lines[firstInDll - 1], "RaiseFromCallback", file))
            failures.push_back("the frame above the DLL's is not RaiseFromCallback" + std::string(file) + "...");
        if (lastInDll + 1 == lines.size() || !Names(lines[lastInDll + 1], "ThroughExports", file))
            failures.push_back("the frame below the DLL's is not ThroughExports" + std::string(file) + "...");
    }
    return failures;
}

}  // namespace
