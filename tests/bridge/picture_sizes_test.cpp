// SPDX-License-Identifier: BSD-2-Clause
// MoveData2OGL into every OpenGL frame format the bridge's callers use (BGRA, RGB24, BGR24), at
// sizes up to 3840x2160, at the source's size and scaled to another. Full-frame draws of 256x256
// and more take other paths in a software rasteriser than the small pictures of the other tests
// (on Mesa's llvmpipe a "linear" fast path that swaps red and blue when the opaque copy program
// draws a four-byte texture into a BGRA target; the stand-in turns it off), so the pictures are
// checked pixel by pixel: every pixel at the source's size, the inside of every bar when scaled.
#include <ogl/BridgeTestSupport.h>

#include <cstdlib>
#include <sstream>
#include <string>

using namespace testsupport::ogl;

namespace {

struct PictureCase {
    const char* name;
    unsigned sourceWidth, sourceHeight;
    PixFmt format;
    unsigned width, height;  // of the target frame
};

std::ostream& operator<<(std::ostream& out, const PictureCase& c)
{
    return out << c.name;
}

const PictureCase pictureCases[] = {
    {"Bgra256x256", 256, 256, PixFmt::BGRA, 256, 256},
    {"Bgra1920x1080", 1920, 1080, PixFmt::BGRA, 1920, 1080},
    {"Bgra3840x2160", 3840, 2160, PixFmt::BGRA, 3840, 2160},
    {"Rgb24_1920x1080", 1920, 1080, PixFmt::RGB24, 1920, 1080},
    {"Rgb24_3840x2160", 3840, 2160, PixFmt::RGB24, 3840, 2160},
    {"Bgr24_1920x1080", 1920, 1080, PixFmt::BGR24, 1920, 1080},
    {"Bgr24_3840x2160", 3840, 2160, PixFmt::BGR24, 3840, 2160},
    {"Bgra1920x1080To3840x2160", 1920, 1080, PixFmt::BGRA, 3840, 2160},
    {"Bgra3840x2160To1280x720", 3840, 2160, PixFmt::BGRA, 1280, 720},
    {"Rgb24_720x576To1920x1080", 720, 576, PixFmt::RGB24, 1920, 1080},
    {"Bgr24_3840x2160To1920x1080", 3840, 2160, PixFmt::BGR24, 1920, 1080},
    {"Bgr24_1280x720To640x360", 1280, 720, PixFmt::BGR24, 640, 360},
};

// Where R, G, B (and A) lie in a pixel of each format, as Frame::ReadBack gives them.
struct ByteOrder {
    unsigned bytesPerPixel, r, g, b;
};

ByteOrder OrderOf(PixFmt format)
{
    switch (format) {
        case PixFmt::BGRA:
            return {4, 2, 1, 0};
        case PixFmt::BGR24:
            return {3, 2, 1, 0};
        default:
            return {3, 0, 1, 2};
    }
}

// The source pixel a target pixel's centre falls in, or false where a scaled draw's filtering
// mixes neighbours of different colours: within 2 source pixels of a bar's edge or of the middle
// row, or in the lower half's gradient. At the source's size every pixel has its own reference.
bool SourcePixel(const PictureCase& c, unsigned x, unsigned row, unsigned& sourceX, unsigned& sourceRow)
{
    if (c.width == c.sourceWidth && c.height == c.sourceHeight) {
        sourceX = x;
        sourceRow = row;
        return true;
    }
    const double sx = (x + 0.5) * c.sourceWidth / c.width;
    const double sy = (row + 0.5) * c.sourceHeight / c.height;
    sourceX = static_cast<unsigned>(sx);
    sourceRow = static_cast<unsigned>(sy);
    const double barWidth = c.sourceWidth / 8.0;
    const double intoBar = sx - barWidth * std::floor(sx / barWidth);
    return sy < c.sourceHeight / 2.0 - 2 && intoBar > 2 && intoBar < barWidth - 2;
}

class PictureSizes : public BridgeTest, public ::testing::WithParamInterface<PictureCase> {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        OpenBridge();
    }
};

TEST_P(PictureSizes, ArriveWithBt601ColoursInTheFramesByteOrder)
{
    const PictureCase& c = GetParam();
    const Nv12Picture picture = BarsAndGradient(c.sourceWidth, c.sourceHeight);
    const CComPtr<IDirect3DSurface9> source = Nv12Surface(picture);
    const FramePtr target = MakeFrame(c.format, c.width, c.height);
    ToOGL(source, target);

    const ByteOrder order = OrderOf(c.format);
    const std::vector<uint8_t> pixels = ReadBack(target, order.bytesPerPixel);
    unsigned long long checked = 0;
    unsigned long long wrong = 0;
    std::ostringstream firstWrong;
    for (unsigned row = 0; row < c.height; ++row) {
        for (unsigned x = 0; x < c.width; ++x) {
            unsigned sourceX = 0;
            unsigned sourceRow = 0;
            if (!SourcePixel(c, x, row, sourceX, sourceRow))
                continue;
            ++checked;
            const Rgb want = picture.Reference(sourceX, sourceRow);
            const uint8_t* got = &pixels[(static_cast<size_t>(row) * c.width + x) * order.bytesPerPixel];
            const bool opaque = order.bytesPerPixel == 3 || got[3] == 255;
            if (std::abs(got[order.r] - want.r) <= 2 && std::abs(got[order.g] - want.g) <= 2 &&
                std::abs(got[order.b] - want.b) <= 2 && opaque)
                continue;
            if (++wrong <= 5) {
                firstWrong << "\n  (" << x << ", " << row << "): R, G, B " << int(got[order.r]) << ", "
                           << int(got[order.g]) << ", " << int(got[order.b]);
                if (order.bytesPerPixel == 4)
                    firstWrong << ", A " << int(got[3]);
                firstWrong << ", want " << want.r << ", " << want.g << ", " << want.b;
            }
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << checked << " pixels, off by more than 2 (or not opaque):" << firstWrong.str();
    // A scaled case still checks the inside of every bar in every row of the upper half.
    EXPECT_GT(checked, static_cast<unsigned long long>(c.width) * c.height / 3);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PictureSizes, ::testing::ValuesIn(pictureCases),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
