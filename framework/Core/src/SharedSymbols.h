// SPDX-License-Identifier: BSD-2-Clause
// The process-wide symbolising state of the libbacktrace back end, shared by every thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct backtrace_state;

namespace Tarsil::Core::Details {

// One libbacktrace state for the whole process, in its threaded mode: the debug information of
// each module is read once, by the first thread that symbolises, and every thread shares it.
// libbacktrace reads the modules loaded when a state is made and cannot free a state, so a module
// loaded later (dlopen) gets a new state, made when a stack first passes through it; the number of
// states is bounded, and frames that no state describes are left for the caller to name from the
// dynamic loader's symbols. States are kept for the life of the process.
class SharedSymbols {
public:
    struct Segment {
        std::uintptr_t begin;
        std::uintptr_t end;
        const std::string* module;  // the module's path, as a module list entry holds it
    };
    struct Module {
        std::string path;
        std::uintptr_t bias;  // where it is loaded: a module loaded again elsewhere differs
    };

    // The symbols as they stand, made on first use; null when no state can be made.
    static std::shared_ptr<const SharedSymbols> Current();

    // Symbols that describe as many of the frames at `pcs` as can be, for the modules loaded now:
    // `symbols` itself while no module came or went since it was taken, else a fresh view of the
    // same state, or a new state when a frame lies in a module loaded since the state was made.
    static std::shared_ptr<const SharedSymbols> For(
        std::shared_ptr<const SharedSymbols> symbols, const std::uintptr_t* pcs, std::size_t count);

    // The state, for capturing stacks.
    backtrace_state* State() const { return state_; }

    // The path of the module that holds `pc` when this state read that module as it is loaded
    // now (empty for the main program); null otherwise.
    const std::string* ModuleOf(std::uintptr_t pc) const;

    // libbacktrace's backtrace_pcinfo and backtrace_syminfo on this state, with no error report.
    void PcInfo(
        std::uintptr_t pc, int (*callback)(void*, std::uintptr_t, const char*, int, const char*), void* data) const;
    void SymInfo(
        std::uintptr_t pc, void (*callback)(void*, std::uintptr_t, const char*, std::uintptr_t, std::uintptr_t),
        void* data) const;

    SharedSymbols(
        backtrace_state* state, std::shared_ptr<const std::vector<Module>> modules, std::vector<Segment> segments,
        unsigned long long loaderCount);

private:
    backtrace_state* state_;
    std::shared_ptr<const std::vector<Module>> modules_;  // what the state read
    std::vector<Segment> segments_;   // the loaded segments of those modules still loaded as then, by address
    unsigned long long loaderCount_;  // the dynamic loader's loads and unloads when this view was taken
};

}  // namespace Tarsil::Core::Details
