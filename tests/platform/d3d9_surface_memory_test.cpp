// SPDX-License-Identifier: BSD-2-Clause
// The memory of released surfaces, kept for new surfaces of the same size: a released surface is
// released all the same, a surface made from kept memory starts zeroed, and the kept memory stays
// within its bounds, the longest unused given back first.
#include "D3D9Test.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class SurfaceMemory : public D3D9Test {
protected:
    void SetUp() override
    {
        D3D9Test::SetUp();
        sim::d3d9::ReleaseKeptSurfaceMemory();
    }
    void TearDown() override
    {
        D3D9Test::TearDown();
        sim::d3d9::ReleaseKeptSurfaceMemory();
    }

    static sim::d3d9::SurfaceMemory MemoryOf(IDirect3DSurface9* surface)
    {
        sim::d3d9::SurfaceMemory memory{};
        EXPECT_TRUE(sim::d3d9::GetSurfaceMemory(surface, &memory));
        return memory;
    }
};

TEST_F(SurfaceMemory, ASurfaceOnKeptMemoryStartsZeroedAndTheReleasedOneCountsAsReleased)
{
    CComPtr<IDirect3DSurface9> first = Target(device, 640, 480, D3DFMT_X8R8G8B8);
    ASSERT_NE(first, nullptr);
    const sim::d3d9::SurfaceMemory old = MemoryOf(first);
    std::memset(old.bits, 0xAB, old.size);
    first.Release();
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    EXPECT_EQ(sim::d3d9::DefaultPoolSurfaces(device), 0u);

    const sim::d3d9::SurfaceMemoryKept kept = sim::d3d9::KeptSurfaceMemory();
    const bool keeps = kept.maxBytes != 0;
    EXPECT_EQ(kept.blocks, keeps ? 1u : 0u);
    EXPECT_EQ(kept.bytes, keeps ? old.size : 0u);

    // Another format whose memory has the same size takes the block.
    CComPtr<IDirect3DSurface9> second = Plain(device, 640, 480, D3DFMT_A8R8G8B8);
    ASSERT_NE(second, nullptr);
    const sim::d3d9::SurfaceMemory now = MemoryOf(second);
    if (keeps) {
        EXPECT_EQ(now.bits, old.bits);
    }
    EXPECT_EQ(sim::d3d9::KeptSurfaceMemory().blocks, 0u);
    const auto* bytes = static_cast<const uint8_t*>(now.bits);
    EXPECT_EQ(std::count(bytes, bytes + now.size, 0), static_cast<long>(now.size));
    EXPECT_EQ(sim::Live(sim::Object::Surface), 1);
}

struct Size {
    UINT width;
    UINT height;
};

struct BoundCase {
    const char* name;
    std::vector<Size> released;  // X8R8G8B8 surfaces, made and released in this order
    size_t keptBlocks;
    size_t keptBytes;
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class SurfaceMemoryBounds : public SurfaceMemory, public ::testing::WithParamInterface<BoundCase> {};

TEST_P(SurfaceMemoryBounds, KeepTheMostRecentlyReleasedWithinTheBounds)
{
    const BoundCase& c = GetParam();
    const sim::d3d9::SurfaceMemoryKept bounds = sim::d3d9::KeptSurfaceMemory();
    if (bounds.maxBytes == 0) {
        GTEST_SKIP() << "no memory is kept under AddressSanitizer";
    }
    ASSERT_EQ(bounds.maxBytes, size_t{256} << 20);
    ASSERT_EQ(bounds.maxBlocks, 32u);
    for (const Size& size : c.released) {
        Target(device, size.width, size.height, D3DFMT_X8R8G8B8);
    }
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    const sim::d3d9::SurfaceMemoryKept kept = sim::d3d9::KeptSurfaceMemory();
    EXPECT_EQ(kept.blocks, c.keptBlocks);
    EXPECT_EQ(kept.bytes, c.keptBytes);
}

// 64 pixels of X8R8G8B8 make a row of 256 bytes, the default pitch alignment.
std::vector<Size> Rows(UINT first, UINT last)
{
    std::vector<Size> sizes;
    for (UINT rows = first; rows <= last; ++rows) {
        sizes.push_back({64, rows});
    }
    return sizes;
}

constexpr size_t MiB = size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceMemoryBounds,
    ::testing::Values(
        // The same size released again and again keeps one block.
        BoundCase{"OneSizeOneBlock", {{64, 10}, {64, 10}, {64, 10}}, 1, 2560},
        // 33 sizes: the first (one row) goes back to the system; rows 2..33 stay.
        BoundCase{"BlockBound", Rows(1, 33), 32, 256 * (33 * 34 / 2 - 1)},
        // 128 + 96 + 64 MiB pass 256 MiB: the 128 MiB block, released first, goes.
        BoundCase{"ByteBound", {{8192, 4096}, {8192, 3072}, {8192, 2048}}, 2, 160 * MiB}),
    [](const ::testing::TestParamInfo<BoundCase>& info) { return std::string(info.param.name); });

}  // namespace
