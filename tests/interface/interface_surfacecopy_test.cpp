// SPDX-License-Identifier: BSD-2-Clause
// SurfaceCopy on the platform's own StretchRect: NV12 colours converted to 32-bit RGB, and the
// documented failure for a rectangle beyond the target, with a symbolised call stack.
#include "InterfaceFixture.h"
#include <platform/PlatformUnderTest.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>

using testing::HasSubstr;
using testing::StartsWith;

namespace {

struct ColourCase {
    const char* name;
    unsigned char y, u, v;
    unsigned char r, g, b;  // BT.601 limited range
};

// Limited range puts black at luma 16 and white at 235, with 128 as neutral chroma. Grey, for
// example: (126 - 16) * 255 / 219 is about 128 in each channel.
const std::vector<ColourCase> colourCases = {
    {"White", 235, 128, 128, 255, 255, 255},
    {"Black", 16, 128, 128, 0, 0, 0},
    {"Red", 81, 90, 240, 255, 0, 0},
    {"Grey", 126, 128, 128, 128, 128, 128},
};

RECT Rect(LONG left, LONG top, LONG right, LONG bottom)
{
    RECT rc;
    rc.left = left;
    rc.top = top;
    rc.right = right;
    rc.bottom = bottom;
    return rc;
}

// Fills the whole surface with one colour, so that chroma filtering cannot change the result and a
// single pixel can stand for all. The ASSERT macros need a void function and leave only this
// helper, not the calling test.
void FillNv12(IDirect3DSurface9* surface, unsigned char y, unsigned char u, unsigned char v)
{
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), S_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    auto* bytes = static_cast<unsigned char*>(locked.pBits);
    for (UINT row = 0; row < desc.Height; ++row)
        std::memset(bytes + row * locked.Pitch, y, desc.Width);
    // The chroma plane starts after the surface's full height of luma rows and has the same pitch.
    unsigned char* chroma = bytes + desc.Height * locked.Pitch;
    // Each U, V byte pair covers a block of two by two pixels, so a 64 by 64 surface has 32 chroma
    // rows of 32 pairs.
    for (UINT row = 0; row < desc.Height / 2; ++row)
        for (UINT x = 0; x < desc.Width; x += 2) {
            chroma[row * locked.Pitch + x] = u;
            chroma[row * locked.Pitch + x + 1] = v;
        }
    surface->UnlockRect();
}

class SurfaceCopyColours : public InterfaceTest, public testing::WithParamInterface<ColourCase> {};

}  // namespace

TEST_P(SurfaceCopyColours, Nv12ToRgbWithinTheConversionsTolerance)
{
    const ColourCase& c = GetParam();
    // Wine converts with full range (white comes out as (236, 234, 236)); real drivers with
    // limited range.
    const int tolerance = testsupport::platform::OnWine() ? 24 : 3;
    if (testsupport::platform::OnWine())
        std::printf("note: Wine gap: %s (tolerance %d)\n", testsupport::platform::gapFullRangeNv12, tolerance);

    CComPtr<IDirect3DSurface9> source = ProcessorSurface(64, 64, nv12Format);
    CComPtr<IDirect3DSurface9> target = device->CreateRenderTargetSurface(64, 64, D3DFMT_X8R8G8B8);
    ASSERT_TRUE(source && target);
    FillNv12(source, c.y, c.u, c.v);
    device->SurfaceCopy(Rect(0, 0, 64, 64), source, target);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(target->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
    // Pixel (20, 20), at four bytes per pixel, lies well inside the copied rectangle, away from
    // its edges.
    const auto* pixel = static_cast<const unsigned char*>(locked.pBits) + 20 * locked.Pitch + 20 * 4;
    // X8R8G8B8 is a little-endian 32-bit value, so blue comes first in memory. The channels are
    // copied out before UnlockRect, after which the pointer is no longer valid, and as ints, so
    // that the differences below can be negative.
    const int b = pixel[0], g = pixel[1], r = pixel[2];
    target->UnlockRect();
    EXPECT_LE(std::abs(r - c.r), tolerance) << "R " << r;
    EXPECT_LE(std::abs(g - c.g), tolerance) << "G " << g;
    EXPECT_LE(std::abs(b - c.b), tolerance) << "B " << b;
}

INSTANTIATE_TEST_SUITE_P(
    Colours, SurfaceCopyColours, testing::ValuesIn(colourCases),
    [](const testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST_F(InterfaceTest, SurfaceCopyBeyondTheTargetFailsWithTheDocumentedText)
{
    // The source is 128 by 128 so that the rectangle fits it exactly: only the 64 by 64 target is
    // exceeded.
    CComPtr<IDirect3DSurface9> source = ProcessorSurface(128, 128, nv12Format);
    CComPtr<IDirect3DSurface9> target = device->CreateRenderTargetSurface(64, 64, D3DFMT_X8R8G8B8);
    ASSERT_TRUE(source && target);
    try {
        device->SurfaceCopy(Rect(0, 0, 128, 128), source, target);
        // FAIL returns from the test without throwing by default, so the handler below does not
        // catch it.
        FAIL() << "a rectangle beyond the target was copied";
    } catch (const std::logic_error& error) {
        // The text gives the formats as decimal numbers: 842094158 is the NV12 code of the source,
        // and 22, checked below, is D3DFMT_X8R8G8B8 of the target.
        EXPECT_THAT(
            error.what(), StartsWith("StretchRect failed with hr = -2005530516, rc = {left = 0, top = 0, right = "
                                     "128, bottom = 128}, in surface description = {Format = 842094158"));
        EXPECT_THAT(error.what(), HasSubstr("out surface description = {Format = 22"));
        // Symbolised: the frames name the functions, this test's own among them.
        EXPECT_THAT(CallStackOf(error), HasSubstr("SurfaceCopyBeyondTheTargetFailsWithTheDocumentedText"));
        EXPECT_THAT(CallStackOf(error), HasSubstr("SurfaceCopy"));
    }
    // The device copies again after the failure.
    EXPECT_NO_THROW(device->SurfaceCopy(Rect(0, 0, 64, 64), source, target));
}
