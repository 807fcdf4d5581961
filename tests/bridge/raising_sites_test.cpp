// SPDX-License-Identifier: BSD-2-Clause
// Every raising site of the bridge that a caller can reach, each made to raise: the error records
// the bridge's source and the raising function, and its text is the whole text of the tests' table.
#include <errors/ErrorTable.h>
#include <ogl/BridgeTestSupport.h>

#include <gmock/gmock.h>

#include <functional>
#include <string>

using namespace testsupport::ogl;
using ::testing::HasSubstr;
using testsupport::errors::Capture;
using testsupport::errors::ErrorTable;
using testsupport::errors::ErrorText;
using testsupport::errors::Form;
using testsupport::errors::MatchesPattern;

namespace {

// Runs a table of actions against one open bridge, each paired with the message pattern and
// function name that its error must carry. The test builds the surfaces and frames that the
// actions share once, then captures what each action raises and compares form, text, file and
// function. Some actions raise through bad arguments, others by arming a simulated platform
// failure just before the transfer. Each case is finally looked up in the shared error table, so
// the two lists can't drift apart unnoticed.
const char* const bridgeSource = "Proc/D3D9Core/ConnectD3D92OpenGL";

class BridgeRaisingSites : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        OpenBridge();
    }
};

TEST_F(BridgeRaisingSites, RecordTheBridgesSourceFunctionAndWholeText)
{
    const CComPtr<IDirect3DSurface9> nv12Source = Nv12Surface(BarsAndGradient(32, 16));
    const CComPtr<IDirect3DSurface9> rgbTarget = Surface(32, 16, D3DFMT_A8R8G8B8);
    const FramePtr frame = MakeFrame(PixFmt::BGRA, 32, 16);
    FramePtr untextured;
    OnGL([&] { untextured = Frame::Create(); });
    // The fixture's list holds a second reference, so the local handle isn't the last one when the
    // test body ends on the test's own thread.
    frames.push_back(untextured);
    const CComPtr<IDirect3DSurface9> none;
    // Each case's shared surface must be new: a size of its own.
    unsigned size = 16;
    const auto freshNv12 = [&] {
        // The size grows before it is used, so successive calls give widths 32, 48, 64 and 80. The
        // counter is captured by reference: reordering the cases changes which width each one
        // gets, but no width repeats.
        size += 16;
        return Nv12Surface(BarsAndGradient(size, 16));
    };

    struct Case {
        const char* name;
        // Runs on the test's thread. That is why the two cases that call the bridge directly meet
        // the thread check, while those going through ToOGL and ToD3D get past it.
        std::function<void()> raise;
        // Goes through MatchesPattern instead of a plain comparison because some texts contain
        // <system>, which isn't literal text. The table lookup below compares the pattern itself,
        // character for character.
        const char* pattern;
        const char* function;
    };
    // The opening parenthesis ends the name, so the substring check can't accept a longer function
    // name with the same beginning. The table lookup needs exactly this spelling too.
    const char* const toOGL = "ConnectD3D92OpenGLImpl::MoveData2OGL(";
    const char* const toD3D = "ConnectD3D92OpenGLImpl::MoveData2D3D(";
    const char* const made = "SharedSurface::SharedSurface(";
    const char* const locked = "SharedSurface::Lock(";
    const Case cases[] = {
        {"2ogl off the OpenGL thread", [&] { bridge->MoveData2OGL(nv12Source, frame, *shaders); },
         "MoveData2OGL must be called on the OpenGL thread", toOGL},
        {"2ogl null surface", [&] { ToOGL(none, frame); }, "MoveData2OGL: the source surface is null", toOGL},
        {"2ogl null frame", [&] { ToOGL(nv12Source, nullptr); }, "MoveData2OGL: the target frame is null", toOGL},
        {"2ogl frame without texture", [&] { ToOGL(nv12Source, untextured); },
         "MoveData2OGL: the target frame has no texture", toOGL},
        {"2ogl undescribed source",
         [&] {
             // Armed inside the action, so neither the shared surfaces made above nor an earlier
             // case can use up the fault.
             sim::InjectFault({"IDirect3DSurface9::GetDesc", 1, D3DERR_INVALIDCALL, 0});
             ToOGL(nv12Source, frame);
         },
         "Can't get surface description", toOGL},
        {"2ogl 32-bit source", [&] { ToOGL(rgbTarget, frame); }, "Unimplemented input D3D9 surface format", toOGL},
        {"2ogl conversion check",
         [&] {
             sim::InjectFault({"IDirect3D9::CheckDeviceFormatConversion", 1, D3DERR_DEVICELOST, 0});
             ToOGL(nv12Source, frame);
         },
         "IDirect3D9::CheckDeviceFormatConversion failed, may be device lost", toOGL},
        {"2d3d off the OpenGL thread", [&] { bridge->MoveData2D3D(rgbTarget, frame, *shaders); },
         "MoveData2D3D must be called on the OpenGL thread", toD3D},
        {"2d3d null surface", [&] { ToD3D(none, frame); }, "MoveData2D3D: the target surface is null", toD3D},
        {"2d3d null frame", [&] { ToD3D(rgbTarget, nullptr); }, "MoveData2D3D: the source frame is null", toD3D},
        {"2d3d frame without texture", [&] { ToD3D(rgbTarget, untextured); },
         "MoveData2D3D: the source frame has no texture", toD3D},
        {"2d3d undescribed target",
         [&] {
             // Both directions give the same text for this failure; only the function name tells
             // the two sites apart.
             sim::InjectFault({"IDirect3DSurface9::GetDesc", 1, D3DERR_INVALIDCALL, 0});
             ToD3D(rgbTarget, frame);
         },
         "Can't get surface description", toD3D},
        {"pixel format", [&] { bridge->PixFmtD3D92Ogl(PixFmt::BGRA); }, "Unsupported input D3D9 format",
         "ConnectD3D92OpenGLImpl::PixFmtD3D92Ogl("},
        {"nv12 shared surface", [&] { ToD3D(Surface(32, 16, nv12), frame); },
         "Unsupported texture format to binding with d3d9", made},
        {"shared surface not made",
         [&] {
             // The source is made before the fault is armed. In the other order the fault could
             // hit the test's own surface, and the transfer would never be reached.
             const CComPtr<IDirect3DSurface9> source = freshNv12();
             sim::InjectFault({"IDirect3DDevice9::CreateOffscreenPlainSurface", 1, E_OUTOFMEMORY, 0});
             ToOGL(source, frame);
         },
         "Can't create shared surface", made},
        {"shared surface not registered",
         [&] {
             const CComPtr<IDirect3DSurface9> source = freshNv12();
             sim::InjectFault({"wglDXRegisterObjectNV", 1, E_FAIL, ERROR_OPEN_FAILED});
             ToOGL(source, frame);
         },
         "<system>", made},
        {"access mode not changed",
         [&] {
             const CComPtr<IDirect3DSurface9> source = freshNv12();
             sim::InjectFault({"wglDXObjectAccessNV", 1, E_FAIL, ERROR_INVALID_DATA});
             ToOGL(source, frame);
         },
         "Can't change access mode to surfase: <system>", locked},
        {"not locked",
         [&] {
             const CComPtr<IDirect3DSurface9> source = freshNv12();
             sim::InjectFault({"wglDXLockObjectsNV", 1, E_FAIL, ERROR_BUSY});
             ToOGL(source, frame);
         },
         "<system>", locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caught = Capture(c.raise);
        // Clears a fault that the action never reached, which would otherwise strike in the next
        // case.
        sim::ClearFaults();
        EXPECT_EQ(caught.form, Form::LogicError) << caught.what;
        EXPECT_TRUE(caught.hasLineFeed);
        EXPECT_TRUE(MatchesPattern(c.pattern, caught.message)) << caught.message;
        EXPECT_THAT(caught.file, HasSubstr(bridgeSource));
        EXPECT_THAT(caught.function, HasSubstr(c.function));
        // The table holds the text for this function and source.
        bool listed = false;
        // Pattern, function and source must agree within one entry, since a text such as "Can't
        // get surface description" belongs to two functions. The conversions to std::string make
        // this compare characters, not pointer addresses.
        for (const ErrorText& entry : ErrorTable())
            listed = listed || (std::string(entry.pattern) == c.pattern && std::string(entry.function) == c.function &&
                                std::string(entry.source) == bridgeSource);
        EXPECT_TRUE(listed);
    }
}

}  // namespace
