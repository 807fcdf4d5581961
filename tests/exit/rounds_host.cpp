// SPDX-License-Identifier: BSD-2-Clause
// A plugin host that links nothing of the library: 100 times it loads a plugin that uses the
// library, calls it and frees it again. The first round starts what stays for the rest of the
// process (the OpenGL thread, the modules that pin themselves); after it, the process's threads
// must not grow, and its handles only by the few that a process makes once, at a moment that
// timing decides (seen on Wine: one event, in some runs only, after a round between the 1st and
// the 50th): a handle left by every round, or by every 25th, fails. Both counts are printed after
// the first round and every 25 rounds.
#include "ProcessCounts.h"

#include <windows.h>

#include <cstdio>
#include <set>

namespace {

constexpr int rounds = 100;
// How long a thread that a round started may take to end once the round is over.
constexpr DWORD threadBoundMs = 5000;
// Handles made once, after the first round, that are not a leak.
constexpr unsigned oneTimeHandles = 3;

bool Round(int round)
{
    HMODULE plugin = LoadLibraryW(L"rounds_plugin.dll");
    if (plugin == nullptr) {
        std::fprintf(stderr, "round %d: LoadLibrary failed: %lu\n", round, GetLastError());
        return false;
    }
    const auto use = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(plugin, "UseLibrary")));
    const bool used = use != nullptr && use() == 0;
    FreeLibrary(plugin);
    if (!used) {
        std::fprintf(stderr, "round %d: the plugin failed\n", round);
    }
    return used;
}

}  // namespace

int main()
{
    std::fprintf(stderr, "before: handles %u, threads %zu\n", exittest::CountHandles(), exittest::ThreadIds().size());
    std::set<DWORD> firstThreads;
    unsigned firstHandles = 0, handles = 0, left = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (!Round(round)) {
            std::fprintf(stderr, "rounds: FAIL\n");
            return 1;
        }
        if (round != 1 && round % 25 != 0) {
            continue;
        }
        // Threads first: one still on its way out may hold a handle.
        if (round == 1) {
            firstThreads = exittest::ThreadIds();
        } else {
            left = exittest::ThreadsLeft(firstThreads, threadBoundMs);
        }
        handles = exittest::CountHandles();
        if (round == 1) {
            firstHandles = handles;
        }
        std::fprintf(
            stderr, "round %d: handles %u, threads %zu (%u besides the first round's)\n", round, handles,
            exittest::ThreadIds().size(), left);
    }
    const bool flat = handles <= firstHandles + oneTimeHandles && left == 0;
    std::fprintf(
        stderr, "after %d rounds: handles %+d, threads +%u since the first round\n", rounds,
        static_cast<int>(handles - firstHandles), left);
    std::fprintf(stderr, "rounds: %s\n", flat ? "PASS" : "FAIL");
    return flat ? 0 : 1;
}
