// SPDX-License-Identifier: BSD-2-Clause
// ColorFill on the YUV surfaces a video device has: the colour's BT.601 limited-range value in
// whole pixel pairs, only inside the rectangle; and StretchRect within one surface.
#include "D3D9Test.h"

namespace {

constexpr D3DFORMAT kYuy2 = static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'U', 'Y', '2'));

struct FillCase {
    const char* name;
    D3DCOLOR color;
    // Expected limited-range bytes: luma runs from 16 to 235 and neutral chroma is 128. For red,
    // the usual integer form gives 16 + ((66 * 255 + 128) >> 8) = 82.
    uint8_t y, u, v;
};

const std::vector<FillCase> fillCases = {
    {"White", 0xFFFFFFFFu, 235, 128, 128},
    {"Black", 0xFF000000u, 16, 128, 128},
    {"Red", 0xFFFF0000u, 82, 90, 240},
};

class ColorFillYuv : public D3D9Test, public ::testing::WithParamInterface<FillCase> {};

TEST_P(ColorFillYuv, Yuy2PixelPairsInsideTheRectangle)
{
    const FillCase& c = GetParam();
    CComPtr<IDirect3DSurface9> surface = Plain(device, 8, 4, kYuy2);
    // Eight pixels of two bytes make a 16-byte row. The filler 0x11 equals none of the expected
    // values, so an untouched byte is recognisable.
    WriteRows(surface, 0, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(16, 0x11)));
    // Right and bottom are exclusive: pixels 2 to 5 of rows 1 and 2, which are bytes 4 to 11. Both
    // edges are even, so no pixel pair is split.
    const RECT rect{2, 1, 6, 3};
    ASSERT_EQ(device->ColorFill(surface, &rect, c.color), D3D_OK);
    const std::vector<uint8_t> filled = ReadRow(surface, 1, 16);
    // YUY2 stores two pixels as Y U Y V, sharing one chroma sample.
    const std::vector<uint8_t> pair = {c.y, c.u, c.y, c.v};
    EXPECT_EQ(std::vector<uint8_t>(filled.begin() + 4, filled.begin() + 8), pair);
    EXPECT_EQ(std::vector<uint8_t>(filled.begin() + 8, filled.begin() + 12), pair);
    // Byte 3 is the last before the rectangle and byte 12 the first after it, so a fill one pair
    // too wide shows up.
    EXPECT_EQ(filled[3], 0x11) << "left of the rectangle";
    EXPECT_EQ(filled[12], 0x11) << "right of the rectangle";
    EXPECT_EQ(ReadRow(surface, 0, 16), std::vector<uint8_t>(16, 0x11)) << "above the rectangle";
}

TEST_P(ColorFillYuv, Nv12LumaAndChromaPlanes)
{
    const FillCase& c = GetParam();
    CComPtr<IDirect3DSurface9> surface = Plain(device, 8, 4, kNv12);
    ASSERT_EQ(device->ColorFill(surface, nullptr, c.color), D3D_OK);
    // Row 3 is the last luma row, so the null rectangle must have covered the full height.
    EXPECT_EQ(ReadRow(surface, 3, 8), std::vector<uint8_t>(8, c.y));
    // The chroma rows follow the four luma rows.
    EXPECT_EQ(ReadRow(surface, 5, 4), (std::vector<uint8_t>{c.u, c.v, c.u, c.v}));
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ColorFillYuv, ::testing::ValuesIn(fillCases),
    [](const ::testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

struct SameSurfaceCase {
    const char* name;
    // Edges are exclusive, so the Disjoint case, whose rectangles meet at x = 64, does not
    // overlap.
    RECT source, dest;
    HRESULT expected;
};

class StretchRectSameSurface : public D3D9Test, public ::testing::WithParamInterface<SameSurfaceCase> {};

// A copy inside one surface is accepted only without overlap and without scaling. Stretching has
// disjoint rectangles, so its refusal is due to 32x32 becoming 64x64.
TEST_P(StretchRectSameSurface, OnlyDisjointRectanglesOfOneSize)
{
    const SameSurfaceCase& c = GetParam();
    CComPtr<IDirect3DSurface9> surface = Target(device, 128, 64, D3DFMT_X8R8G8B8);
    // 128 pixels of four bytes make the 512-byte row.
    WriteRows(surface, 0, std::vector<std::vector<uint8_t>>(64, std::vector<uint8_t>(512, 0x22)));
    EXPECT_EQ(device->StretchRect(surface, &c.source, surface, &c.dest, D3DTEXF_NONE), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StretchRectSameSurface,
    ::testing::Values(
        SameSurfaceCase{"Disjoint", {0, 0, 64, 64}, {64, 0, 128, 64}, D3D_OK},
        SameSurfaceCase{"Overlapping", {0, 0, 64, 64}, {32, 0, 96, 64}, D3DERR_INVALIDCALL},
        SameSurfaceCase{"Stretching", {0, 0, 32, 32}, {64, 0, 128, 64}, D3DERR_INVALIDCALL},
        SameSurfaceCase{"WholeSurfaceOntoItself", {0, 0, 128, 64}, {0, 0, 128, 64}, D3DERR_INVALIDCALL}),
    [](const ::testing::TestParamInfo<SameSurfaceCase>& info) { return std::string(info.param.name); });

}  // namespace
