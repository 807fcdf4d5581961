// SPDX-License-Identifier: BSD-2-Clause
// The memory of the call stacks' libbacktrace on Windows (scripts/windows-deps.sh builds it to ask
// these functions): a heap of this library's own, destroyed when the library is unloaded, so that
// a host that loads and frees the library again and again does not keep what each load read.
// libbacktrace cannot free its states itself.
#include <windows.h>

#include <cstddef>

namespace {

class Heap {
public:
    Heap() : heap_(HeapCreate(0, 0, 0)) {}
    ~Heap()
    {
        if (heap_ != nullptr)
            HeapDestroy(heap_);
    }
    HANDLE Get() const { return heap_; }

private:
    HANDLE heap_;
};

HANDLE TheHeap()
{
    static const Heap heap;
    return heap.Get();
}

}  // namespace

extern "C" {

void* TarsilBacktraceMalloc(std::size_t size)
{
    const HANDLE heap = TheHeap();
    return heap != nullptr ? HeapAlloc(heap, 0, size != 0 ? size : 1) : nullptr;
}

void TarsilBacktraceFree(void* block)
{
    if (block != nullptr)
        HeapFree(TheHeap(), 0, block);
}

void* TarsilBacktraceRealloc(void* block, std::size_t size)
{
    if (block == nullptr)
        return TarsilBacktraceMalloc(size);
    if (size == 0) {
        TarsilBacktraceFree(block);
        return nullptr;
    }
    return HeapReAlloc(TheHeap(), 0, block, size);
}

}  // extern "C"
