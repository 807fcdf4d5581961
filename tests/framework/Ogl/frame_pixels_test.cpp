// SPDX-License-Identifier: BSD-2-Clause
// Real pixels through the OpenGL service: uploads, draws through the storage's framebuffer and
// quad, read-backs.
#include <ogl/OglTestSupport.h>

#include <Tarsil/Ogl/EnableState.h>
#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tarsil::Ogl;
using Tarsil::PixFmt;
using testsupport::ogl::Picture;

namespace {

// Any format other than BGRA counts as three bytes, which holds for the BGRA, BGR24 and RGB24
// frames made here. A further format needs its own case, or every pitch and pixel offset derived
// from this may be wrong.
unsigned BytesPerPixel(PixFmt format)
{
    return format == PixFmt::BGRA ? 4 : 3;
}

// Channel `c` (0 blue, 1 green, 2 red, 3 alpha) of pixel `x` of a row in `format`.
int Channel(const std::uint8_t* row, PixFmt format, unsigned x, int c)
{
    const std::uint8_t* pixel = row + x * BytesPerPixel(format);
    // A 24-bit pixel has no alpha byte, so it reads as opaque. That is also what a draw into a
    // BGRA target must produce, so one comparison serves every pair of formats.
    if (c == 3) {
        return format == PixFmt::BGRA ? pixel[3] : 255;
    }
    // RGB24 stores red first, so the index is mirrored: blue (0) is at byte 2, green stays at 1,
    // red (2) is at byte 0.
    return format == PixFmt::RGB24 ? pixel[2 - c] : pixel[c];
}

// Everything of a test runs on the OpenGL thread, with one shader storage.
class FramePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunOnOpenGLThread([this] { shaders = std::make_unique<ShaderStorage>(); });
    }
    // Left to the fixture's destructor, the storage would be destroyed on the test's own thread
    // instead of the one it was made on, where the OpenGL context is current.
    void TearDown() override
    {
        RunOnOpenGLThread([this] { shaders.reset(); });
    }

    // Call this only inside a task on the OpenGL thread, and let the returned pointer go there
    // too: the callers keep their frames local to the task, so the last reference is dropped
    // before it ends.
    boost::intrusive_ptr<Frame> Make(PixFmt format, unsigned width, unsigned height)
    {
        auto frame = Frame::Create();
        frame->Allocate(format, width, height);
        return frame;
    }

    // Draws `source` over the whole of `target`.
    void DrawInto(const Frame& source, Frame& target)
    {
        // The attachment comes first because Draw is not told the target; it draws into whatever
        // framebuffer is set up at that moment.
        shaders->FBO().Attach(*target.GetFirstTexture());
        source.Draw(shaders->Quad(), *shaders);
    }

    std::unique_ptr<ShaderStorage> shaders;
};

}  // namespace

TEST_F(FramePixels, UploadAndReadBackKeepEveryByteWithAnyPitch)
{
    struct Case {
        PixFmt format;
        unsigned width, height;
        std::size_t padding;  // bytes after each row
    };
    // Rows of 111, 101 and 3 bytes are not multiples of 4, OpenGL's default row alignment, so a
    // transfer that relied on the default would skew them. The two spare bytes of the 33-wide case
    // are not a whole RGB24 pixel either, so that pitch cannot be given as a row length in pixels.
    const std::vector<Case> cases = {
        {PixFmt::BGRA, 37, 23, 0}, {PixFmt::BGRA, 16, 9, 12}, {PixFmt::BGR24, 37, 23, 0},
        {PixFmt::BGR24, 5, 7, 1},  {PixFmt::RGB24, 33, 4, 2}, {PixFmt::RGB24, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            ::testing::Message() << "format " << int(c.format) << " " << c.width << "x" << c.height << " +"
                                 << c.padding);
        const std::size_t pitch = c.width * BytesPerPixel(c.format) + c.padding;
        const auto source = Picture(c.width, c.height, BytesPerPixel(c.format), pitch);
        // The whole buffers are compared, padding included, so bytes that ReadBack leaves alone
        // keep 0xEE and must match what the source holds after its rows.
        std::vector<std::uint8_t> back(source.size(), 0xEE);
        RunOnOpenGLThread([&] {
            auto frame = Make(c.format, c.width, c.height);
            frame->Upload(source.data(), pitch);
            frame->ReadBack(back.data(), pitch);
        });
        EXPECT_EQ(back, source);
    }
}

TEST_F(FramePixels, DrawCopiesThePictureRowForRowWithAlphaOneForTwentyFourBitSources)
{
    struct Case {
        PixFmt source;
        PixFmt target;
    };
    const std::vector<Case> cases = {
        {PixFmt::BGRA, PixFmt::BGRA},  {PixFmt::BGR24, PixFmt::BGRA},  {PixFmt::RGB24, PixFmt::BGRA},
        {PixFmt::BGRA, PixFmt::RGB24}, {PixFmt::RGB24, PixFmt::BGR24},
    };
    // Odd sizes again: a 24-bit row is 61 * 3 = 183 bytes, with no padding to round it up to 4.
    constexpr unsigned width = 61;
    constexpr unsigned height = 35;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from " << int(c.source) << " to " << int(c.target));
        const std::size_t sourcePitch = width * BytesPerPixel(c.source);
        const std::size_t targetPitch = width * BytesPerPixel(c.target);
        const auto picture = Picture(width, height, BytesPerPixel(c.source), sourcePitch);
        std::vector<std::uint8_t> back(targetPitch * height);
        RunOnOpenGLThread([&] {
            auto source = Make(c.source, width, height);
            auto target = Make(c.target, width, height);
            source->Upload(picture.data(), sourcePitch);
            DrawInto(*source, *target);
            target->ReadBack(back.data(), targetPitch);
        });
        int worst = 0;
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                // For a 24-bit target the source's alpha has nowhere to go and is not compared.
                const int channels = c.target == PixFmt::BGRA ? 4 : 3;
                for (int ch = 0; ch < channels; ++ch) {
                    // Both sides are looked up by colour, not by byte position. Blue of pixel 2 in
                    // row 1 of an RGB24 picture is byte 183 + 2 * 3 + 2 = 191.
                    const int want = Channel(&picture[y * sourcePitch], c.source, x, ch);
                    const int got = Channel(&back[y * targetPitch], c.target, x, ch);
                    worst = std::max(worst, std::abs(want - got));
                    // A difference of one is accepted because the values pass through the shader
                    // as normalised floats. The first larger one ends the test, so a wrong picture
                    // gives one message instead of thousands; the remaining format pairs are then
                    // not run.
                    if (std::abs(want - got) > 1) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << ": " << got << ", want "
                                      << want;
                        return;
                    }
                }
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST_F(FramePixels, TwentyFourBitFrameDrawsOpaqueWhateverAlphaItsStorageHolds)
{
    // The platform may give a 24-bit frame's texture a four-channel storage (an interop surface
    // in X8R8G8B8 does): its fourth byte must not reach the target.
    constexpr unsigned width = 8;
    constexpr unsigned height = 4;
    std::vector<std::uint8_t> storage(width * height * 4);
    for (std::size_t i = 0; i < storage.size(); ++i) {
        // Alpha is 0 throughout, so a fourth byte that got through would show as 0 where 255 is
        // expected. The colours wrap at 256: byte 37 holds 259 - 256 = 3.
        storage[i] = i % 4 == 3 ? 0 : static_cast<std::uint8_t>(i * 7);
    }
    std::vector<std::uint8_t> back(width * height * 4);
    RunOnOpenGLThread([&] {
        auto source = Make(PixFmt::BGR24, width, height);
        glBindTexture(GL_TEXTURE_2D, source->GetFirstTexture()->GetName());
        // This replaces the texture's storage behind the frame's back: the frame still takes
        // itself for BGR24, and only the texture now has an alpha channel.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, storage.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        auto target = Make(PixFmt::BGRA, width, height);
        DrawInto(*source, *target);
        target->ReadBack(back.data(), width * 4);
    });
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i], i % 4 == 3 ? 255 : storage[i]) << "byte " << i;
    }
}

// A viewport still sized for the source would fill only a 2x2 patch and leave the far corners
// without their colours.
TEST_F(FramePixels, AttachCoversTheWholeTargetWhateverTheSourceSize)
{
    // A 2x2 source of four colours over a 16x10 target: each corner shows its own colour.
    const std::vector<std::uint8_t> quad = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    constexpr unsigned width = 16;
    constexpr unsigned height = 10;
    std::vector<std::uint8_t> back(width * height * 4);
    RunOnOpenGLThread([&] {
        auto source = Make(PixFmt::BGRA, 2, 2);
        source->Upload(quad.data(), 8);
        auto target = Make(PixFmt::BGRA, width, height);
        DrawInto(*source, *target);
        target->ReadBack(back.data(), width * 4);
    });
    auto at = [&](unsigned x, unsigned y) {
        return std::vector<int>(&back[(y * width + x) * 4], &back[(y * width + x) * 4 + 4]);
    };
    // Only corners are checked, as they lie well away from the seams between the colours, where
    // the result would depend on the texture filter.
    EXPECT_EQ(at(0, 0), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(at(width - 1, 0), (std::vector<int>{40, 50, 60, 255}));
    EXPECT_EQ(at(0, height - 1), (std::vector<int>{70, 80, 90, 255}));
    EXPECT_EQ(at(width - 1, height - 1), (std::vector<int>{100, 110, 120, 255}));
}

TEST_F(FramePixels, EnableStateHoldsTheCapabilityForItsScope)
{
    // Both start as the opposite of what is expected, so neither check can pass unless the task
    // has set it.
    GLboolean inside = GL_FALSE;
    GLboolean after = GL_TRUE;
    RunOnOpenGLThread([&] {
        {
            // The inner braces matter: the object must be destroyed before the second query.
            EnableState blend(GL_BLEND);
            inside = glIsEnabled(GL_BLEND);
        }
        after = glIsEnabled(GL_BLEND);
    });
    EXPECT_EQ(inside, GL_TRUE);
    EXPECT_EQ(after, GL_FALSE);
}

TEST_F(FramePixels, BadRequestsThrowALogicErrorAndLeaveTheFrameAsItWas)
{
    struct Case {
        const char* name;
        std::function<void(Frame&)> call;
        const char* text;
    };
    // Far more than a 4x4 frame needs, so a short pitch that was wrongly accepted would still stay
    // inside the buffer.
    std::vector<std::uint8_t> pixels(64 * 64 * 4);
    // Each case has a single fault. The null cases pass a pitch of 64, above the 16 bytes of a
    // row, so only the pointer can be refused; 4 * 4 - 1 is one byte short.
    const std::vector<Case> cases = {
        {"NV12", [](Frame& f) { f.Allocate(PixFmt::NV12, 4, 4); }, "unsupported pixel format 23"},
        {"BGR0", [](Frame& f) { f.Allocate(PixFmt::BGR0, 4, 4); }, "unsupported pixel format 121"},
        {"zero width", [](Frame& f) { f.Allocate(PixFmt::BGRA, 0, 4); }, "size 0x4"},
        {"zero height", [](Frame& f) { f.Allocate(PixFmt::BGRA, 4, 0); }, "size 4x0"},
        {"too large", [](Frame& f) { f.Allocate(PixFmt::BGRA, 1u << 20, 4); }, "size 1048576x4"},
        {"null upload", [](Frame& f) { f.Upload(nullptr, 64); }, "null pixels"},
        {"short upload pitch", [&](Frame& f) { f.Upload(pixels.data(), 4 * 4 - 1); }, "pitch shorter than a row"},
        {"null read-back", [](Frame& f) { f.ReadBack(nullptr, 64); }, "null pixels"},
        {"short read-back pitch", [&](Frame& f) { f.ReadBack(pixels.data(), 3); }, "pitch shorter than a row"},
    };
    RunOnOpenGLThread([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // A fresh frame for each case, so that one changed by a failing case cannot affect the
            // next.
            auto frame = Make(PixFmt::BGRA, 4, 4);
            Texture* texture = frame->GetFirstTexture();
            try {
                c.call(*frame);
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& error) {
                EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
            }
            // The same texture and size as before show that Allocate refuses a request before it
            // replaces anything.
            EXPECT_EQ(frame->GetFirstTexture(), texture);
            EXPECT_EQ(frame->GetFormat(), PixFmt::BGRA);
            EXPECT_EQ(frame->GetWidth(), 4u);
            EXPECT_EQ(frame->GetHeight(), 4u);
        }
    });
}

TEST_F(FramePixels, FrameWithoutStorageRefusesDrawUploadAndReadBack)
{
    std::vector<std::uint8_t> pixels(16);
    RunOnOpenGLThread([&] {
        auto empty = Frame::Create();
        EXPECT_EQ(empty->GetFirstTexture(), nullptr);
        EXPECT_EQ(empty->GetWidth(), 0u);
        auto target = Make(PixFmt::BGRA, 2, 2);
        // With a valid target attached, the refusal of the draw can only come from the empty
        // source.
        shaders->FBO().Attach(*target->GetFirstTexture());
        // The buffer and the pitch of 16 are valid in themselves, and the expected text names the
        // absent texture, so a refusal for another reason fails the test.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { empty->Draw(shaders->Quad(), *shaders); },
                 [&] { empty->Upload(pixels.data(), 16); },
                 [&] { empty->ReadBack(pixels.data(), 16); },
             }) {
            try {
                call();
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& error) {
                EXPECT_NE(std::string(error.what()).find("no texture"), std::string::npos) << error.what();
            }
        }
        // A texture without storage cannot be a render target.
        Texture bare;
        EXPECT_THROW(shaders->FBO().Attach(bare), std::logic_error);
    });
}
