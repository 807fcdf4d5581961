// SPDX-License-Identifier: BSD-2-Clause
// A host that loads a plugin linking the core library, has it describe one call stack or do
// nothing, and frees it, the two kinds of round in turn: what the stacks read (each module's debug
// information, held for the life of the library) goes with the library, so a round with a stack
// leaves no more in the process's heaps than a round without one (which leaves what the runtime
// and the system keep per load).
//   stacks_unload      prints what each kind of round leaves; "PASS" and exit code 0
//                      when the stacks leave nothing of their own
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int warmUp = 4;
constexpr int rounds = 24;
// What a stack may leave per round beyond a plain load: far below one read of the core library's
// debug information (hundreds of KiB).
constexpr long long allowedPerRound = 16 * 1024;

// The bytes in busy blocks of every heap of the process.
long long BytesInUse()
{
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    long long bytes = 0;
    for (HANDLE heap : heaps) {
        if (!HeapLock(heap))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heap, &entry)) {
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
                bytes += entry.cbData;
        }
        HeapUnlock(heap);
    }
    return bytes;
}

// One round, with a stack or not; false when the plugin did not load, answer or leave with its
// library.
bool Round(int round, bool stack)
{
    HMODULE plugin = LoadLibraryW(L"stacks_plugin.dll");
    if (plugin == nullptr) {
        std::printf("FAIL: round %d: LoadLibrary failed: %lu\n", round, GetLastError());
        return false;
    }
    const auto answer = reinterpret_cast<unsigned (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(plugin, stack ? "PluginStackLength" : "PluginNothing")));
    const unsigned answered = answer != nullptr ? answer() : 0;
    FreeLibrary(plugin);
    if (answered == 0) {
        std::printf("FAIL: round %d: no answer\n", round);
        return false;
    }
    if (GetModuleHandleA("libTarsilCore.dll") != nullptr) {
        std::printf("FAIL: round %d: the core library stayed loaded\n", round);
        return false;
    }
    return true;
}

}  // namespace

int main()
{
    long long left[2] = {0, 0};  // by kind of round: without, with a stack
    for (int round = 0; round < rounds; ++round) {
        const bool stack = round % 2 == 1;
        const long long before = BytesInUse();
        if (!Round(round, stack))
            return 1;
        if (round >= warmUp)
            left[stack] += BytesInUse() - before;
    }
    const int each = (rounds - warmUp) / 2;
    const long long plain = left[0] / each;
    const long long withStack = left[1] / each;
    std::printf("unload: a round leaves %lld bytes without a stack, %lld with one\n", plain, withStack);
    const bool flat = withStack - plain <= allowedPerRound;
    std::printf(
        "unload: the stacks leave %lld bytes a round (at most %lld): %s\n", withStack - plain, allowedPerRound,
        flat ? "PASS" : "FAIL");
    return flat ? 0 : 1;
}
