#include "SharedSymbols.h"

#include <backtrace.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include <dlfcn.h>
#include <link.h>

namespace Tarsil::Core::Details {

namespace {

// Each state holds the debug information of every module (tens of MiB for a large program) for
// good: a few states cover plug-ins loaded after the first stack without letting a program that
// keeps loading modules grow without bound.
constexpr std::size_t maxStates = 4;

std::mutex makeMutex;
std::array<const SharedSymbols*, maxStates> made{};  // every state made, kept reachable
std::size_t madeCount = 0;
std::atomic<const SharedSymbols*> current{nullptr};

// libbacktrace reports a module without debug information as an error; that module's frames are
// named from its symbol table instead, so nothing is worth reporting.
void IgnoreError(void*, const char*, int) {}
int IgnoreFrame(void*, std::uintptr_t, const char*, int, const char*) { return 0; }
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

int ReadCounts(dl_phdr_info* info, std::size_t, void* data)
{
    *static_cast<LoaderCounts*>(data) = LoaderCounts{info->dlpi_adds, info->dlpi_subs};
    return 1;  // the counts are the same in every entry
}

int ReadSegments(dl_phdr_info* info, std::size_t, void* data)
{
    auto& segments = *static_cast<std::vector<SharedSymbols::Segment>*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || header.p_memsz == 0)
            continue;
        const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
        Dl_info module{};
        if (dladdr(reinterpret_cast<const void*>(begin), &module) == 0 || module.dli_fname == nullptr)
            continue;
        segments.push_back({begin, begin + header.p_memsz, module.dli_fname, module.dli_fbase});
    }
    return 0;
}

}  // namespace

LoaderCounts LoaderCounts::Now()
{
    LoaderCounts counts;
    dl_iterate_phdr(ReadCounts, &counts);
    return counts;
}

SharedSymbols::SharedSymbols(backtrace_state* state, std::vector<Segment> segments, LoaderCounts counts)
    : state_(state), segments_(std::move(segments)), counts_(counts)
{
}

const SharedSymbols* SharedSymbols::Current()
{
    if (const SharedSymbols* symbols = current.load(std::memory_order_acquire))
        return symbols;
    const std::lock_guard<std::mutex> lock(makeMutex);
    if (const SharedSymbols* symbols = current.load(std::memory_order_relaxed))
        return symbols;
    const SharedSymbols* symbols = Make();
    current.store(symbols, std::memory_order_release);
    return symbols;
}

const SharedSymbols* SharedSymbols::For(
    const SharedSymbols* symbols, const LoaderCounts& now, const std::uintptr_t* pcs, std::size_t count)
{
    if (symbols->counts_ == now)
        return symbols;
    // A newer state helps only a frame in a module that is loaded now and that this one did not read.
    const bool unread = std::any_of(pcs, pcs + count, [&](std::uintptr_t pc) {
        Dl_info module{};
        return !symbols->Describes(pc, now) && dladdr(reinterpret_cast<const void*>(pc), &module) != 0;
    });
    if (!unread)
        return symbols;
    const std::lock_guard<std::mutex> lock(makeMutex);
    const SharedSymbols* newest = current.load(std::memory_order_relaxed);
    if (newest != symbols || madeCount == maxStates)
        return newest;
    if (const SharedSymbols* fresh = Make()) {
        current.store(fresh, std::memory_order_release);
        return fresh;
    }
    return symbols;
}

// Called with makeMutex held.
const SharedSymbols* SharedSymbols::Make()
{
    if (madeCount == maxStates)
        return nullptr;
    const LoaderCounts counts = LoaderCounts::Now();
    std::vector<Segment> segments;
    dl_iterate_phdr(ReadSegments, &segments);
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.begin < b.begin; });

    backtrace_state* state = backtrace_create_state(nullptr, 1, IgnoreError, nullptr);
    if (state == nullptr)
        return nullptr;
    // Read every module's tables now, once, rather than in whichever threads look up first: in
    // threaded mode libbacktrace lets concurrent first look-ups each read them.
    // Never deleted: libbacktrace cannot free the state, and threads may still be using it.
    const SharedSymbols* symbols = new SharedSymbols(state, std::move(segments), counts);
    const auto here = reinterpret_cast<std::uintptr_t>(&SharedSymbols::Make);
    symbols->PcInfo(here, IgnoreFrame, nullptr);
    symbols->SymInfo(here, IgnoreSymbol, nullptr);
    made[madeCount++] = symbols;
    return symbols;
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

const SharedSymbols::Segment* SharedSymbols::Find(std::uintptr_t pc) const
{
    const auto after = std::upper_bound(
        segments_.begin(), segments_.end(), pc, [](std::uintptr_t value, const Segment& s) { return value < s.begin; });
    if (after == segments_.begin())
        return nullptr;
    const Segment& segment = *(after - 1);
    return pc < segment.end ? &segment : nullptr;
}

const std::string* SharedSymbols::ModuleOf(std::uintptr_t pc) const
{
    const Segment* segment = Find(pc);
    return segment != nullptr ? &segment->module : nullptr;
}

bool SharedSymbols::Describes(std::uintptr_t pc, const LoaderCounts& now) const
{
    const Segment* segment = Find(pc);
    if (segment == nullptr)
        return false;
    if (counts_ == now)
        return true;
    // Modules came or went since: the module there now must be the one that was read.
    Dl_info module{};
    return dladdr(reinterpret_cast<const void*>(pc), &module) != 0 && module.dli_fname != nullptr &&
           module.dli_fbase == segment->base && segment->module == module.dli_fname;
}

}  // namespace Tarsil::Core::Details
