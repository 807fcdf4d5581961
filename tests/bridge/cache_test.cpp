// SPDX-License-Identifier: BSD-2-Clause
// The cache of shared surfaces: one surface and texture per format and size, at most 8 of them
// with the least recently used going first, access changes only when the mode changes,
// construction failures that leave nothing behind, and transfers that fail at any platform call
// or in the drawing and still leave the shared surface unlocked for the next one.
#include <ogl/BridgeTestSupport.h>

#include <Tarsil/Ogl/Texture.h>

#include <GL/glew.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport::ogl;
using testsupport::errors::Capture;
using testsupport::errors::Form;
using testsupport::sim::CountCalls;

namespace {

class Cache : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        OpenBridge();
    }

    // A transfer of a grey BGRA frame of that size into a new target of `format`; checks the
    // pixels it gives.
    void TransferTo(D3DFORMAT format, unsigned width, unsigned height)
    {
        const FramePtr source = MakeBgraFrame(width, height, std::vector<uint32_t>(width * height, 0xFF604020u));
        const CComPtr<IDirect3DSurface9> target = Surface(width, height, format);
        ToD3D(target, source);
        const auto pixels = Read32(target);
        EXPECT_EQ(pixels.back() & 0x00FFFFFFu, 0x604020u);
    }

    // MoveData2OGL of a bars picture of that size; checks one bar of the result.
    void TransferToOGL(unsigned width, unsigned height)
    {
        const CComPtr<IDirect3DSurface9> source = Nv12Surface(BarsAndGradient(width, height));
        const FramePtr target = MakeFrame(PixFmt::RGB24, width, height);
        ToOGL(source, target);
        const auto rgb = ReadBack(target, 3);
        EXPECT_NEAR(rgb[0], 255, 2) << "the white bar";
    }
};

size_t Creations()
{
    return CountCalls("IDirect3DDevice9::CreateOffscreenPlainSurface");
}

TEST_F(Cache, SameFormatAndSizeReuseOneSurfaceAndAnyChangeMakesAnother)
{
    struct Case {
        const char* name;
        D3DFORMAT format;
        unsigned width;
        unsigned height;
        size_t creations;
    };
    const Case cases[] = {
        {"same again", D3DFMT_A8R8G8B8, 64, 32, 0},
        {"another width", D3DFMT_A8R8G8B8, 66, 32, 1},
        {"another height", D3DFMT_A8R8G8B8, 64, 34, 1},
        {"another format", D3DFMT_X8R8G8B8, 64, 32, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OnGL([this] { frames.clear(); });
        device.reset();
        AwaitQueuedOpenGLTasks();
        bridge = nullptr;
        sim::Reset();
        OpenBridge();

        TransferTo(D3DFMT_A8R8G8B8, 64, 32);
        EXPECT_EQ(Creations(), 2u) << "the target and one shared surface";
        EXPECT_EQ(CountCalls("wglDXRegisterObjectNV"), 1u);
        sim::ClearTrace();

        TransferTo(c.format, c.width, c.height);
        EXPECT_EQ(Creations(), 1 + c.creations) << "the target and the new shared surfaces";
        EXPECT_EQ(CountCalls("wglDXRegisterObjectNV"), c.creations);
        EXPECT_EQ(sim::Live(sim::Object::InteropObject), static_cast<long>(1 + c.creations));
    }
}

TEST_F(Cache, SameSizeInBothDirectionsSharesOneSurface)
{
    TransferToOGL(64, 32);
    TransferTo(D3DFMT_X8R8G8B8, 64, 32);
    TransferToOGL(64, 32);
    EXPECT_EQ(CountCalls("wglDXRegisterObjectNV"), 1u);
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 1);
}

// A new surface has write-discard access: only a change of mode asks wglDXObjectAccessNV.
TEST_F(Cache, AccessModeChangesOnlyWhenTheModeDiffers)
{
    struct Step {
        const char* name;
        bool toOpenGL;
        size_t accessCalls;  // so far
    };
    const Step steps[] = {
        {"first to OpenGL: read-only", true, 1},  {"to OpenGL again", true, 1},
        {"to Direct3D: write-discard", false, 2}, {"to Direct3D again", false, 2},
        {"to OpenGL: read-only", true, 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.toOpenGL)
            TransferToOGL(64, 32);
        else
            TransferTo(D3DFMT_X8R8G8B8, 64, 32);
        EXPECT_EQ(CountCalls("wglDXObjectAccessNV"), step.accessCalls);
    }
    EXPECT_EQ(CountCalls("wglDXLockObjectsNV"), 5u);
    EXPECT_EQ(CountCalls("wglDXUnlockObjectsNV"), 5u);
}

TEST_F(Cache, FirstTransferToDirect3DMakesNoAccessChange)
{
    TransferTo(D3DFMT_A8R8G8B8, 64, 32);
    EXPECT_EQ(CountCalls("wglDXObjectAccessNV"), 0u);
}

// 64 frame sizes through MoveData2D3D, as a window resized again and again gives them: the cache
// keeps at most 8 shared surfaces and registrations, each evicted one is unregistered on the
// OpenGL thread and its surface released, every picture is right, and the device's release tears
// down the 8 left as it tears down any cache.
TEST_F(Cache, SixtyFourSizesKeepAtMostEightSharedSurfaces)
{
    std::thread::id glThread;
    OnGL([&] { glThread = std::this_thread::get_id(); });
    const long surfacesBefore = sim::Live(sim::Object::Surface);
    for (unsigned i = 0; i < 64; ++i) {
        SCOPED_TRACE("size " + std::to_string(i));
        const unsigned width = 16 + i;
        const unsigned height = 8 + i % 5;
        std::vector<uint32_t> pixels(width * height);
        for (unsigned row = 0; row < height; ++row)
            for (unsigned x = 0; x < width; ++x)
                pixels[row * width + x] = 0xFF000000u | (i * 4) << 16 | (x * 5 % 256) << 8 | (row * 29 % 256);
        const FramePtr source = MakeBgraFrame(width, height, pixels);
        const CComPtr<IDirect3DSurface9> target = Surface(width, height, D3DFMT_X8R8G8B8);
        ToD3D(target, source);
        const std::vector<uint32_t> got = Read32(target);
        size_t wrong = 0;
        for (size_t p = 0; p < pixels.size(); ++p)
            wrong += (got[p] & 0x00FFFFFFu) != (pixels[p] & 0x00FFFFFFu);
        EXPECT_EQ(wrong, 0u) << "pixels differ";
        EXPECT_LE(sim::Live(sim::Object::InteropObject), 8);
    }
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 8);
    EXPECT_EQ(sim::Live(sim::Object::Surface) - surfacesBefore, 8) << "surfaces besides the 8 cached ones";
    EXPECT_EQ(CountCalls("wglDXRegisterObjectNV"), 64u);
    const auto unregistered = testsupport::sim::CallsOf("wglDXUnregisterObjectNV");
    EXPECT_EQ(unregistered.size(), 64u - 8u);
    for (const auto& call : unregistered)
        EXPECT_EQ(call.thread, glThread);
    EXPECT_EQ(CountCalls("wglDXLockObjectsNV"), CountCalls("wglDXUnlockObjectsNV"));

    OnGL([this] { frames.clear(); });
    sim::ClearTrace();
    device.reset();
    AwaitQueuedOpenGLTasks();
    bridge = nullptr;
    std::vector<std::string> teardown(8, "wglDXUnregisterObjectNV");
    teardown.push_back("wglDXCloseDeviceNV");
    EXPECT_EQ(testsupport::sim::OperationsWithPrefix("wglDX"), teardown);
    for (const auto& call : sim::Trace()) {
        if (call.operation.compare(0, 5, "wglDX") == 0) {
            EXPECT_EQ(call.thread, glThread) << call.operation;
        }
    }
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 0);
    EXPECT_EQ(sim::Live(sim::Object::Surface), surfacesBefore);
}

// The text after `key` in a trace's arguments, up to the next space.
std::string Argument(const sim::Call& call, const std::string& key)
{
    const auto at = call.arguments.find(key);
    if (at == std::string::npos)
        return {};
    const auto from = at + key.size();
    return call.arguments.substr(from, call.arguments.find(' ', from) - from);
}

// Which entry goes when a ninth size comes: the one used least recently, in either direction,
// whatever the order in which the entries were made.
TEST_F(Cache, TheLeastRecentlyUsedSizeGoesFirst)
{
    struct Step {
        char size;      // 'A'.. : a width of its own
        bool toOpenGL;  // MoveData2OGL, otherwise MoveData2D3D; both use X8R8G8B8 entries
        bool makes;     // a new shared surface
        char evicted;   // the size whose entry goes, or 0
    };
    const Step steps[] = {
        {'A', false, true, 0},   {'B', false, true, 0},   {'C', true, true, 0},    {'D', false, true, 0},
        {'E', false, true, 0},   {'F', true, true, 0},    {'G', false, true, 0},   {'H', false, true, 0},
        {'A', false, false, 0},  {'I', false, true, 'B'}, {'B', true, true, 'C'},  {'H', true, false, 0},
        {'C', false, true, 'D'}, {'A', true, false, 0},   {'J', false, true, 'E'}, {'F', false, false, 0},
        {'K', true, true, 'G'},  {'K', false, false, 0},  {'L', false, true, 'I'},
    };
    std::map<std::string, char> sizeOfObject;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("step ") + step.size);
        const unsigned width = 16 + 2 * static_cast<unsigned>(step.size - 'A');
        sim::ClearTrace();
        if (step.toOpenGL)
            TransferToOGL(width, 8);
        else
            TransferTo(D3DFMT_X8R8G8B8, width, 8);

        EXPECT_EQ(CountCalls("wglDXRegisterObjectNV"), step.makes ? 1u : 0u);
        const auto locks = testsupport::sim::CallsOf("wglDXLockObjectsNV");
        ASSERT_EQ(locks.size(), 1u);
        const std::string object = Argument(locks[0], "objects=");
        if (step.makes)
            sizeOfObject[object] = step.size;
        EXPECT_EQ(sizeOfObject[object], step.size) << "the transfer used another size's entry";

        const auto unregistered = testsupport::sim::CallsOf("wglDXUnregisterObjectNV");
        ASSERT_EQ(unregistered.size(), step.evicted ? 1u : 0u);
        if (step.evicted) {
            EXPECT_EQ(sizeOfObject[Argument(unregistered[0], "object=")], step.evicted);
        }
        EXPECT_EQ(sim::Live(sim::Object::InteropObject), std::min<long>(8, sizeOfObject.size()));
    }
}

// Each step of making a shared surface failing in turn: the transfer fails with the step's text,
// leaves no entry, no registration and no platform object, and the next transfer tries again.
TEST_F(Cache, FailedConstructionLeavesNothingAndTheNextTransferTriesAgain)
{
    struct Case {
        const char* name;
        sim::Fault fault;
        const char* message;
    };
    const Case cases[] = {
        {"surface refused",
         {"IDirect3DDevice9::CreateOffscreenPlainSurface", 1, E_OUTOFMEMORY},
         "Can't create shared surface"},
        {"share handle not set", {"wglDXSetResourceShareHandleNV", 1, S_OK, ERROR_INVALID_DATA}, nullptr},
        {"registration refused", {"wglDXRegisterObjectNV", 1, S_OK, ERROR_ACCESS_DENIED}, "Access is denied.\r\n"},
    };
    // The cases are the platform calls of a construction, as a first transfer makes them.
    {
        const FramePtr source = MakeBgraFrame(64, 32, std::vector<uint32_t>(64 * 32, 0xFF604020u));
        const CComPtr<IDirect3DSurface9> target = Surface(64, 32, D3DFMT_A8R8G8B8);
        sim::ClearTrace();
        ToD3D(target, source);
        std::vector<std::string> made;
        for (const auto& call : sim::Trace()) {
            if (call.operation == "IDirect3DDevice9::CreateOffscreenPlainSurface" || !made.empty())
                made.push_back(call.operation);
            if (call.operation == "wglDXRegisterObjectNV")
                break;
        }
        std::vector<std::string> injected;
        for (const Case& c : cases)
            injected.push_back(c.fault.operation);
        EXPECT_EQ(made, injected);
        OnGL([this] { frames.clear(); });
        device.reset();
        AwaitQueuedOpenGLTasks();
        sim::Reset();
        OpenBridge();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FramePtr source = MakeBgraFrame(64, 32, std::vector<uint32_t>(64 * 32, 0xFF604020u));
        const CComPtr<IDirect3DSurface9> target = Surface(64, 32, D3DFMT_A8R8G8B8);
        const long surfaces = sim::Live(sim::Object::Surface);
        sim::ClearTrace();
        sim::InjectFault(c.fault);

        const auto caught = Capture([&] { ToD3D(target, source); });
        EXPECT_EQ(caught.form, Form::LogicError);
        if (c.message) {
            EXPECT_THAT(caught.what, ::testing::StartsWith(c.message));
        }
        EXPECT_EQ(sim::Live(sim::Object::Surface), surfaces) << "the shared surface was kept";
        EXPECT_EQ(sim::Live(sim::Object::InteropObject), 0);
        EXPECT_EQ(CountCalls("wglDXLockObjectsNV"), 0u);

        sim::ClearFaults();
        sim::ClearTrace();
        ToD3D(target, source);
        EXPECT_EQ(Creations(), 1u) << "the next transfer makes the shared surface";
        EXPECT_EQ(Read32(target)[0] & 0x00FFFFFFu, 0x604020u);
        EXPECT_EQ(sim::Live(sim::Object::InteropObject), 1);

        // Start the next case without the cache entry.
        OnGL([this] { frames.clear(); });
        device.reset();
        AwaitQueuedOpenGLTasks();
        sim::Reset();
        OpenBridge();
    }
}

// The platform calls of a transfer once its shared surface exists, each failing in turn: the
// transfer fails, the shared surface is unlocked (Direct3D can copy into it again) and the next
// transfer works.
TEST_F(Cache, TransferFailingAtAnyCallLeavesTheSharedSurfaceUnlocked)
{
    struct Case {
        const char* name;
        bool toOpenGL;
        const char* operation;
    };
    const Case cases[] = {
        {"2ogl", true, "IDirect3DSurface9::GetDesc"},
        {"2ogl", true, "IDirect3D9::CheckDeviceFormatConversion"},
        {"2ogl", true, "IDirect3DDevice9::BeginScene"},
        {"2ogl", true, "IDirect3DDevice9::StretchRect"},
        {"2ogl", true, "IDirect3DDevice9::EndScene"},
        {"2ogl", true, "wglDXObjectAccessNV"},
        {"2ogl", true, "wglDXLockObjectsNV"},
        {"2d3d", false, "IDirect3DSurface9::GetDesc"},
        {"2d3d", false, "wglDXObjectAccessNV"},
        {"2d3d", false, "wglDXLockObjectsNV"},
        {"2d3d", false, "IDirect3DDevice9::BeginScene"},
        {"2d3d", false, "IDirect3DDevice9::StretchRect"},
        {"2d3d", false, "IDirect3DDevice9::EndScene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.operation);
        // The surface exists and was last used the other way, so that the access changes.
        if (c.toOpenGL)
            TransferTo(D3DFMT_X8R8G8B8, 64, 32);
        else
            TransferToOGL(64, 32);
        const CComPtr<IDirect3DSurface9> nv12Source = Nv12Surface(BarsAndGradient(64, 32));
        const CComPtr<IDirect3DSurface9> rgbTarget = Surface(64, 32, D3DFMT_X8R8G8B8);
        const FramePtr frame = MakeFrame(c.toOpenGL ? PixFmt::RGB24 : PixFmt::BGRA, 64, 32);
        sim::ClearTrace();
        sim::InjectFault({c.operation, 1, E_FAIL, ERROR_GEN_FAILURE});
        const auto caught = Capture([&] {
            if (c.toOpenGL)
                ToOGL(nv12Source, frame);
            else
                ToD3D(rgbTarget, frame);
        });
        EXPECT_EQ(caught.form, Form::LogicError) << "the fault did not fail the transfer";
        EXPECT_EQ(CountCalls(c.operation), 1u);
        sim::ClearFaults();
        // A failed EndScene leaves the simulated scene open (no driver fails it inside a scene);
        // close it, or every later copy would fail to open one.
        if (c.operation == std::string("IDirect3DDevice9::EndScene"))
            static_cast<IDirect3DDevice9*>(device->DeviceHandle())->EndScene();
        EXPECT_EQ(
            CountCalls("wglDXLockObjectsNV") - (c.operation == std::string("wglDXLockObjectsNV")),
            CountCalls("wglDXUnlockObjectsNV"))
            << "a lock without its unlock";

        const auto next = Capture([&] {
            TransferToOGL(64, 32);
            TransferTo(D3DFMT_X8R8G8B8, 64, 32);
        });
        EXPECT_EQ(next.form, Form::None) << "the next transfers fail: " << next.message;
    }
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 1);
}

// The drawing itself failing while the shared surface is locked for OpenGL: a target frame whose
// texture has lost its storage cannot be attached.
TEST_F(Cache, DrawingFailureInsideTheLockLeavesTheSharedSurfaceUnlocked)
{
    TransferToOGL(64, 32);
    const CComPtr<IDirect3DSurface9> source = Nv12Surface(BarsAndGradient(64, 32));
    const FramePtr broken = MakeFrame(PixFmt::RGB24, 64, 32);
    OnGL([&] {
        glBindTexture(GL_TEXTURE_2D, broken->GetFirstTexture()->GetName());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    });
    sim::ClearTrace();

    const auto caught = Capture([&] { ToOGL(source, broken); });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_THAT(caught.message, ::testing::HasSubstr("has no storage"));
    EXPECT_EQ(CountCalls("wglDXLockObjectsNV"), 1u);
    EXPECT_EQ(CountCalls("wglDXUnlockObjectsNV"), 1u);

    // Direct3D can write the shared surface again, and OpenGL read it.
    TransferTo(D3DFMT_X8R8G8B8, 64, 32);
    TransferToOGL(64, 32);
}

}  // namespace
