// SPDX-License-Identifier: BSD-2-Clause
// A host that links nothing of the library: it loads the plugin, uses it and frees it with
// FreeLibrary, twice, so that the second round opens a device again in the same process. Each
// FreeLibrary must return promptly, and the second round must find a working OpenGL service. The
// OpenGL thread is the one thread that a round may leave behind, and only the first round.
#include "ProcessCounts.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <set>

namespace {

// How long a thread that a round started may take to end once the round is over: a thread still
// running then is left behind.
constexpr DWORD threadBoundMs = 5000;

// The OpenGL thread's id that the plugin reported, or 0 on failure.
unsigned long Round(int round)
{
    HMODULE plugin = LoadLibraryW(L"unload_plugin.dll");
    if (plugin == nullptr) {
        std::fprintf(stderr, "round %d: LoadLibrary failed: %lu\n", round, GetLastError());
        return 0;
    }
    const auto use =
        reinterpret_cast<unsigned long (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(plugin, "UsePlugin")));
    const unsigned long openGLThread = use != nullptr ? use() : 0;
    const auto start = std::chrono::steady_clock::now();
    FreeLibrary(plugin);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::fprintf(
        stderr, "round %d: OpenGL thread %lu, FreeLibrary took %lld ms\n", round, openGLThread,
        static_cast<long long>(took.count()));
    return openGLThread;
}

}  // namespace

int main()
{
    std::set<DWORD> kept = exittest::ThreadIds();
    const size_t threadsBefore = kept.size();
    const unsigned long first = Round(1);
    kept.insert(first);
    const unsigned leftFirst = exittest::ThreadsLeft(kept, threadBoundMs);
    const unsigned long second = Round(2);
    const unsigned leftSecond = exittest::ThreadsLeft(kept, threadBoundMs);
    // The service's library stays loaded once started: the second round meets the same thread.
    const bool sameService = first != 0 && second == first;
    const bool threadsKept = threadsBefore != 0 && leftFirst == 0 && leftSecond == 0;
    std::fprintf(
        stderr,
        "threads: %zu before, %zu after, besides them and the OpenGL thread left by round 1: %u, by round 2: %u\n",
        threadsBefore, exittest::ThreadIds().size(), leftFirst, leftSecond);
    const bool ok = sameService && threadsKept;
    std::fprintf(stderr, "%s\n", ok ? "unload: PASS" : "unload: FAIL");
    return ok ? 0 : 1;
}
