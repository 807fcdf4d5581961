// SPDX-License-Identifier: BSD-2-Clause
#include "SharedSymbols.h"

#include <backtrace.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <link.h>

namespace Tarsil::Core::Details {

namespace {

// Each state holds the debug information of every module (tens of MiB for a large program) for
// good: a few states cover plug-ins loaded after the first stack without letting a program that
// keeps loading modules grow without bound.
constexpr int maxStates = 4;

std::mutex symbolsMutex;  // guards what follows
std::shared_ptr<const SharedSymbols> current;
int statesMade = 0;

// libbacktrace reports a module without debug information as an error; that module's frames are
// named from its symbol table instead, so nothing is worth reporting.
void IgnoreError(void*, const char*, int) {}
int IgnoreFrame(void*, std::uintptr_t, const char*, int, const char*)
{
    return 0;
}
void IgnoreSymbol(void*, std::uintptr_t, const char*, std::uintptr_t, std::uintptr_t) {}

// ThreadSanitizer cannot see the atomic operations inside libbacktrace, which is built without it,
// and so reports as races the memory that libbacktrace hands from one thread to another. Under it,
// look-ups are serialised by a mutex that it sees; elsewhere they run at once, as libbacktrace's
// threaded mode allows.
#if defined(__SANITIZE_THREAD__)
#define TARSIL_SERIAL_LOOKUPS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TARSIL_SERIAL_LOOKUPS 1
#endif
#endif

#if defined(TARSIL_SERIAL_LOOKUPS)
std::mutex lookupMutex;
std::unique_lock<std::mutex> LookupLock()
{
    return std::unique_lock<std::mutex>(lookupMutex);
}
#else
struct NoLock {};
NoLock LookupLock()
{
    return {};
}
#endif

// The dynamic loader's count of modules loaded plus modules unloaded: unchanged, no module came or
// went in between.
int ReadCount(dl_phdr_info* info, std::size_t, void* data)
{
    *static_cast<unsigned long long*>(data) = info->dlpi_adds + info->dlpi_subs;
    return 1;  // the same in every entry
}

unsigned long long LoaderCount()
{
    unsigned long long count = 0;
    dl_iterate_phdr(ReadCount, &count);
    return count;
}

struct Loaded {
    std::vector<SharedSymbols::Module> modules;
    std::vector<std::vector<std::pair<std::uintptr_t, std::uintptr_t>>> segments;  // per module
    unsigned long long count = 0;
};

int ReadModule(dl_phdr_info* info, std::size_t, void* data)
{
    auto& loaded = *static_cast<Loaded*>(data);
    loaded.count = info->dlpi_adds + info->dlpi_subs;
    // The main program has no name here; dladdr names it as it was started.
    const char* path = info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' ? info->dlpi_name : nullptr;
    loaded.modules.push_back(
        {path != nullptr ? path : (loaded.modules.empty() ? program_invocation_name : ""), info->dlpi_addr});
    auto& segments = loaded.segments.emplace_back();
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && header.p_memsz != 0)
            segments.emplace_back(info->dlpi_addr + header.p_vaddr, info->dlpi_addr + header.p_vaddr + header.p_memsz);
    }
    return 0;
}

Loaded LoadedNow()
{
    Loaded loaded;
    dl_iterate_phdr(ReadModule, &loaded);
    return loaded;
}

void SortByAddress(std::vector<SharedSymbols::Segment>& segments)
{
    std::sort(segments.begin(), segments.end(), [](const auto& a, const auto& b) { return a.begin < b.begin; });
}

// A state that reads every module loaded now. Called with symbolsMutex held.
std::shared_ptr<const SharedSymbols> Make(Loaded loaded)
{
    if (statesMade == maxStates)
        return nullptr;
    // Never freed: libbacktrace cannot, and earlier views of it may still be in use.
    backtrace_state* state = backtrace_create_state(nullptr, 1, IgnoreError, nullptr);
    if (state == nullptr)
        return nullptr;
    ++statesMade;
    auto modules = std::make_shared<const std::vector<SharedSymbols::Module>>(std::move(loaded.modules));
    std::vector<SharedSymbols::Segment> segments;
    for (std::size_t m = 0; m < modules->size(); ++m) {
        for (const auto& [begin, end] : loaded.segments[m])
            segments.push_back({begin, end, &(*modules)[m].path});
    }
    SortByAddress(segments);
    auto symbols = std::make_shared<const SharedSymbols>(state, modules, std::move(segments), loaded.count);
    // Read every module's tables now, once, rather than in whichever threads look up first: in
    // threaded mode libbacktrace lets concurrent first look-ups each read them.
    const auto here = reinterpret_cast<std::uintptr_t>(&Make);
    symbols->PcInfo(here, IgnoreFrame, nullptr);
    symbols->SymInfo(here, IgnoreSymbol, nullptr);
    return symbols;
}

// The same state, knowing only the modules that it read and that are still loaded as then.
std::shared_ptr<const SharedSymbols> Revalidated(
    backtrace_state* state, const std::shared_ptr<const std::vector<SharedSymbols::Module>>& modules,
    const Loaded& loaded)
{
    std::vector<SharedSymbols::Segment> segments;
    for (std::size_t m = 0; m < loaded.modules.size(); ++m) {
        const auto read = std::find_if(modules->begin(), modules->end(), [&](const SharedSymbols::Module& module) {
            return module.path == loaded.modules[m].path && module.bias == loaded.modules[m].bias;
        });
        if (read == modules->end())
            continue;
        for (const auto& [begin, end] : loaded.segments[m])
            segments.push_back({begin, end, &read->path});
    }
    SortByAddress(segments);
    return std::make_shared<const SharedSymbols>(state, modules, std::move(segments), loaded.count);
}

bool InSegments(const std::vector<std::pair<std::uintptr_t, std::uintptr_t>>& segments, std::uintptr_t pc)
{
    return std::any_of(
        segments.begin(), segments.end(), [pc](const auto& s) { return pc >= s.first && pc < s.second; });
}

}  // namespace

SharedSymbols::SharedSymbols(
    backtrace_state* state, std::shared_ptr<const std::vector<Module>> modules, std::vector<Segment> segments,
    unsigned long long loaderCount)
    : state_(state), modules_(std::move(modules)), segments_(std::move(segments)), loaderCount_(loaderCount)
{
}

std::shared_ptr<const SharedSymbols> SharedSymbols::Current()
{
    const std::lock_guard<std::mutex> lock(symbolsMutex);
    if (!current)
        current = Make(LoadedNow());
    return current;
}

std::shared_ptr<const SharedSymbols> SharedSymbols::For(
    std::shared_ptr<const SharedSymbols> symbols, const std::uintptr_t* pcs, std::size_t count)
{
    if (symbols->loaderCount_ == LoaderCount())
        return symbols;
    const std::lock_guard<std::mutex> lock(symbolsMutex);
    Loaded loaded = LoadedNow();
    if (current->loaderCount_ == loaded.count)
        return current;
    std::shared_ptr<const SharedSymbols> view = Revalidated(current->state_, current->modules_, loaded);
    // A new state helps a frame in a module that is loaded now and that the state did not read.
    const bool unread = std::any_of(pcs, pcs + count, [&](std::uintptr_t pc) {
        return view->ModuleOf(pc) == nullptr &&
               std::any_of(
                   loaded.segments.begin(), loaded.segments.end(), [pc](const auto& s) { return InSegments(s, pc); });
    });
    if (unread) {
        if (auto made = Make(std::move(loaded)))
            view = std::move(made);
    }
    current = view;
    return view;
}

const std::string* SharedSymbols::ModuleOf(std::uintptr_t pc) const
{
    const auto after = std::upper_bound(
        segments_.begin(), segments_.end(), pc, [](std::uintptr_t value, const Segment& s) { return value < s.begin; });
    if (after == segments_.begin())
        return nullptr;
    const Segment& segment = *(after - 1);
    return pc < segment.end ? segment.module : nullptr;
}

void SharedSymbols::PcInfo(
    std::uintptr_t pc, int (*callback)(void*, std::uintptr_t, const char*, int, const char*), void* data) const
{
    [[maybe_unused]] const auto lock = LookupLock();
    backtrace_pcinfo(state_, pc, callback, IgnoreError, data);
}

void SharedSymbols::SymInfo(
    std::uintptr_t pc, void (*callback)(void*, std::uintptr_t, const char*, std::uintptr_t, std::uintptr_t),
    void* data) const
{
    [[maybe_unused]] const auto lock = LookupLock();
    backtrace_syminfo(state_, pc, callback, IgnoreError, data);
}

}  // namespace Tarsil::Core::Details
