// SPDX-License-Identifier: BSD-2-Clause
#include "ModuleDwarf.h"

#include <backtrace.h>

#include <cstring>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <utility>

namespace Tarsil::Core::Details {

namespace {

// Each state keeps a module's debug information for good (libbacktrace cannot free one): enough
// for a program and its libraries and plug-ins, bounded for a process that keeps loading modules.
constexpr std::size_t maxStates = 16;

void IgnoreError(void*, const char*, int) {}
int IgnoreFrame(void*, std::uintptr_t, const char*, int, const char*)
{
    return 0;
}
void IgnoreSymbol(void*, std::uintptr_t, const char*, std::uintptr_t, std::uintptr_t) {}

struct State {
    std::string path;  // libbacktrace keeps a pointer to it: never changes once the state is made
    std::uintptr_t base = 0;
    // Loaded address less the address the file's debug information and symbols are written for.
    std::uintptr_t bias = 0;
    backtrace_state* state = nullptr;
};

std::mutex statesMutex;  // guards what follows
std::list<State> states;
// The module file last seen at each base, with its state (null when it cannot be read).
std::map<std::uintptr_t, std::pair<std::string, const State*>> byBase;

// The headers of the loaded image and of its file agree where the linker wrote them; the image's
// ImageBase is where it was loaded, the file's where its addresses point.
bool FileMatches(HMODULE module, const std::string& path, std::uintptr_t& imageBase)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* loadedDos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* loaded = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + loadedDos->e_lfanew);
    std::ifstream file(path, std::ios::binary);
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 headers{};
    if (!file.read(reinterpret_cast<char*>(&dos), sizeof(dos)) || dos.e_magic != IMAGE_DOS_SIGNATURE ||
        !file.seekg(dos.e_lfanew) || !file.read(reinterpret_cast<char*>(&headers), sizeof(headers)))
        return false;
    if (headers.Signature != IMAGE_NT_SIGNATURE || headers.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC ||
        std::memcmp(&headers.FileHeader, &loaded->FileHeader, sizeof(headers.FileHeader)) != 0 ||
        headers.OptionalHeader.SizeOfImage != loaded->OptionalHeader.SizeOfImage ||
        headers.OptionalHeader.AddressOfEntryPoint != loaded->OptionalHeader.AddressOfEntryPoint ||
        headers.OptionalHeader.CheckSum != loaded->OptionalHeader.CheckSum)
        return false;
    imageBase = static_cast<std::uintptr_t>(headers.OptionalHeader.ImageBase);
    return true;
}

// The state of `module`, made when first asked for. Null when none can be.
const State* StateOf(HMODULE module, const std::string& path, std::uintptr_t address)
{
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const std::lock_guard<std::mutex> lock(statesMutex);
    // A module that cannot be read is not tried again; another file loaded where one was is.
    const auto found = byBase.find(base);
    if (found != byBase.end() && found->second.first == path)
        return found->second.second;
    byBase.erase(base);
    std::uintptr_t imageBase = 0;
    if (states.size() == maxStates || !FileMatches(module, path, imageBase)) {
        byBase.emplace(base, std::make_pair(path, nullptr));
        return nullptr;
    }
    State& made = states.emplace_back();
    made.path = path;
    made.base = base;
    made.bias = base - imageBase;
    made.state = backtrace_create_state(made.path.c_str(), 1, IgnoreError, nullptr);
    if (made.state == nullptr) {
        states.pop_back();
        byBase.emplace(base, std::make_pair(path, nullptr));
        return nullptr;
    }
    // Read the file's tables now, once, rather than in whichever threads look up first: in
    // threaded mode libbacktrace lets concurrent first look-ups each read them.
    backtrace_pcinfo(made.state, address - made.bias, IgnoreFrame, IgnoreError, nullptr);
    backtrace_syminfo(made.state, address - made.bias, IgnoreSymbol, IgnoreError, nullptr);
    byBase.emplace(base, std::make_pair(path, &made));
    return &made;
}

// Callbacks run inside libbacktrace, which is C: nothing may be thrown through it.
int KeepPlace(void* data, std::uintptr_t, const char* file, int line, const char* function)
{
    try {
        if (function != nullptr || file != nullptr)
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

}  // namespace

std::vector<Place> ModulePlaces(HMODULE module, const std::string& path, std::uintptr_t address)
{
    std::vector<Place> places;
    const State* state = StateOf(module, path, address);
    if (state == nullptr)
        return places;
    // The return address points past the call: look up the byte before it.
    const std::uintptr_t pc = address - 1 - state->bias;
    backtrace_pcinfo(state->state, pc, KeepPlace, IgnoreError, &places);
    // The function that holds the code is named by its symbol unless the debug information gave
    // its mangled name: it may give a member function's bare name only.
    if (places.empty() || places.back().function.compare(0, 2, "_Z") != 0) {
        std::string symbol;
        backtrace_syminfo(state->state, pc, KeepSymbol, IgnoreError, &symbol);
        if (!symbol.empty()) {
            if (places.empty())
                places.emplace_back();
            places.back().function = std::move(symbol);
        }
    }
    if (!places.empty() && places.back().function.empty())
        places.clear();
    return places;
}

}  // namespace Tarsil::Core::Details
