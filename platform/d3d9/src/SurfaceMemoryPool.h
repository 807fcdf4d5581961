// SPDX-License-Identifier: BSD-2-Clause
// The memory of released surfaces, kept for surfaces of the same size as a driver's video-memory
// pool keeps it: a frame made and released every frame then reuses pages that are already mapped
// instead of having the C library map (and the kernel fault in) fresh ones each time. Bounded:
// at most kMaxBytes in at most kMaxBlocks free blocks; the longest unused go back to the system
// first. Process-wide and thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace sim::d3d9 {

class SurfaceMemoryPool {
public:
    static constexpr std::size_t kAlignment = 64;
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;
    static constexpr std::size_t kMaxBlocks = 32;

    static SurfaceMemoryPool& Instance();

    // The size of the block that holds `bytes`: whole kAlignment units.
    static constexpr std::size_t BlockBytes(std::size_t bytes)
    {
        return (bytes + kAlignment - 1) / kAlignment * kAlignment;
    }

    // `bytes` (a BlockBytes size) of kAlignment-aligned memory, from the pool when a block
    // of that size is kept there, otherwise from the heap; null when there is none. The contents
    // are undefined.
    void* Take(std::size_t bytes);
    // Gives back a block that Take returned with the same `bytes`: kept, or freed when keeping it
    // would pass a bound.
    void Give(void* block, std::size_t bytes);

    // Frees every kept block.
    void Trim();

    // Bytes and blocks kept now.
    std::size_t KeptBytes() const;
    std::size_t KeptBlocks() const;

    // Whether released memory is kept at all. Not under AddressSanitizer: its quarantine keeps a
    // released surface's memory unmapped for a while, so that a stale pointer into it is reported
    // even after another surface of the same size has been made, which a reused block would hide.
    static constexpr bool kKeeps =
#if defined(__SANITIZE_ADDRESS__)
        false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        false;
#else
        true;
#endif
#else
        true;
#endif

private:
    SurfaceMemoryPool() = default;

    struct Block {
        void* memory;
        std::size_t bytes;
    };
    mutable std::mutex mutex;
    // A fixed array, so that releasing a surface allocates nothing: the most recently released last.
    std::array<Block, kMaxBlocks> blocks{};
    std::size_t keptBlocks = 0;
    std::size_t keptBytes = 0;
};

}  // namespace sim::d3d9
