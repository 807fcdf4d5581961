// SPDX-License-Identifier: BSD-2-Clause
#include "SurfaceMemoryPool.h"

#include <algorithm>
#include <cstdlib>

namespace sim::d3d9 {

// Recycles freed memory blocks by exact size. Take searches the kept blocks and falls back to the
// heap, Give stores a block and pushes out old ones when a bound would be passed, and Trim empties
// the list. The first keptBlocks entries of blocks run from oldest to newest and keptBytes is
// their total, all guarded by one mutex. Heap calls are made outside that mutex.
SurfaceMemoryPool& SurfaceMemoryPool::Instance()
{
    // Never destroyed: surfaces released by static destructors of other libraries still find it.
    static SurfaceMemoryPool* pool = new SurfaceMemoryPool;
    return *pool;
}

void* SurfaceMemoryPool::Take(std::size_t bytes)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = keptBlocks; i-- > 0;) {
            if (blocks[i].bytes == bytes) {
                void* memory = blocks[i].memory;
                // Closes the gap without reordering, because Give relies on index 0 being the
                // oldest block.
                std::move(blocks.begin() + i + 1, blocks.begin() + keptBlocks, blocks.begin() + i);
                --keptBlocks;
                keptBytes -= bytes;
                return memory;
            }
        }
    }
    return std::aligned_alloc(kAlignment, bytes);
}

void SurfaceMemoryPool::Give(void* block, std::size_t bytes)
{
    if (block == nullptr) {
        return;
    }
    if (!kKeeps || bytes > kMaxBytes) {
        std::free(block);
        return;
    }
    std::array<void*, kMaxBlocks> dropped{};
    std::size_t droppedCount = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Room for the new block within both bounds, the longest kept going first.
        std::size_t oldest = 0;
        // With blocks of 100, 100 and 50 MiB kept, giving 60 MiB makes 310, over 256, so the first
        // 100 goes and 210 fits. The loop ends at the latest with an empty list, since larger
        // blocks were freed above.
        while (keptBlocks - oldest == kMaxBlocks || keptBytes + bytes > kMaxBytes) {
            keptBytes -= blocks[oldest].bytes;
            dropped[droppedCount++] = blocks[oldest].memory;
            ++oldest;
        }
        std::move(blocks.begin() + oldest, blocks.begin() + keptBlocks, blocks.begin());
        keptBlocks -= oldest;
        blocks[keptBlocks++] = Block{block, bytes};
        keptBytes += bytes;
    }
    // Freed outside the lock: giving a large block back to the system can take a while.
    for (std::size_t i = 0; i < droppedCount; ++i) {
        std::free(dropped[i]);
    }
}

void SurfaceMemoryPool::Trim()
{
    std::array<Block, kMaxBlocks> dropped{};
    std::size_t droppedCount = 0;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        dropped = blocks;
        droppedCount = keptBlocks;
        keptBlocks = 0;
        keptBytes = 0;
    }
    for (std::size_t i = 0; i < droppedCount; ++i) {
        std::free(dropped[i].memory);
    }
}

std::size_t SurfaceMemoryPool::KeptBytes() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return keptBytes;
}

std::size_t SurfaceMemoryPool::KeptBlocks() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return keptBlocks;
}

}  // namespace sim::d3d9
