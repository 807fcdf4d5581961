// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Proc/PlaneTemplate.h>

#include <gtest/gtest.h>

#include <type_traits>

namespace {

using Tarsil::Proc::Details::PlaneTemplate;

// Checks the view of a plane's memory, at compile time for its constness and at run time for its
// addressing. PlaneTemplate<0> is writable and PlaneTemplate<1> read-only, and conversion works
// only from the first to the second. The views are built over small local arrays, so expected rows
// are plain offsets.
static_assert(std::is_same_v<PlaneTemplate<0>::pointer, unsigned char*>);
static_assert(std::is_same_v<PlaneTemplate<1>::pointer, const unsigned char*>);
static_assert(std::is_convertible_v<PlaneTemplate<0>, PlaneTemplate<1>>, "a writable view is also a read-only one");
static_assert(!std::is_convertible_v<PlaneTemplate<1>, PlaneTemplate<0>>, "a read-only view never becomes writable");
static_assert(
    !std::is_constructible_v<
        PlaneTemplate<0>, const unsigned char*, long long, unsigned long long, unsigned long long, unsigned long long,
        bool>,
    "a writable view needs writable memory");

TEST(PlaneTemplate, KeepsWhatItWasBuiltFromAndAddressesRowsByStride)
{
    unsigned char pixels[4 * 16] = {};
    const PlaneTemplate<0> plane(pixels, 16, 10, 4, 0, false);
    EXPECT_EQ(plane.data(), pixels);
    EXPECT_EQ(plane.stride(), 16);
    EXPECT_EQ(plane.rowBytes(), 10u);
    EXPECT_EQ(plane.rows(), 4u);
    EXPECT_EQ(plane.alignment(), 0u);
    EXPECT_FALSE(plane.padded());
    EXPECT_FALSE(plane.empty());
    EXPECT_EQ(plane.row(0), pixels);
    // Three strides of 16 bytes; the 10 visible bytes play no part in the address.
    EXPECT_EQ(plane.row(3), pixels + 48);

    // The conversion copies the view and not the pixels.
    const PlaneTemplate<1> readOnly = plane;
    EXPECT_EQ(readOnly.data(), pixels);
    EXPECT_EQ(readOnly.row(2), pixels + 32);
    EXPECT_EQ(readOnly.rowBytes(), 10u);
}

TEST(PlaneTemplate, NegativeStrideWalksUpwards)
{
    unsigned char pixels[3 * 8] = {};
    // A bottom-up picture: the first row is the last in memory.
    const PlaneTemplate<1> plane(pixels + 16, -8, 8, 3, 8, true);
    EXPECT_EQ(plane.row(0), pixels + 16);
    EXPECT_EQ(plane.row(1), pixels + 8);
    // 16 + 2 * -8 = 0, the start of the buffer.
    EXPECT_EQ(plane.row(2), pixels);
    EXPECT_TRUE(plane.padded());
}

TEST(PlaneTemplate, DefaultAndZeroSizedViewsAreEmpty)
{
    unsigned char pixel = 0;
    EXPECT_TRUE(PlaneTemplate<1>().empty());
    EXPECT_EQ(PlaneTemplate<0>().data(), nullptr);
    // A view with memory is still empty if its row length or, as below, its row count is zero.
    EXPECT_TRUE(PlaneTemplate<0>(&pixel, 1, 0, 1, 0, false).empty());
    EXPECT_TRUE(PlaneTemplate<0>(&pixel, 1, 1, 0, 0, false).empty());
}

}  // namespace
