// SPDX-License-Identifier: BSD-2-Clause
// GetCallStack on Linux: frames captured and symbolised by libbacktrace (as GCC ships it) from the
// debug information of each module, through one state that every thread shares.
#include "SharedSymbols.h"

#include <Tarsil/Core/Exception.h>

#include <backtrace.h>
#include <boost/config.hpp>

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace Tarsil {

namespace {

using Core::Details::SharedSymbols;

// Deep enough for any real call chain; bounds the cost of symbolising a runaway recursion.
constexpr std::size_t maxFrames = 128;

void IgnoreError(void*, const char*, int) {}

std::string Demangled(const char* name)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// One function at one place: a frame, or a call inlined into it. The name as the module has it.
struct Place {
    std::string function;
    std::string file;
    int line = 0;
};

// Callbacks run inside libbacktrace, which is C: nothing may be thrown through it.
int KeepPlace(void* data, std::uintptr_t, const char* file, int line, const char* function)
{
    try {
        static_cast<std::vector<Place>*>(data)->push_back(
            {function != nullptr ? function : "", file != nullptr ? file : "", line});
        return 0;
    } catch (...) {
        return 1;
    }
}

void KeepSymbol(void* data, std::uintptr_t, const char* name, std::uintptr_t, std::uintptr_t)
{
    try {
        if (name != nullptr)
            *static_cast<std::string*>(data) = name;
    } catch (...) {
    }
}

class Frames {
public:
    // Captures the stack above the caller of Capture, less `skip` more frames.
    BOOST_NOINLINE bool Capture(backtrace_state* state, int skip)
    {
        return backtrace_simple(state, skip + 1, Keep, IgnoreError, this) >= 0 && count_ != 0;
    }

    const std::uintptr_t* Pcs() const { return pcs_; }
    std::size_t Count() const { return count_; }

    std::string Text(const SharedSymbols& symbols) const
    {
        std::ostringstream out;
        std::size_t index = 0;
        for (std::size_t i = 0; i < count_ && index < maxFrames; ++i) {
            const std::uintptr_t pc = pcs_[i];
            std::vector<Place> places;
            const std::string* module = symbols.ModuleOf(pc);
            const bool described = module != nullptr;
            if (described)
                symbols.PcInfo(pc, KeepPlace, &places);
            if (places.empty())
                places.emplace_back();
            // The innermost inlined call first, the function that holds the code last. That one is
            // named by its symbol unless the debug information gave its mangled name: it may give
            // a member function's bare name only.
            std::string& holder = places.back().function;
            if (holder.compare(0, 2, "_Z") != 0) {
                std::string symbol = SymbolName(symbols, described, pc);
                if (!symbol.empty())
                    holder = std::move(symbol);
            }
            for (std::size_t p = 0; p < places.size() && index < maxFrames; ++p, ++index) {
                const Place& place = places[p];
                out << (index < 10 ? " " : "") << index << "# ";
                Write(out, place, pc, module);
                out << '\n';
            }
        }
        return out.str();
    }

private:
    static int Keep(void* data, std::uintptr_t pc)
    {
        auto& frames = *static_cast<Frames*>(data);
        if (pc == 0 || pc == UINTPTR_MAX)
            return 0;
        frames.pcs_[frames.count_++] = pc;
        return frames.count_ == maxFrames ? 1 : 0;
    }

    // From the module's symbol table (or its dynamic symbols where it has none) as the state read
    // it, else as the dynamic loader knows them; empty for code that no symbol covers.
    static std::string SymbolName(const SharedSymbols& symbols, bool described, std::uintptr_t pc)
    {
        std::string name;
        if (described) {
            symbols.SymInfo(pc, KeepSymbol, &name);
            return name;
        }
        Dl_info module{};
        if (dladdr(reinterpret_cast<const void*>(pc), &module) != 0 && module.dli_sname != nullptr)
            name = module.dli_sname;
        return name;
    }

    // `module` is the path of the module holding `pc` where the caller knows it (dladdr's search
    // of the symbols is slow).
    static void Write(std::ostream& out, const Place& place, std::uintptr_t pc, const std::string* module)
    {
        if (!place.function.empty()) {
            out << Demangled(place.function.c_str());
        } else {
            char address[32];
            std::snprintf(address, sizeof(address), "0x%016llX", static_cast<unsigned long long>(pc));
            out << address;
        }
        if (!place.file.empty() && place.line > 0) {
            out << " at " << place.file << ':' << place.line;
            return;
        }
        if (module != nullptr) {
            if (!module->empty())
                out << " in " << *module;
            return;
        }
        Dl_info found{};
        if (dladdr(reinterpret_cast<const void*>(pc), &found) != 0 && found.dli_fname != nullptr &&
            found.dli_fname[0] != '\0')
            out << " in " << found.dli_fname;
    }

    // Return addresses, moved back into their call instructions by libbacktrace.
    std::uintptr_t pcs_[maxFrames];
    std::size_t count_ = 0;
};

}  // namespace

// Not inlined, and the capture is not their last call, so that each is exactly one frame.
BOOST_NOINLINE std::string GetCallStack()
{
    try {
        std::shared_ptr<const SharedSymbols> symbols = SharedSymbols::Current();
        Frames frames;
        if (!symbols || !frames.Capture(symbols->State(), 1))
            return std::string();
        return frames.Text(*SharedSymbols::For(std::move(symbols), frames.Pcs(), frames.Count()));
    } catch (...) {
        return std::string();
    }
}

BOOST_NOINLINE std::string GetCallStack(unsigned skip)
{
    try {
        std::shared_ptr<const SharedSymbols> symbols = SharedSymbols::Current();
        Frames frames;
        if (!symbols || !frames.Capture(symbols->State(), 1 + static_cast<int>(std::min(skip, 1024u))))
            return std::string();
        return frames.Text(*SharedSymbols::For(std::move(symbols), frames.Pcs(), frames.Count()));
    } catch (...) {
        return std::string();
    }
}

}  // namespace Tarsil
