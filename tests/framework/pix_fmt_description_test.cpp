// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Conf/PixFmtDescription.h>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Counts this thread's heap allocations while enabled, to show that a path does not allocate.
namespace {
// Checks the table of pixel formats: names, plane sizes, unknown values, and that Find gives one
// lasting description per value even when threads race for it. The replaced operator new counts
// allocations for a thread that has switched counting on, which lets one test prove that looking
// up a known format costs none. Both variables are per thread, so other threads do not disturb the
// count.
thread_local bool countAllocations = false;
thread_local long allocations = 0;
}  // namespace

// Replaces the global operator for the whole test program. A size of zero becomes 1, as malloc may
// return null for zero while new must return a valid pointer.
void* operator new(std::size_t size)
{
    if (countAllocations) {
        ++allocations;
    }
    if (void* block = std::malloc(size ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}
// Has to be replaced along with new, since the blocks come from malloc. The sized form below does
// the same.
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

using Tarsil::PixFmt;
using Tarsil::PixFmtDescription;

struct PlaneSize {
    int rowBytes;
    int rows;
};

struct KnownCase {
    PixFmt format;
    const char* name;
    int width;
    int height;
    std::vector<PlaneSize> planes;
};

// The sizes are bytes per row and rows: 7 pixels of rgb24 make 21 bytes. For NV12 at 5x3 the
// chroma row holds 3 pairs, 6 bytes, in 2 rows. The value 120 has a layout although it is named by
// its number.
const std::vector<KnownCase> knownCases = {
    {PixFmt::RGB24, "rgb24", 7, 3, {{21, 3}}},
    {PixFmt::BGR24, "bgr24", 1920, 1080, {{5760, 1080}}},
    {PixFmt::NV12, "nv12", 1920, 1080, {{1920, 1080}, {1920, 540}}},
    // Odd sizes: the chroma plane rounds its row up to whole U, V pairs and its rows up.
    {PixFmt::NV12, "nv12", 5, 3, {{5, 3}, {6, 2}}},
    {PixFmt::NV12, "nv12", 1, 1, {{1, 1}, {2, 1}}},
    {PixFmt::ARGB, "argb", 3, 2, {{12, 2}}},
    {PixFmt::RGBA, "rgba", 3, 2, {{12, 2}}},
    {PixFmt::ABGR, "abgr", 3, 2, {{12, 2}}},
    {PixFmt::BGRA, "bgra", 1920, 1080, {{7680, 1080}}},
    {PixFmt::BGR0, "bgr0", 641, 481, {{2564, 481}}},
    {static_cast<PixFmt>(120), "PixFmt(120)", 3, 2, {{12, 2}}},
};

TEST(PixFmtDescription, KnownFormatsHaveTheirNameAndPlaneSizes)
{
    for (const KnownCase& c : knownCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
        const PixFmtDescription* description = PixFmtDescription::Find(c.format);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->GetFormat(), c.format);
        EXPECT_EQ(description->GetName(), c.name);
        EXPECT_TRUE(description->IsKnown());
        ASSERT_EQ(description->GetPlaneCount(), c.planes.size());
        // Runs past the last possible plane: a plane that the format lacks must give size 0 and
        // not an error.
        for (unsigned char plane = 0; plane < PixFmtDescription::MaxPlanes + 2; ++plane) {
            const PlaneSize expected = plane < c.planes.size() ? c.planes[plane] : PlaneSize{0, 0};
            EXPECT_EQ(description->GetPlanWidthSize(c.width, plane), expected.rowBytes) << "plane " << int(plane);
            EXPECT_EQ(description->GetPlanHeight(c.height, plane), expected.rows) << "plane " << int(plane);
        }
    }
}

TEST(PixFmtDescription, SizesBelowOneGiveEmptyPlanes)
{
    const PixFmtDescription* nv12 = PixFmtDescription::Find(PixFmt::NV12);
    // Negative sizes must not turn into positive ones by rounding, and INT_MIN is the value that
    // overflows when negated.
    for (int size : {0, -1, -2, INT_MIN}) {
        EXPECT_EQ(nv12->GetPlanWidthSize(size, 0), 0) << size;
        EXPECT_EQ(nv12->GetPlanWidthSize(size, 1), 0) << size;
        EXPECT_EQ(nv12->GetPlanHeight(size, 1), 0) << size;
    }
}

TEST(PixFmtDescription, UnknownValuesAreNamedByNumberWithoutPlanes)
{
    // Includes neighbours of known values, values that do not fit in a byte, and both ends of int,
    // so that a lookup by index or a narrowing cast would show.
    for (int value : {0, 1, 24, 119, 122, 255, 256, 1000, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(value);
        const PixFmtDescription* description = PixFmtDescription::Find(static_cast<PixFmt>(value));
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(description->GetName(), "PixFmt(" + std::to_string(value) + ")");
        EXPECT_EQ(static_cast<int>(description->GetFormat()), value);
        EXPECT_FALSE(description->IsKnown());
        EXPECT_EQ(description->GetPlaneCount(), 0);
        EXPECT_EQ(description->GetPlanWidthSize(1920, 0), 0);
        EXPECT_EQ(description->GetPlanHeight(1080, 0), 0);
        // The same description every time: callers keep the pointer and the name's reference.
        EXPECT_EQ(PixFmtDescription::Find(static_cast<PixFmt>(value)), description);
    }
}

TEST(PixFmtDescription, FindOfAKnownFormatDoesNotAllocate)
{
    PixFmtDescription::Find(PixFmt::NV12);  // the table is built on first use
    countAllocations = true;
    allocations = 0;
    const PixFmtDescription* nv12 = PixFmtDescription::Find(PixFmt::NV12);
    const PixFmtDescription* bgra = PixFmtDescription::Find(PixFmt::BGRA);
    const PixFmtDescription* unnamed = PixFmtDescription::Find(static_cast<PixFmt>(120));
    const int sizes = nv12->GetPlanWidthSize(1920, 1) + bgra->GetPlanHeight(1080, 0);
    // Counting ends before the checks, as the test macros may allocate themselves.
    countAllocations = false;
    EXPECT_EQ(allocations, 0);
    // Using the sum keeps the size calls within the counted stretch meaningful: 1920 chroma bytes
    // per row plus 1080 rows.
    EXPECT_EQ(sizes, 1920 + 1080);
    EXPECT_EQ(unnamed->GetName(), "PixFmt(120)");
}

TEST(PixFmtDescription, ConcurrentFindsOfANewValueShareOneDescription)
{
    constexpr int threads = 8;
    // Sized in advance, so each thread writes only its own 64 slots and needs no lock: thread 2
    // stores value 5 at 133.
    std::vector<const PixFmtDescription*> found(threads * 64);
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, because the loop goes on changing t while the
        // workers run.
        workers.emplace_back([&, t] {
            // Holds the workers until all are created, so that their first lookups collide.
            while (!go.load()) {
            }
            for (int i = 0; i < 64; ++i) {
                // No other test in this program part looks up these values, so they are new when
                // the threads ask for them.
                found[t * 64 + i] = PixFmtDescription::Find(static_cast<PixFmt>(70000 + i));
            }
        });
    }
    go.store(true);
    for (std::thread& worker : workers) {
        // The results may be read only after every worker has finished.
        worker.join();
    }
    for (int i = 0; i < 64; ++i) {
        std::set<const PixFmtDescription*> distinct;
        for (int t = 0; t < threads; ++t) {
            distinct.insert(found[t * 64 + i]);
        }
        // A set of one pointer means that all eight threads got the same description.
        ASSERT_EQ(distinct.size(), 1u) << 70000 + i;
        EXPECT_EQ((*distinct.begin())->GetName(), "PixFmt(" + std::to_string(70000 + i) + ")");
    }
}

}  // namespace
