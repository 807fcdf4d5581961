// The process-wide symbolising state of the libbacktrace back end, shared by every thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct backtrace_state;

namespace Tarsil::Core::Details {

// The dynamic loader's counts of modules loaded and unloaded so far: equal counts, no module came
// or went in between.
struct LoaderCounts {
    unsigned long long loads = 0;
    unsigned long long unloads = 0;

    static LoaderCounts Now();
    bool operator==(const LoaderCounts& other) const { return loads == other.loads && unloads == other.unloads; }
};

// One libbacktrace state for the whole process, in its threaded mode: the debug information of
// each module is read once, by the first thread that symbolises, and every thread shares it.
// libbacktrace reads the modules loaded when a state is made and cannot free a state, so a module
// loaded later (dlopen) gets a new state, made when a stack first passes through it; the number of
// states is bounded, and frames that no state describes are left for the caller to name from the
// dynamic symbol table. States are kept for the life of the process.
class SharedSymbols {
public:
    // The newest state, made on first use; null when none can be made.
    static const SharedSymbols* Current();

    // Symbols that describe as many of the frames at `pcs` as can be: `symbols` itself, or a newer
    // state made because a frame lies in a module loaded after `symbols` was made.
    static const SharedSymbols* For(
        const SharedSymbols* symbols, const LoaderCounts& now, const std::uintptr_t* pcs, std::size_t count);

    backtrace_state* State() const { return state_; }

    // libbacktrace's backtrace_pcinfo and backtrace_syminfo on this state, with no error report.
    void PcInfo(std::uintptr_t pc, int (*callback)(void*, std::uintptr_t, const char*, int, const char*), void* data) const;
    void SymInfo(
        std::uintptr_t pc, void (*callback)(void*, std::uintptr_t, const char*, std::uintptr_t, std::uintptr_t),
        void* data) const;

    // Whether this state read the module that holds `pc`, as that module is loaded `now`.
    bool Describes(std::uintptr_t pc, const LoaderCounts& now) const;

    // The path of the module that holds `pc`, as dladdr gives it, for a `pc` that Describes; null
    // otherwise.
    const std::string* ModuleOf(std::uintptr_t pc) const;

    struct Segment {
        std::uintptr_t begin;
        std::uintptr_t end;
        std::string module;  // as dladdr names it
        const void* base;    // as dladdr gives it: a module loaded again elsewhere differs
    };

private:
    SharedSymbols(backtrace_state* state, std::vector<Segment> segments, LoaderCounts counts);

    static const SharedSymbols* Make();
    const Segment* Find(std::uintptr_t pc) const;

    backtrace_state* state_;
    std::vector<Segment> segments_;  // the loaded segments of every module, by address
    LoaderCounts counts_;            // when the state was made
};

}  // namespace Tarsil::Core::Details
