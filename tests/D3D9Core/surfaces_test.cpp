// SPDX-License-Identifier: BSD-2-Clause
// Surface allocation and frame creation on a device: the 16-pixel alignment, the DXVA2 request,
// the error texts, the format mapping and the frames that wrap surfaces.
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <sim/SimTest.h>
#include <Tarsil/Conf/PixFmtDescription.h>

#include <gmock/gmock.h>

#include <cstdio>

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::OpenDeviceD3D9;
using testsupport::errors::Form;

namespace {

// Checks what DeviceD3D9 requests from the runtime when it makes surfaces and frames, and what
// stays alive afterwards. Recorded call arguments and surface descriptions show the sizes and
// formats used, while the count of live surfaces and the device's reference count show who owns
// what. Two tables drive the batch allocation through its accepted sizes and its failures. The
// remaining tests cover single offscreen surfaces, the pixel format mapping, and frames that
// either allocate their surface or take over one passed in.
const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

class Surfaces : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        device = OpenDeviceD3D9(0);
        // Opening the device leaves calls in the trace; the tests count and compare calls from
        // this point on.
        sim::ClearTrace();
    }
    void TearDown() override
    {
        // The device is let go while the base fixture is still set up, in reverse order of SetUp.
        device.reset();
        testsupport::sim::SimTest::TearDown();
    }

    // The arguments of the one DXVA2 CreateSurface call made since SetUp.
    static std::string CreateSurfaceArguments()
    {
        const auto calls = testsupport::sim::CallsOf("IDirectXVideoDecoderService::CreateSurface");
        EXPECT_EQ(calls.size(), 1u);
        // The expectation above records a failure but doesn't stop, so an empty list must be
        // handled before calls[0] is read.
        return calls.empty() ? std::string() : calls[0].arguments;
    }

    // The description starts zeroed, so a failed GetDesc reports its own failure and then yields
    // zeros instead of stray values.
    static D3DSURFACE_DESC Describe(IDirect3DSurface9* surface)
    {
        D3DSURFACE_DESC desc{};
        EXPECT_EQ(surface->GetDesc(&desc), S_OK);
        return desc;
    }

    boost::intrusive_ptr<DeviceD3D9> device;
};

// Builds the argument text in the form the trace records it, to be compared as a whole string.
// Pool and usage are fixed at 0, so a request with other values fails the comparison.
std::string Request(unsigned width, unsigned height, unsigned backBuffers, unsigned format, unsigned type)
{
    // The fixed text takes 56 characters and five 32-bit numbers at most 10 each, so 106
    // characters and the terminator fit.
    char text[160];
    std::snprintf(
        text, sizeof(text), "width=%u height=%u backBuffers=%u format=%u pool=0 usage=0 type=%u", width, height,
        backBuffers, format, type);
    return text;
}

// One accepted request, with the size its surfaces should have after rounding.
struct BatchCase {
    unsigned width, height;
    // Selects the DXVA2 surface type: true expects type 0, a decoder target, and false expects
    // type 1, a processor target.
    bool target;
    D3DFORMAT format;
    unsigned count;
    // Each side is rounded up to a multiple of 16: 1 becomes 16, 17 becomes 32, 1918 becomes 1920,
    // and 720 stays as it is.
    unsigned alignedWidth, alignedHeight;
};

class SurfaceBatches : public Surfaces, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(SurfaceBatches, AsksDxva2ForAlignedSurfacesWithCountMinusOneBackBuffers)
{
    const BatchCase& c = GetParam();
    auto surfaces = device->CreateSurfaces(c.width, c.height, c.target, c.format, c.count);

    // DXVA2 makes one surface more than the number of back buffers, so a request for 4 surfaces
    // must pass 3, and a request for 1 must pass 0.
    EXPECT_EQ(
        CreateSurfaceArguments(), Request(c.alignedWidth, c.alignedHeight, c.count - 1, c.format, c.target ? 0u : 1u));
    ASSERT_EQ(surfaces.size(), c.count);
    for (auto& surface : surfaces) {
        ASSERT_TRUE(surface);
        const auto desc = Describe(surface);
        EXPECT_EQ(desc.Width, c.alignedWidth);
        EXPECT_EQ(desc.Height, c.alignedHeight);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    }
    // The returned vector still holds its references here, so an equal count means that no
    // additional surface was made and kept alive.
    EXPECT_EQ(sim::Live(sim::Object::Surface), static_cast<long>(c.count));
}

// The sizes mix sides that need rounding with sides already on a multiple of 16, for both surface
// types and for one as well as several surfaces.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SurfaceBatches,
    ::testing::Values(
        BatchCase{1918, 1080, true, nv12, 1, 1920, 1088}, BatchCase{720, 576, false, D3DFMT_X8R8G8B8, 4, 720, 576},
        BatchCase{1, 17, true, D3DFMT_A8R8G8B8, 2, 16, 32}, BatchCase{1920, 1088, false, nv12, 3, 1920, 1088},
        // The most that one call makes (257 is refused, see SurfaceBatchErrors).
        BatchCase{16, 16, true, nv12, 256, 16, 16}));

// One refused request. The failure comes from an injected fault or, where the list of faults is
// empty, from the arguments themselves.
struct BatchError {
    const char* name;
    unsigned width, height;
    bool target;
    D3DFORMAT format;
    unsigned count;
    std::vector<sim::Fault> faults;
    const char* message;
    // False where CreateSurfaces must refuse the arguments by itself, before any DXVA2 call is
    // made.
    bool reachesDxva2;
};

// Gives GoogleTest a readable name to print for the parameter.
void PrintTo(const BatchError& c, std::ostream* os)
{
    *os << c.name;
}

class SurfaceBatchErrors : public Surfaces, public ::testing::WithParamInterface<BatchError> {};

TEST_P(SurfaceBatchErrors, FailWithTheirTextAndKeepNothing)
{
    const BatchError& c = GetParam();
    testsupport::sim::InjectFaults(c.faults);

    const auto caught =
        testsupport::errors::Capture([&] { device->CreateSurfaces(c.width, c.height, c.target, c.format, c.count); });

    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(caught.message, c.message);
    EXPECT_THAT(caught.function, ::testing::HasSubstr("Tarsil::Proc::DeviceD3D9::CreateSurfaces("));
    EXPECT_EQ(caught.file, "Proc/D3D9Core/DeviceD3D9.cpp");
    // Tells a refusal by CreateSurfaces itself from one by the runtime, and also shows that a
    // failed request isn't tried again.
    EXPECT_EQ(testsupport::sim::CountCalls("IDirectXVideoDecoderService::CreateSurface"), c.reachesDxva2 ? 1u : 0u);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
}

// The texts show the rounded size and the surface count, not the back buffer count: 1918 x 1080
// with 2 surfaces reads width = 1920, height = 1088, count = 2. S_FALSE passes a plain success
// test on the result, so that case shows that the surfaces themselves must be looked at too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceBatchErrors,
    ::testing::Values(
        BatchError{
            "Nv12Refused",
            1918,
            1080,
            true,
            nv12,
            2,
            {{"IDirectXVideoDecoderService::CreateSurface", 1, E_OUTOFMEMORY, 0}},
            "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 1920, height = 1088, "
            "count = 2, format = 842094158, target = 1, hr = -2147024882",
            true},
        BatchError{
            "ProcessorTargetRefused",
            720,
            576,
            false,
            D3DFMT_X8R8G8B8,
            1,
            {{"IDirectXVideoDecoderService::CreateSurface", 1, D3DERR_INVALIDCALL, 0}},
            "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 720, height = 576, "
            "count = 1, format = 22, target = 0, hr = -2005530516",
            true},
        // DXVA2 refuses a width of 0; the text shows the 0 that was passed.
        BatchError{
            "ZeroWidth",
            0,
            64,
            true,
            D3DFMT_A8R8G8B8,
            1,
            {},
            "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 0, height = 64, "
            "count = 1, format = 21, target = 1, hr = -2147024809",
            true},
        BatchError{"UnknownFormat", 64, 64, true, D3DFMT_UNKNOWN, 1, {}, "Can't use D3DFMT_UNKNOWN", false},
        BatchError{
            "NoSurfaces", 64, 64, true, nv12, 0, {}, "Can't create 0 surfaces: at least one surface is needed", false},
        // Success without the surfaces: nothing to hand out.
        BatchError{
            "SuccessWithoutSurfaces",
            64,
            48,
            true,
            nv12,
            3,
            {{"IDirectXVideoDecoderService::CreateSurface", 1, S_FALSE, 0}},
            "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 64, height = 48, "
            "count = 3, format = 842094158, target = 1, hr = 1",
            true},
        // A caller's -1 would cost 32 GiB of pointers before DXVA2 refused it.
        BatchError{
            "CountOfMinusOne",
            64,
            64,
            true,
            nv12,
            0xFFFFFFFFu,
            {},
            "Can't create 4294967295 surfaces: at most 256 surfaces are made at once",
            false},
        BatchError{
            "CountAboveDxva2sLimit",
            64,
            64,
            true,
            nv12,
            257,
            {},
            "Can't create 257 surfaces: at most 256 surfaces are made at once",
            false}),
    testsupport::sim::ByName());

// Unlike CreateSurfaces, this call doesn't round: a width of 1918 stays 1918 and a height of 1080
// doesn't grow to 1088.
TEST_F(Surfaces, RenderTargetHasExactlyTheRequestedSize)
{
    auto surface = device->CreateRenderTargetSurface(1918, 1080, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(surface);
    const auto desc = Describe(surface);
    EXPECT_EQ(desc.Width, 1918u);
    EXPECT_EQ(desc.Height, 1080u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // The surface comes from the device itself, not from the DXVA2 service that serves the
    // batches.
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3DDevice9::CreateOffscreenPlainSurface"), 1u);
}

TEST_F(Surfaces, RenderTargetFailureText)
{
    sim::InjectFault({"IDirect3DDevice9::CreateOffscreenPlainSurface", 1, D3DERR_INVALIDCALL, 0});
    const auto caught =
        testsupport::errors::Capture([&] { device->CreateRenderTargetSurface(1920, 1080, D3DFMT_A8R8G8B8); });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(
        caught.message,
        "Can't create offscreen plain surface: width = 1920, height = 1080, format = 21, "
        "hr = -2005530516");
    EXPECT_THAT(caught.function, ::testing::HasSubstr("Tarsil::Proc::DeviceD3D9::CreateRenderTargetSurface("));
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
}

// A success code alone isn't enough: the returned pointer must be checked as well, and the error
// then carries hr = 0.
TEST_F(Surfaces, RenderTargetAnsweredWithSuccessButNoSurfaceFails)
{
    sim::InjectFault({"IDirect3DDevice9::CreateOffscreenPlainSurface", 1, S_OK, 0});
    const auto caught =
        testsupport::errors::Capture([&] { device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8); });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(caught.message, "Can't create offscreen plain surface: width = 64, height = 48, format = 22, hr = 0");
}

TEST(PixFmt2d3dfmt, MapsTheFourFormats)
{
    // The expected values are written as numbers, so the mapping is checked independently of the
    // library's own constants. They are the values that the error texts print for these formats.
    const std::vector<std::pair<PixFmt, int>> table = {
        {PixFmt::NV12, 842094158}, {PixFmt::BGR0, 22}, {PixFmt::BGRA, 21}, {PixFmt::RGBA, 32}};
    for (const auto& [format, expected] : table)
        EXPECT_EQ(static_cast<int>(DeviceD3D9::PixFmt2d3dfmt(format)), expected) << static_cast<int>(format);
}

TEST(PixFmt2d3dfmt, RefusesEveryOtherFormatByName)
{
    // Values outside the four mapped formats, cast straight to the enum. Each needs an entry in
    // the format descriptions, because the result of Find is dereferenced below.
    for (const int value : {0, 2, 25, 27, 120}) {
        const auto format = static_cast<PixFmt>(value);
        const auto caught = testsupport::errors::Capture([&] { DeviceD3D9::PixFmt2d3dfmt(format); });
        EXPECT_EQ(caught.form, Form::LogicError) << value;
        // The name is looked up in the description table, so the test checks that the message uses
        // that name without fixing its spelling here.
        EXPECT_EQ(
            caught.message,
            "pixel format " + Tarsil::PixFmtDescription::Find(format)->GetName() + " unsupported by d3d9");
        EXPECT_THAT(caught.function, ::testing::HasSubstr("Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt("));
    }
}

TEST_F(Surfaces, FrameOnANewSurfaceKeepsTheVisibleSize)
{
    // Taken before the frame exists, so the checks below measure only what the frame adds and
    // gives back.
    const unsigned before = device->GetRefCount();
    auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{1918, 1080, 1, 1});
    ASSERT_TRUE(frame);
    // One frame needs one surface, hence 0 back buffers, of the decoder target type.
    EXPECT_EQ(CreateSurfaceArguments(), Request(1920, 1088, 0, 842094158, 0));
    // The frame keeps two sizes apart: the visible 1918 x 1080 given by the caller and the 1920 x
    // 1088 of the allocated surface.
    EXPECT_EQ(frame->GetFrameInfo(), (FrameInfo{1918, 1080, 1, 1}));
    EXPECT_EQ(frame->GetAlignedWidth(), 1920u);
    EXPECT_EQ(frame->GetAlignedHeight(), 1088u);
    EXPECT_EQ(frame->GetPixelFormat(), PixFmt::NV12);
    EXPECT_EQ(frame->GetDevice().get(), device.get());
    // The frame holds the device; the call's own reference is gone.
    EXPECT_EQ(device->GetRefCount(), before + 1);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 1);
    // Dropping the last reference to the frame must release both its surface and its hold on the
    // device.
    frame.reset();
    EXPECT_EQ(device->GetRefCount(), before);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
}

TEST_F(Surfaces, CreateDataMakesTheFrameOfTheMappedFormat)
{
    const std::vector<std::pair<PixFmt, unsigned>> table = {{PixFmt::BGR0, 22}, {PixFmt::BGRA, 21}, {PixFmt::RGBA, 32}};
    for (const auto& [format, d3dFormat] : table) {
        // CreateSurfaceArguments expects exactly one recorded call, so the call of the previous
        // round has to be removed first.
        sim::ClearTrace();
        // The call goes through the const factory interface, so it also shows that a frame can be
        // made without the concrete device type.
        boost::intrusive_ptr<const Tarsil::Proc::IFactoryDataVideo> factory = device;
        auto frame = factory->CreateData(format, FrameInfo{64, 48, 1, 1});
        ASSERT_TRUE(frame);
        EXPECT_EQ(CreateSurfaceArguments(), Request(64, 48, 0, d3dFormat, 0));
        EXPECT_EQ(frame->GetPixelFormat(), format);
    }
}

// The format must be mapped before anything is allocated: the refusal leaves no DXVA2 call in the
// trace and no additional reference on the device.
TEST_F(Surfaces, CreateDataOfAnUnmappedFormatAllocatesNothing)
{
    const auto caught = testsupport::errors::Capture([&] {
        device->CreateData(static_cast<PixFmt>(120), FrameInfo{64, 48, 1, 1});
    });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(
        caught.message, "pixel format " + Tarsil::PixFmtDescription::Find(static_cast<PixFmt>(120))->GetName() +
                            " unsupported by d3d9");
    EXPECT_EQ(testsupport::sim::CountCalls("IDirectXVideoDecoderService::CreateSurface"), 0u);
    // The one reference left is the fixture's own.
    EXPECT_EQ(device->GetRefCount(), 1u);
}

TEST_F(Surfaces, FrameTakesOverTheCallersSurface)
{
    CComPtr<IDirect3DSurface9> surface = device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8);
    // A plain pointer adds no reference. It is noted before the move, which empties the smart
    // pointer, so that the frame's surface can be identified afterwards.
    IDirect3DSurface9* raw = surface;
    // Moving hands the caller's reference to the frame. A copy left behind would keep the surface
    // alive after the frame is gone and fail the last check.
    auto frame = device->CreateDataVideoD3D9(PixFmt::BGR0, FrameInfo{64, 48, 1, 1}, std::move(surface));
    EXPECT_FALSE(surface);
    EXPECT_EQ(frame->GetSurface().p, raw);
    EXPECT_EQ(frame->GetAlignedWidth(), 64u);
    frame.reset();
    // The frame held the only reference.
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
}

// An explicitly passed null surface is an error; it doesn't fall back to allocating one, as the
// overload without a surface does.
TEST_F(Surfaces, FrameOnANullSurfaceIsRefused)
{
    const auto caught = testsupport::errors::Capture([&] {
        device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{64, 48, 1, 1}, CComPtr<IDirect3DSurface9>());
    });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(caught.message, "Can't create DataVideoD3D9: the surface is null");
    // The refused frame must not keep the device alive: only the fixture's reference remains.
    EXPECT_EQ(device->GetRefCount(), 1u);
}

}  // namespace
