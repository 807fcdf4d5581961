// SPDX-License-Identifier: BSD-2-Clause
// The two transfers on real OpenGL and real pixels: NV12 into an OpenGL frame with BT.601
// limited-range colours, no flip and no shift; an OpenGL picture laid over black into a 32-bit
// surface; the errors of both, checked before anything is locked or changed.
#include <ogl/BridgeTestSupport.h>

#include <GL/glew.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>

using namespace testsupport::ogl;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::errors::Capture;
using testsupport::errors::Form;

namespace {

// Sends pictures through the bridge in both directions and compares the pixels read back with
// values worked out on the CPU. Tests of failures run an action through Capture, then use the
// message, the simulated platform's call trace and its live object counts to show how far the
// transfer got. The fixture opens a bridge before each test, and the adapter test replaces it with
// others on a changed machine. A direct call to a transfer must run inside OnGL, while ToOGL and
// ToD3D can be called from the test's thread.
class Transfer : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        OpenBridge();
    }

    // Moves `picture` into a new RGB24 frame and checks every pixel against the reference.
    void ExpectArrives(const Nv12Picture& picture)
    {
        const CComPtr<IDirect3DSurface9> source = Nv12Surface(picture);
        // The bridge itself names the frame format for NV12. It has to be a three-byte format in
        // R, G, B order, because the read-back and the indexing below assume that.
        const FramePtr target = MakeFrame(bridge->PixFmtD3D92Ogl(PixFmt::NV12), picture.width, picture.height);
        ToOGL(source, target);

        const std::vector<uint8_t> rgb = ReadBack(target, 3);
        int wrong = 0;
        for (unsigned row = 0; row < picture.height; ++row) {
            for (unsigned x = 0; x < picture.width; ++x) {
                const Rgb want = picture.Reference(x, row);
                // Rows follow each other without padding: in a picture 98 wide, pixel (1, 2)
                // starts at byte (2 * 98 + 1) * 3 = 591.
                const uint8_t* got = &rgb[(row * picture.width + x) * 3];
                // A difference of 2 per channel is allowed for rounding in the conversion: where
                // 255 is wanted, 253 passes and 252 counts as wrong.
                if (std::abs(got[0] - want.r) > 2 || std::abs(got[1] - want.g) > 2 || std::abs(got[2] - want.b) > 2) {
                    // Only the first five wrong pixels are printed, but all are counted. A flipped
                    // 64x48 picture could otherwise give up to 3072 messages.
                    if (++wrong <= 5)
                        ADD_FAILURE() << "pixel (" << x << ", " << row << "): got " << int(got[0]) << ", "
                                      << int(got[1]) << ", " << int(got[2]) << ", want " << want.r << ", " << want.g
                                      << ", " << want.b;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels off by more than 2";
    }
};

TEST(Bt601Reference, GivesTheKnownBarColours)
{
    struct Bar {
        int y, u, v;
        Rgb rgb;
    };
    // Limited-range values with the colours they stand for. Red, for example: 1.164 * (81 - 16) +
    // 1.596 * (240 - 128) is about 254, while green and blue come out near 0. The pixel tests rely
    // on the same conversion for their reference, so an error in it should show up here first.
    const Bar bars[] = {
        {235, 128, 128, {255, 255, 255}}, {16, 128, 128, {0, 0, 0}},   {81, 90, 240, {255, 0, 0}},
        {145, 54, 34, {0, 255, 0}},       {41, 240, 110, {0, 0, 255}},
    };
    for (const Bar& bar : bars) {
        const Rgb rgb = Bt601(bar.y, bar.u, bar.v);
        // The luma values of the bars all differ, so printing y is enough to identify the bar that
        // failed.
        EXPECT_NEAR(rgb.r, bar.rgb.r, 2) << bar.y;
        EXPECT_NEAR(rgb.g, bar.rgb.g, 2) << bar.y;
        EXPECT_NEAR(rgb.b, bar.rgb.b, 2) << bar.y;
    }
}

TEST_F(Transfer, Nv12ArrivesWithBt601ColoursRowForRow)
{
    ExpectArrives(BarsAndGradient(64, 48));
}

TEST_F(Transfer, Nv12OfAnotherSizeArrivesToo)
{
    // A row of 98 RGB pixels takes 294 bytes, not a multiple of four, so a wrong assumption about
    // row alignment would shift the rows. The second call then sends another size through the same
    // bridge.
    ExpectArrives(BarsAndGradient(98, 34));
    ExpectArrives(BarsAndGradient(64, 48));
}

TEST_F(Transfer, PictureLaidOverBlackWithHalfAlphaGivesHalfColourAndOpaqueAlpha)
{
    constexpr unsigned width = 32;
    constexpr unsigned height = 16;
    // Per quarter of the rows: opaque, alpha 0.5, alpha 0 (nothing shows), opaque again.
    const uint32_t colour = 0x00C86432u;  // R 200, G 100, B 50
    // 0x80 is 128 of 255, slightly more than a half, so the expected values below divide by 255
    // instead of using 0.5.
    const uint32_t alphas[4] = {0xFF, 0x80, 0x00, 0xFF};
    std::vector<uint32_t> pixels(width * height);
    // With 16 rows, row * 4 / height gives 0 for rows 0 to 3, 1 for rows 4 to 7, and so on. Column
    // 0 gets a colour of its own, R 16, G 32, B 48, which makes a mirrored or shifted picture
    // visible.
    for (unsigned row = 0; row < height; ++row)
        for (unsigned x = 0; x < width; ++x)
            pixels[row * width + x] = (alphas[row * 4 / height] << 24) | (x == 0 ? 0x00102030u : colour);
    const FramePtr source = MakeBgraFrame(width, height, pixels);

    for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        SCOPED_TRACE(static_cast<int>(format));
        const CComPtr<IDirect3DSurface9> target = Surface(width, height, format);
        // A grey that appears nowhere in the expected result. If the picture were blended with the
        // old contents instead of black, the transparent rows would show 0x7F where 0 is wanted.
        Fill32(target, 0x7F7F7F7Fu);
        ToD3D(target, source);

        const std::vector<uint32_t> got = Read32(target);
        for (unsigned row = 0; row < height; ++row) {
            const double alpha = alphas[row * 4 / height] / 255.0;
            // Samples columns 1, 8, 15, 22 and 29. Column 0 is left out because its colour differs
            // and is checked separately.
            for (unsigned x = 1; x < width; x += 7) {
                const uint32_t value = got[row * width + x];
                // The top byte of an X8R8G8B8 pixel has no defined meaning, so alpha is checked
                // only for the format that stores it.
                if (format == D3DFMT_A8R8G8B8) {
                    EXPECT_EQ(value >> 24, 0xFFu) << "alpha at (" << x << ", " << row << ")";
                }
                // In the half-transparent rows red should be 200 * 128 / 255, about 100.4, so 99
                // to 101 pass; in the transparent rows only 0 and 1 do.
                EXPECT_NEAR((value >> 16) & 0xFF, 200 * alpha, 1.5) << "red at (" << x << ", " << row << ")";
                EXPECT_NEAR((value >> 8) & 0xFF, 100 * alpha, 1.5) << "green at (" << x << ", " << row << ")";
                EXPECT_NEAR(value & 0xFF, 50 * alpha, 1.5) << "blue at (" << x << ", " << row << ")";
            }
            // The first column keeps its own colour: no shift, no mirror.
            EXPECT_NEAR((got[row * width] >> 16) & 0xFF, 0x10 * alpha, 1.5) << "row " << row;
        }
        // The top rows are the opaque ones, the third quarter the transparent ones: no flip.
        EXPECT_EQ(got[(height / 2 + 1) * width + 5] & 0x00FFFFFFu, 0u);
    }
}

// MoveData2D3D blends inside its own draw only: the caller's next drawing on the OpenGL thread
// finds blending off again, after either transfer.
TEST_F(Transfer, BlendingIsOffWhenEitherTransferReturns)
{
    const FramePtr picture = MakeBgraFrame(32, 16, std::vector<uint32_t>(32 * 16, 0x80C86432u));
    const CComPtr<IDirect3DSurface9> target = Surface(32, 16, D3DFMT_A8R8G8B8);
    const CComPtr<IDirect3DSurface9> source = Nv12Surface(BarsAndGradient(32, 16));
    const FramePtr received = MakeFrame(PixFmt::RGB24, 32, 16);
    struct Case {
        const char* name;
        std::function<void()> transfer;
    };
    const Case cases[] = {
        {"MoveData2D3D", [&] { bridge->MoveData2D3D(target, picture, *shaders); }},
        {"MoveData2OGL", [&] { bridge->MoveData2OGL(source, received, *shaders); }},
        {"MoveData2D3D again", [&] { bridge->MoveData2D3D(target, picture, *shaders); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as GL_TRUE, the failing value, so the test can't pass if the query below never
        // runs.
        GLboolean blending = GL_TRUE;
        // The transfer and the query share one task, so no other task can change the blend state
        // between them. Both also need the OpenGL thread, where the context is current.
        OnGL([&] {
            c.transfer();
            blending = glIsEnabled(GL_BLEND);
        });
        EXPECT_EQ(blending, GL_FALSE);
    }
}

TEST_F(Transfer, FrameLargerThanTargetFailsWithTheCopyError)
{
    const FramePtr source = MakeBgraFrame(80, 40, std::vector<uint32_t>(80 * 40, 0xFF808080u));
    const CComPtr<IDirect3DSurface9> target = Surface(64, 32, D3DFMT_A8R8G8B8);
    Fill32(target, 0xFF123456u);

    const auto caught = Capture([&] { ToD3D(target, source); });
    EXPECT_EQ(caught.form, Form::LogicError);
    // The number is D3DERR_INVALIDCALL, 0x8876086C, printed as a signed 32-bit value. The copy
    // fails because its 80x40 rectangle doesn't fit the 64x32 target.
    EXPECT_THAT(caught.message, StartsWith("StretchRect failed with hr = -2005530516, rc = "));
    EXPECT_THAT(caught.message, HasSubstr("{left = 0, top = 0, right = 80, bottom = 40}"));
    // 21 is the value of D3DFMT_A8R8G8B8, the format the target was made with.
    EXPECT_THAT(caught.message, HasSubstr(", out surface description = {Format = 21,"));
    // The top left pixel would be covered even by a copy clipped to the target, so its old value
    // rules that out.
    EXPECT_EQ(Read32(target)[0], 0xFF123456u) << "the target changed";
}

TEST_F(Transfer, FormatsTheTransfersRefuse)
{
    const FramePtr frame = MakeFrame(PixFmt::BGRA, 32, 16);
    struct Case {
        const char* name;
        std::function<void()> action;
        const char* message;
    };
    const Case cases[] = {
        {"nv12 target", [&] { ToD3D(Surface(32, 16, nv12), frame); },
         "Unsupported texture format to binding with d3d9"},
        {"a8b8g8r8 target", [&] { ToD3D(Surface(32, 16, D3DFMT_A8B8G8R8), frame); },
         "Unsupported texture format to binding with d3d9"},
        {"x8r8g8b8 source", [&] { ToOGL(Surface(32, 16, D3DFMT_X8R8G8B8), frame); },
         "Unimplemented input D3D9 surface format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::ClearTrace();
        const auto caught = Capture(c.action);
        EXPECT_EQ(caught.form, Form::LogicError);
        EXPECT_EQ(caught.message, c.message);
        EXPECT_THAT(caught.file, HasSubstr("ConnectD3D92OpenGL"));
        // The action makes its own surface after the trace was cleared, which accounts for the one
        // call. A second would mean that the bridge had begun to make a shared surface before
        // refusing the format.
        EXPECT_EQ(testsupport::sim::CountCalls("IDirect3DDevice9::CreateOffscreenPlainSurface"), 1u)
            << "only the test's";
        EXPECT_EQ(testsupport::sim::CountCalls("IDirect3DDevice9::StretchRect"), 0u);
        EXPECT_EQ(testsupport::sim::CountCalls("wglDXLockObjectsNV"), 0u);
    }
    // A refused transfer must leave no registered object behind.
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 0);
}

TEST_F(Transfer, PixFmtD3D92OglMapsNv12Only)
{
    EXPECT_EQ(bridge->PixFmtD3D92Ogl(PixFmt::NV12), PixFmt::RGB24);
    for (const PixFmt format : {PixFmt::BGRA, PixFmt::RGB24, PixFmt::BGR0}) {
        // Runs on the test's thread and still gets the format error: unlike the transfers, this
        // mapping isn't tied to the OpenGL thread.
        const auto caught = Capture([&] { bridge->PixFmtD3D92Ogl(format); });
        EXPECT_EQ(caught.form, Form::LogicError);
        EXPECT_EQ(caught.message, "Unsupported input D3D9 format");
    }
}

// A null surface, a null frame, a frame without texture, or a call off the OpenGL thread: a
// logic error before any platform call, nothing locked, nothing changed.
TEST_F(Transfer, MissingArgumentsFailBeforeAnyPlatformCall)
{
    const CComPtr<IDirect3DSurface9> nv12Source = Nv12Surface(BarsAndGradient(32, 16));
    const CComPtr<IDirect3DSurface9> rgbTarget = Surface(32, 16, D3DFMT_A8R8G8B8);
    Fill32(rgbTarget, 0xFF010203u);
    const FramePtr frame = MakeFrame(PixFmt::BGRA, 32, 16);
    FramePtr empty;
    OnGL([&] { empty = Frame::Create(); });
    // Keeps a reference in the fixture, so the frame outlives this scope. The adapter test shows
    // the list being emptied on the OpenGL thread.
    frames.push_back(empty);
    const CComPtr<IDirect3DSurface9> none;

    struct Case {
        const char* name;
        std::function<void()> action;
        const char* message;
    };
    const Case cases[] = {
        {"2ogl null surface", [&] { ToOGL(none, frame); }, "MoveData2OGL: the source surface is null"},
        {"2ogl null frame", [&] { ToOGL(nv12Source, nullptr); }, "MoveData2OGL: the target frame is null"},
        {"2ogl frame without texture", [&] { ToOGL(nv12Source, empty); },
         "MoveData2OGL: the target frame has no texture"},
        {"2ogl off the OpenGL thread", [&] { bridge->MoveData2OGL(nv12Source, frame, *shaders); },
         "MoveData2OGL must be called on the OpenGL thread"},
        {"2d3d null surface", [&] { ToD3D(none, frame); }, "MoveData2D3D: the target surface is null"},
        {"2d3d null frame", [&] { ToD3D(rgbTarget, nullptr); }, "MoveData2D3D: the source frame is null"},
        {"2d3d frame without texture", [&] { ToD3D(rgbTarget, empty); },
         "MoveData2D3D: the source frame has no texture"},
        {"2d3d off the OpenGL thread", [&] { bridge->MoveData2D3D(rgbTarget, frame, *shaders); },
         "MoveData2D3D must be called on the OpenGL thread"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Making the surfaces and frames above has left calls in the trace; without this the check
        // for an empty trace would fail.
        sim::ClearTrace();
        const auto caught = Capture(c.action);
        EXPECT_EQ(caught.form, Form::LogicError);
        EXPECT_EQ(caught.message, c.message);
        EXPECT_TRUE(caught.hasLineFeed);
        // The streamed message is evaluated only when the check fails, so front() is never called
        // on an empty trace.
        EXPECT_TRUE(sim::Trace().empty()) << "first call: " << sim::Trace().front().operation;
    }
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 0) << "no shared surface was made";
    EXPECT_EQ(Read32(rgbTarget)[0], 0xFF010203u);
}

// The conversion check concerns the adapter of the bridge's own device, not adapter 0.
TEST_F(Transfer, ConversionCheckAsksTheBridgesAdapter)
{
    struct Case {
        const char* name;
        bool adapter0ConvertsNv12;
        bool adapter1ConvertsNv12;
        bool works;
    };
    // The two cases are mirror images, so a check that asked adapter 0 would fail the first and
    // let the second through.
    const Case cases[] = {
        {"only the bridge's adapter converts", false, true, true},
        {"only adapter 0 converts", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames and shaders own OpenGL objects, so they are released on the thread that has the
        // context, before the device goes.
        OnGL([this] {
            frames.clear();
            shaders.reset();
        });
        device.reset();
        // Releasing the device only queues the bridge's close. Waiting for it here makes sure the
        // old bridge is gone before the simulated machine changes.
        AwaitQueuedOpenGLTasks();
        sim::Machine machine = sim::BuiltinMachine();
        machine.adapters.push_back(machine.adapters.front());
        // 21 and 22 are D3DFMT_A8R8G8B8 and D3DFMT_X8R8G8B8. Both adapters get the same list, so
        // NV12, added below for one of them, is the only difference.
        machine.adapters[0].convertsToX8R8G8B8 = {21, 22};
        machine.adapters[1].convertsToX8R8G8B8 = {21, 22};
        if (c.adapter0ConvertsNv12)
            machine.adapters[0].convertsToX8R8G8B8.push_back(nv12);
        if (c.adapter1ConvertsNv12)
            machine.adapters[1].convertsToX8R8G8B8.push_back(nv12);
        sim::SetMachine(machine);
        // Opens the new device on adapter 1, which exists only once SetMachine has installed the
        // machine with two adapters.
        OpenBridge(1);
        // Without a bridge (an OpenGL context of another vendor) there is nothing to transfer.
        if (HasFatalFailure())
            return;

        const CComPtr<IDirect3DSurface9> source = Nv12Surface(BarsAndGradient(32, 16));
        const FramePtr target = MakeFrame(PixFmt::RGB24, 32, 16);
        const auto caught = Capture([&] { ToOGL(source, target); });
        if (c.works) {
            EXPECT_EQ(caught.form, Form::None) << caught.message;
        } else {
            EXPECT_EQ(caught.form, Form::LogicError);
            EXPECT_EQ(caught.message, "IDirect3D9::CheckDeviceFormatConversion failed, may be device lost");
            EXPECT_EQ(testsupport::sim::CountCalls("IDirect3DDevice9::StretchRect"), 0u);
        }
    }
}

}  // namespace
