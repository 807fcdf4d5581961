// SPDX-License-Identifier: BSD-2-Clause
// SurfaceCopy: one scene per copy, copies on one device one at a time, the error texts with the
// printed rectangle and surface descriptions, and a device that still copies after a failure.
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <sim/SimTest.h>

#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <tuple>
#include <thread>

using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::OpenDeviceD3D9;
using testsupport::errors::Form;
using namespace std::chrono_literals;

namespace {

// Runs DeviceD3D9::SurfaceCopy on the simulated runtime and judges it by the pixels that arrive,
// by the recorded device calls and by the captured error. The fixture opens a device, fills one
// source and one destination surface, then clears the trace, so a test sees its own calls first.
// Faults injected into a named device call reach the failure paths, after which another copy shows
// what state the device was left in.
const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

// The right and bottom edges are exclusive: Rect(8, 4, 40, 20) covers columns 8 to 39 and rows 4
// to 19.
RECT Rect(LONG left, LONG top, LONG right, LONG bottom)
{
    RECT rc;
    rc.left = left;
    rc.top = top;
    rc.right = right;
    rc.bottom = bottom;
    return rc;
}

class SurfaceCopy : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        device = OpenDeviceD3D9(0);
        src = device->CreateRenderTargetSurface(64, 48, D3DFMT_A8R8G8B8);
        dst = device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8);
        Fill(src, 0x80402010u);
        Fill(dst, 0);
        // Creating and filling the surfaces is recorded too; without this, those calls would
        // precede the test's own in the trace.
        sim::ClearTrace();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the surfaces go before their device, and the device before the
        // base fixture is torn down.
        src.Release();
        dst.Release();
        device.reset();
        testsupport::sim::SimTest::TearDown();
    }

    // Works for 32-bit formats only, since each pixel is written as one uint32_t. A failed lock
    // ends Fill alone; the calling SetUp carries on.
    static void Fill(IDirect3DSurface9* surface, uint32_t value)
    {
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
        for (UINT y = 0; y < desc.Height; ++y) {
            // Rows are stepped by Pitch in bytes, not by Width * 4, because a locked surface may
            // pad its rows.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < desc.Width; ++x)
                row[x] = value;
        }
        surface->UnlockRect();
    }

    // The colour bytes (B, G, R) of one pixel of a 32-bit surface.
    static uint32_t Pixel(IDirect3DSurface9* surface, int x, int y)
    {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK);
        uint32_t value = 0;
        std::memcpy(&value, static_cast<unsigned char*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        surface->UnlockRect();
        // The top byte is dropped because X8R8G8B8 gives it no meaning: the source's 0x80402010 is
        // compared as 0x402010.
        return value & 0x00FFFFFFu;
    }

    // Keeps just the three scene operations, in trace order, so that other device calls, such as
    // surface creation, don't disturb the comparison.
    static std::vector<std::string> SceneCalls()
    {
        std::vector<std::string> calls;
        for (auto& operation : testsupport::sim::OperationsWithPrefix("IDirect3DDevice9::"))
            if (operation == "IDirect3DDevice9::BeginScene" || operation == "IDirect3DDevice9::StretchRect" ||
                operation == "IDirect3DDevice9::EndScene")
                calls.push_back(operation);
        return calls;
    }

    boost::intrusive_ptr<DeviceD3D9> device;
    CComPtr<IDirect3DSurface9> src;
    CComPtr<IDirect3DSurface9> dst;
};

// Also the expected trace of a copy whose StretchRect fails, since EndScene must still follow it.
const std::vector<std::string> oneScene = {
    "IDirect3DDevice9::BeginScene", "IDirect3DDevice9::StretchRect", "IDirect3DDevice9::EndScene"};

TEST_F(SurfaceCopy, CopiesTheRectangleInOneScene)
{
    device->SurfaceCopy(Rect(8, 4, 40, 20), src, dst);

    EXPECT_EQ(SceneCalls(), oneScene);
    // The first and last pixels inside the rectangle; the checks after them take neighbours just
    // beyond its left, right and bottom edges.
    EXPECT_EQ(Pixel(dst, 8, 4), 0x402010u);
    EXPECT_EQ(Pixel(dst, 39, 19), 0x402010u);
    // Outside the rectangle nothing changed.
    EXPECT_EQ(Pixel(dst, 7, 4), 0u);
    EXPECT_EQ(Pixel(dst, 40, 19), 0u);
    EXPECT_EQ(Pixel(dst, 8, 20), 0u);
}

TEST_F(SurfaceCopy, RectangleBeyondTheDestinationText)
{
    // CreateSurfaces rounds the height 1080 up to 1088, so a rectangle of 1088 rows fits the
    // source but runs 8 rows past the target.
    auto decoded = device->CreateSurfaces(1920, 1080, true, nv12, 1);
    CComPtr<IDirect3DSurface9> target = device->CreateRenderTargetSurface(1920, 1080, D3DFMT_X8R8G8B8);
    sim::ClearTrace();

    const auto caught =
        testsupport::errors::Capture([&] { device->SurfaceCopy(Rect(0, 0, 1920, 1088), decoded[0], target); });

    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(
        caught.message,
        "StretchRect failed with hr = -2005530516, rc = {left = 0, top = 0, right = 1920, bottom = 1088}, "
        "in surface description = {Format = 842094158, Type = 1, Usage = 0, Pool = 0, MultiSampleType = 0, "
        "MultiSampleQuality = 0, Width = 1920, Height = 1088}, "
        "out surface description = {Format = 22, Type = 1, Usage = 0, Pool = 0, MultiSampleType = 0, "
        "MultiSampleQuality = 0, Width = 1920, Height = 1080}");
    EXPECT_THAT(caught.function, ::testing::HasSubstr("Tarsil::Proc::DeviceD3D9::SurfaceCopy("));
    EXPECT_EQ(caught.file, "Proc/D3D9Core/DeviceD3D9.cpp");
    // The failed copy closed its scene.
    EXPECT_EQ(SceneCalls(), oneScene);

    // So the device still copies.
    sim::ClearTrace();
    device->SurfaceCopy(Rect(0, 0, 1920, 1080), decoded[0], target);
    EXPECT_EQ(SceneCalls(), oneScene);
}

// One injected failure, with the text, the scene calls and the state of the device expected after
// it.
struct CopyFault {
    const char* name;
    sim::Fault fault;
    const char* messageStart;
    bool wholeMessage;  // the text is exactly messageStart
    std::vector<std::string> calls;
    // False where the fault leaves the scene open, so that the next copy may fail too.
    bool nextCopyWorks;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's bytes.
void PrintTo(const CopyFault& c, std::ostream* os)
{
    *os << c.name;
}

class SurfaceCopyFaults : public SurfaceCopy, public ::testing::WithParamInterface<CopyFault> {};

TEST_P(SurfaceCopyFaults, RaiseTheirTextAndFreeTheMutex)
{
    const CopyFault& c = GetParam();
    sim::InjectFault(c.fault);
    const auto caught = testsupport::errors::Capture([&] { device->SurfaceCopy(Rect(0, 0, 16, 16), src, dst); });

    EXPECT_EQ(caught.form, Form::LogicError);
    if (c.wholeMessage)
        EXPECT_EQ(caught.message, c.messageStart);
    else
        EXPECT_THAT(caught.message, ::testing::StartsWith(c.messageStart));
    // After a failed BeginScene the list holds that call alone: neither StretchRect nor EndScene
    // may follow a scene that never opened.
    EXPECT_EQ(SceneCalls(), c.calls);

    // The mutex is free: a copy from another thread gets through (and works where the scene
    // could be closed).
    testsupport::sim::RunWithin(10s, [&] {
        // Capture turns an error of this copy into a value, so an expected failure doesn't escape
        // the thread's function.
        const auto next = testsupport::errors::Capture([&] { device->SurfaceCopy(Rect(0, 0, 16, 16), src, dst); });
        // Otherwise the outcome is left open, and the test asks only that the call returns within
        // the ten seconds.
        if (c.nextCopyWorks) {
            EXPECT_EQ(next.form, Form::None) << next.what;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(
    Injected, SurfaceCopyFaults,
    ::testing::Values(
        CopyFault{
            "BeginScene",
            {"IDirect3DDevice9::BeginScene", 1, D3DERR_INVALIDCALL, 0},
            "BeginScene failed with hr = -2005530516",
            true,
            {"IDirect3DDevice9::BeginScene"},
            true},
        CopyFault{
            "StretchRect",
            {"IDirect3DDevice9::StretchRect", 1, E_FAIL, 0},
            "StretchRect failed with hr = -2147467259, rc = {left = 0, top = 0, right = 16, bottom = 16}, "
            "in surface description = {Format = 21, Type = 1, Usage = 0, Pool = 0, MultiSampleType = 0, "
            "MultiSampleQuality = 0, Width = 64, Height = 48}, out surface description = {Format = 22,",
            false,
            oneScene,
            true},
        // The injected EndScene leaves the scene open, as a failed EndScene may.
        CopyFault{
            "EndScene",
            {"IDirect3DDevice9::EndScene", 1, D3DERR_INVALIDCALL, 0},
            "EndScene failed with hr = -2005530516",
            true,
            oneScene,
            false}),
    testsupport::sim::ByName());

TEST_F(SurfaceCopy, NullSurfacesAreRefusedBeforeAnyScene)
{
    const CComPtr<IDirect3DSurface9> none;
    // The table holds addresses of the smart pointers. std::addressof is needed because CComPtr
    // overloads operator& to return the address of its inner raw pointer.
    const std::vector<std::tuple<const char*, const CComPtr<IDirect3DSurface9>*, const CComPtr<IDirect3DSurface9>*>>
        cases = {
            {"Can't copy surfaces: the source surface is null", std::addressof(none), std::addressof(dst)},
            {"Can't copy surfaces: the destination surface is null", std::addressof(src), std::addressof(none)},
            {"Can't copy surfaces: the source surface is null", std::addressof(none), std::addressof(none)}};
    // The last row, with both surfaces null, fixes the order of the checks: the source is reported
    // first.
    for (const auto& [message, from, to] : cases) {
        const auto caught = testsupport::errors::Capture([&] { device->SurfaceCopy(Rect(0, 0, 16, 16), *from, *to); });
        EXPECT_EQ(caught.form, Form::LogicError);
        EXPECT_EQ(caught.message, message);
    }
    EXPECT_TRUE(SceneCalls().empty());
}

// Both threads share one device and one pair of surfaces, so only the device's own locking keeps
// each scene's three calls together.
TEST_F(SurfaceCopy, CopiesFromTwoThreadsNeverInterleaveTheirScenes)
{
    constexpr int copiesPerThread = 200;
    auto copier = [&] {
        for (int i = 0; i < copiesPerThread; ++i)
            device->SurfaceCopy(Rect(0, 0, 64, 48), src, dst);
    };
    std::thread first(copier);
    std::thread second(copier);
    first.join();
    second.join();

    std::vector<sim::Call> scene;
    // Whole calls are kept here, not just names as in SceneCalls, because the thread of each call
    // is compared below.
    for (auto& call : sim::Trace())
        if (call.operation == "IDirect3DDevice9::BeginScene" || call.operation == "IDirect3DDevice9::StretchRect" ||
            call.operation == "IDirect3DDevice9::EndScene")
            scene.push_back(call);
    // Two threads of 200 copies with three calls each give 1200. Checking this first also keeps
    // the i + 1 and i + 2 lookups below in range.
    ASSERT_EQ(scene.size(), 3u * 2 * copiesPerThread);
    // Each group of three must be a full scene from one thread. A BeginScene of the other thread
    // slipping in after scene[i] would show up at i + 1.
    for (size_t i = 0; i < scene.size(); i += 3) {
        ASSERT_EQ(scene[i].operation, oneScene[0]) << "at " << i;
        ASSERT_EQ(scene[i + 1].operation, oneScene[1]) << "at " << i;
        ASSERT_EQ(scene[i + 2].operation, oneScene[2]) << "at " << i;
        ASSERT_EQ(scene[i + 1].thread, scene[i].thread) << "at " << i;
        ASSERT_EQ(scene[i + 2].thread, scene[i].thread) << "at " << i;
    }
}

}  // namespace
