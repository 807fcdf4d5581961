// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/MediaUtils/PicturePad.h>

#include "FakeFrame.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tarsil::PixFmt;
using Tarsil::Proc::PictirePadCommon;

// Checks that PictirePadCommon paints the borders of a picture and nothing else, and that it
// refuses bad input before the first write. The expected picture is worked out separately, byte by
// byte: InBorder decides for a pixel, SampleInBorder for a sample of a subsampled plane, and
// ExpectPadded compares each byte of a FakeFrame with the colour, the original pattern or the
// padding fill. The refusal tests instead copy the planes beforehand and demand that they are
// unchanged after the exception.
struct Borders {
    unsigned int left, top, right, bottom;
};

// Gives the trace text of a case, such as "nv12 8x6 borders l2 t2 r2 b2".
std::string Describe(PixFmt format, unsigned int width, unsigned int height, Borders b)
{
    std::ostringstream text;
    text << Tarsil::PixFmtDescription::Find(format)->GetName() << " " << width << "x" << height << " borders l"
         << b.left << " t" << b.top << " r" << b.right << " b" << b.bottom;
    return text.str();
}

// Needs right <= width and bottom <= height, as the unsigned differences would wrap otherwise. For
// 8x6 with left 2, top 1, right 3, bottom 2 the border is columns 0, 1 and 5 to 7, and rows 0, 4
// and 5.
bool InBorder(unsigned int x, unsigned int y, unsigned int width, unsigned int height, Borders b)
{
    return x < b.left || y < b.top || x >= width - b.right || y >= height - b.bottom;
}

// Whether a sample of a plane subsampled by (2^shiftX, 2^shiftY) must be painted: any visible
// pixel that it covers lies in a border.
bool SampleInBorder(
    unsigned int sx, unsigned int sy, int shiftX, int shiftY, unsigned int width, unsigned int height, Borders b)
{
    // The sample covers a block of pixels, cut off at the picture's edge. With width 9 and shift
    // 1, sample 4 stands for columns 8 and 9, of which only 8 exists.
    for (unsigned int y = sy << shiftY; y < ((sy + 1) << shiftY) && y < height; ++y) {
        for (unsigned int x = sx << shiftX; x < ((sx + 1) << shiftX) && x < width; ++x) {
            // One border pixel is enough. With a left border of 1, chroma sample 0 covers columns
            // 0 and 1 and is painted although column 1 belongs to the picture.
            if (InBorder(x, y, width, height, b)) {
                return true;
            }
        }
    }
    return false;
}

// Checks every byte of the frame: border samples hold the colour, other visible samples their
// pattern value, and the padding after each row is untouched.
void ExpectPadded(FakeFrame& frame, const FakeFrame& original, Borders b, const std::vector<unsigned char>& colour)
{
    const Tarsil::PixFmtDescription* description = Tarsil::PixFmtDescription::Find(frame.GetPixelFormat());
    const unsigned int width = frame.GetFrameInfo().width;
    const unsigned int height = frame.GetFrameInfo().height;
    // The colour holds the bytes of one pixel per plane, one plane after the other. For NV12 the
    // luma byte is at 0 and the two chroma bytes start at 1.
    size_t colourOffset = 0;
    int wrong = 0;
    for (size_t plane = 0; plane < frame.planes.size(); ++plane) {
        const int pixelBytes = description->GetPlanePixelSize(static_cast<unsigned char>(plane));
        const int shiftX = description->GetPlaneShiftX(static_cast<unsigned char>(plane));
        const int shiftY = description->GetPlaneShiftY(static_cast<unsigned char>(plane));
        const FakeFrame::Plane& p = frame.planes[plane];
        for (int y = 0; y < p.rows; ++y) {
            // Runs to the stride and not just to the row's end, so that the padding is compared
            // too.
            for (int byteX = 0; byteX < p.stride; ++byteX) {
                unsigned char expected;
                if (byteX >= p.rowBytes) {
                    // This test comes first because bytes past the row belong to no sample.
                    expected = FakeFrame::untouched;
                } else if (SampleInBorder(byteX / pixelBytes, y, shiftX, shiftY, width, height, b)) {
                    // Byte 9 of a BGRA row is byte 1 of pixel 2: the division finds the sample,
                    // the remainder the byte within its colour.
                    expected = colour[colourOffset + byteX % pixelBytes];
                } else {
                    // At is not a const method, hence the cast; the original is only read.
                    expected = const_cast<FakeFrame&>(original).At(plane, byteX, y);
                }
                // The counter grows only on a mismatch. The first five are reported in detail and
                // the rest just counted, so a badly wrong picture does not flood the log.
                if (frame.At(plane, byteX, y) != expected && ++wrong <= 5) {
                    ADD_FAILURE() << "plane " << plane << " byte " << byteX << " row " << y << ": "
                                  << int(frame.At(plane, byteX, y)) << ", expected " << int(expected);
                }
            }
        }
        colourOffset += pixelBytes;
    }
    EXPECT_EQ(wrong, 0);
}

struct PadCase {
    PixFmt format;
    unsigned int width, height;
    Borders borders;
};

// Borders that add up to the full width or height are valid and paint everything; zero borders
// must leave the picture as it was.
const std::vector<PadCase> padCases = {
    {PixFmt::BGRA, 8, 6, {2, 1, 3, 2}}, {PixFmt::BGRA, 8, 6, {0, 0, 0, 0}},
    {PixFmt::BGRA, 8, 6, {8, 0, 0, 0}},                                       // the whole width
    {PixFmt::BGRA, 8, 6, {0, 3, 0, 3}},                                       // the whole height
    {PixFmt::BGR0, 5, 4, {0, 0, 1, 0}}, {PixFmt::RGB24, 7, 5, {1, 2, 2, 1}},  // 3-byte pixels
    {PixFmt::NV12, 8, 6, {2, 2, 2, 2}},                                       // even borders: chroma exactly half
    {PixFmt::NV12, 9, 7, {1, 3, 3, 1}},  // odd borders and size: chroma samples straddle
    {PixFmt::NV12, 9, 7, {0, 0, 0, 1}}, {PixFmt::NV12, 1, 1, {1, 0, 0, 0}},
};

TEST(PictirePadCommon, PaintsExactlyTheBordersOfEveryPlane)
{
    for (const PadCase& c : padCases) {
        SCOPED_TRACE(Describe(c.format, c.width, c.height, c.borders));
        boost::intrusive_ptr<FakeFrame> frame(new FakeFrame(c.format, c.width, c.height));
        // A second frame with the same pattern supplies the expected value of the pixels that must
        // survive.
        boost::intrusive_ptr<FakeFrame> original(new FakeFrame(c.format, c.width, c.height));
        frame->FillPattern();
        original->FillPattern();
        // Bytes that differ from plane to plane and within a pixel, so that a plane painted
        // with another plane's colour, or bytes swapped, show up.
        const std::vector<unsigned char> colour = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};

        // The handle is to a const frame, yet the padding is painted into that frame itself, which
        // is then compared.
        PictirePadCommon(
            boost::intrusive_ptr<const Tarsil::Proc::IDataVideo>(frame), c.borders.left, c.borders.top, c.borders.right,
            c.borders.bottom, colour.data());
        ExpectPadded(*frame, *original, c.borders, colour);
    }
}

// Every row must throw invalid_argument and leave the pixels alone.
TEST(PictirePadCommon, RefusesBadArgumentsBeforeWriting)
{
    struct BadCase {
        const char* what;
        bool nullFrame;
        bool nullColour;
        PixFmt format;
        Borders borders;
    };
    // The picture is 8x6, so 5 + 4 = 9 is too wide and 4 + 3 = 7 too high. In the wrapping row 1 +
    // 0xFFFFFFFF is 0 in 32 bits, which a check of the plain sum would accept.
    const std::vector<BadCase> cases = {
        {"null frame", true, false, PixFmt::BGRA, {1, 1, 1, 1}},
        {"null colour", false, true, PixFmt::BGRA, {1, 1, 1, 1}},
        {"left + right above the width", false, false, PixFmt::BGRA, {5, 0, 4, 0}},
        {"top + bottom above the height", false, false, PixFmt::NV12, {0, 4, 0, 3}},
        {"sum that wraps around 32 bits", false, false, PixFmt::BGRA, {1, 0, 0xFFFFFFFFu, 0}},
        {"format without a known layout", false, false, static_cast<PixFmt>(122), {1, 0, 0, 0}},
    };
    const unsigned char colour[4] = {1, 2, 3, 4};
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made for the null frame row too, where it is simply not passed on. For the format
        // without a layout it has no planes, so there the exception is the whole check.
        boost::intrusive_ptr<FakeFrame> frame(new FakeFrame(c.format, 8, 6));
        frame->FillPattern();
        const std::vector<FakeFrame::Plane> before = frame->planes;
        boost::intrusive_ptr<const Tarsil::Proc::IDataVideo> handle;
        if (!c.nullFrame) {
            handle = frame;
        }
        EXPECT_THROW(
            PictirePadCommon(
                handle, c.borders.left, c.borders.top, c.borders.right, c.borders.bottom,
                c.nullColour ? nullptr : colour),
            std::invalid_argument);
        for (size_t plane = 0; plane < before.size(); ++plane) {
            EXPECT_EQ(frame->planes[plane].bytes, before[plane].bytes) << "plane " << plane;
        }
    }
}

// The frame refuses the writable view of its second plane only: the first must stay unpainted
// too, so the views are all taken before anything is written.
TEST(PictirePadCommon, AFrameThatRefusesAWritableViewRefusesThePadding)
{
    boost::intrusive_ptr<FakeFrame> frame(new FakeFrame(PixFmt::NV12, 8, 6));
    frame->FillPattern();
    // Plane 1 is the chroma plane, so the refusal comes after plane 0 has already been handed out.
    frame->refusedPlane = 1;
    const std::vector<FakeFrame::Plane> before = frame->planes;
    const unsigned char colour[3] = {16, 128, 128};
    EXPECT_THROW(PictirePadCommon(frame, 2, 2, 2, 2, colour), std::logic_error);
    for (size_t plane = 0; plane < before.size(); ++plane) {
        EXPECT_EQ(frame->planes[plane].bytes, before[plane].bytes) << "plane " << plane;
    }
}

// A frame that reports more pixels than its planes hold is refused whole; widths above INT_MAX
// must be compared as the unsigned widths the rows are filled with.
TEST(PictirePadCommon, APictureWiderOrTallerThanItsPlanesIsRefused)
{
    struct SizeCase {
        const char* what;
        PixFmt format;
        unsigned int width;
        unsigned int height;
    };
    // The planes are always built for 8x6. A width of 9 needs 36 bytes where a BGRA row has 32.
    // The width 0x80000008 is negative as an int, and times 4 in 32 bits it gives 32, just the
    // length of the real row, so either shortcut would let it pass.
    const std::vector<SizeCase> cases = {
        {"one column more", PixFmt::BGRA, 9, 6},
        {"one row more", PixFmt::NV12, 8, 7},
        {"width just above INT_MAX", PixFmt::BGRA, 0x80000008u, 6},
        {"largest width", PixFmt::NV12, 0xFFFFFFFFu, 6},
        {"largest height", PixFmt::BGRA, 8, 0xFFFFFFFFu},
    };
    const unsigned char colour[4] = {1, 2, 3, 4};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        boost::intrusive_ptr<FakeFrame> frame(new FakeFrame(c.format, 8, 6));
        frame->FillPattern();
        // Comes after the planes were built, so only the reported size changes and the buffers
        // keep theirs.
        frame->ReportSize(c.width, c.height);
        const std::vector<FakeFrame::Plane> before = frame->planes;
        // Borders of 1 fit each reported size, so it is the planes that must cause the refusal.
        EXPECT_THROW(PictirePadCommon(frame, 1, 1, 1, 1, colour), std::logic_error);
        for (size_t plane = 0; plane < before.size(); ++plane) {
            EXPECT_EQ(frame->planes[plane].bytes, before[plane].bytes) << "plane " << plane;
        }
    }
}

}  // namespace
