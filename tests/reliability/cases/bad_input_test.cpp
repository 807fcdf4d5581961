// SPDX-License-Identifier: BSD-2-Clause
// Bad input, as a hostile or careless caller passes it: each case is refused with a clear error of
// the library's forms, and nothing changes: no platform object more or less, no pixel of the
// frames written, no frame or surface left locked.
#include <errors/ErrorJudge.h>
#include <sim/FrameTestSupport.h>

#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace testsupport::sim;
using testsupport::errors::Form;
using Surface = CComPtr<IDirect3DSurface9>;

// Inside the lambdas below, plain nv12 is this surface format, while w.nv12 is the frame in World.
// The readers of whole surfaces also compare against it to count the rows of both planes.
const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

// The objects a case works on: a device, an NV12 and a BGRA frame of 64 x 48 with a pattern in
// their pixels, and two 32-bit surfaces of 64 x 48.
struct World {
    boost::intrusive_ptr<DeviceD3D9> device;
    FramePtr nv12;
    FramePtr bgra;
    Surface source;
    Surface target;
};

// One row of the table. The call runs once against the fixture's World and has to throw: a call
// that returns normally is a failed test, because no row expects the form None.
struct BadCase {
    std::string name;
    std::function<void(World&)> call;
    Form form;
    // Only a prefix, so a row may stop before values it does not want to pin, such as a trailing
    // hr. The rest of the message is left to JudgeError.
    std::string text;  // how the message starts
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in place
// of its raw bytes.
void PrintTo(const BadCase& c, std::ostream* stream)
{
    *stream << c.name;
}

// At namespace scope because the padding rows keep just a pointer to it, and they run long after
// Cases() has returned.
const unsigned char colour[4] = {1, 2, 3, 4};

// Builds the rows without touching a device: each call is a closure that gets its World when the
// test runs. The helper lambdas return closures that capture by copy, since their parameters are
// gone by then.
std::vector<BadCase> Cases()
{
    const Form logic = Form::LogicError;
    const Form exception = Form::Exception;
    const std::string fit = "Can't create DataVideoD3D9: a frame of pixel format ";
    const std::string dxva = "IDirectXVideoDecoderService::CreateSurface failed with parameters: ";
    // fw and fh are the frame's size, sw, sh and sf the surface's size and format. The surface
    // itself must be valid, or its own creation error would arrive in place of the "does not fit"
    // one.
    const auto onNewSurface = [](PixFmt format, unsigned fw, unsigned fh, unsigned sw, unsigned sh, D3DFORMAT sf) {
        return [=](World& w) {
            w.device->CreateDataVideoD3D9(
                format, FrameInfo{fw, fh, 1, 1}, w.device->CreateRenderTargetSurface(sw, sh, sf));
        };
    };
    // The returned surfaces are dropped at once, so a count or size accepted by mistake shows up
    // as a missing error.
    const auto surfaces = [](unsigned width, unsigned height, D3DFORMAT format, unsigned count) {
        return [=](World& w) { w.device->CreateSurfaces(width, height, true, format, count); };
    };
    // Both surfaces are 64 x 48 and the rectangle is left, top, right, bottom, so {0, 0, 65, 48}
    // is just one column too wide.
    const auto copy = [](RECT rc) { return [=](World& w) { w.device->SurfaceCopy(rc, w.source, w.target); }; };
    // The lock comes first so that the index is the only thing wrong; without it GetPlane would
    // complain about the missing lock. When GetPlane throws, unwinding destroys the AutoLock,
    // which the test's later "left locked" check depends on. NV12 has planes 0 and 1, so 2 is the
    // first index refused.
    const auto plane = [](unsigned char index) {
        return [=](World& w) {
            DataVideoD3D9::AutoLock lock(*w.nv12, 0);
            Video(w.nv12).GetPlane(index);
        };
    };
    // Borders are left, top, right, bottom on the 64 x 48 BGRA frame. The row with 33 and 32 asks
    // for 65 columns, one more than the picture has.
    const auto pad = [](unsigned l, unsigned t, unsigned r, unsigned b, const unsigned char* c) {
        return [=](World& w) { Video(w.bgra).PicturePad(l, t, r, b, c); };
    };
    // Where a limit is known the row sits just past it, such as 257 surfaces against 256. A width
    // of 0xFFFFFFFF is expected back as 0, because rounding it up to an alignment passes 2^32 and
    // wraps. The code -2005530516 is 0x8876086C, D3DERR_INVALIDCALL; formats 21 and 22 are
    // D3DFMT_A8R8G8B8 and D3DFMT_X8R8G8B8.
    return {
        // Counts and sizes of surfaces.
        {"CountZero", surfaces(64, 48, nv12, 0), logic, "Can't create 0 surfaces: at least one surface is needed"},
        {"CountAboveDxva2sLimit", surfaces(64, 48, nv12, 257), logic,
         "Can't create 257 surfaces: at most 256 surfaces are made at once"},
        {"CountOfMinusOne", surfaces(64, 48, nv12, 0xFFFFFFFFu), logic,
         "Can't create 4294967295 surfaces: at most 256 surfaces are made at once"},
        {"CountOfAHundredMillion", surfaces(64, 48, nv12, 100000000u), logic,
         "Can't create 100000000 surfaces: at most 256 surfaces are made at once"},
        {"UnknownSurfaceFormat", surfaces(64, 48, D3DFMT_UNKNOWN, 1), logic, "Can't use D3DFMT_UNKNOWN"},
        {"ZeroWidth", surfaces(0, 48, nv12, 1), logic, dxva + "width = 0, height = 48, count = 1"},
        {"WidthThatWrapsWhenAligned", surfaces(0xFFFFFFFFu, 48, nv12, 1), logic, dxva + "width = 0, height = 48"},
        {"HugeHeight", surfaces(64, 0x7FFFFFF0u, nv12, 1), logic, dxva + "width = 64, height = 2147483632"},
        {"RenderTargetOfZeroSize", [](World& w) { w.device->CreateRenderTargetSurface(0, 0, D3DFMT_X8R8G8B8); }, logic,
         "Can't create offscreen plain surface: width = 0, height = 0, format = 22, hr = -2005530516"},
        {"RenderTargetOfHugeSize",
         [](World& w) { w.device->CreateRenderTargetSurface(0xFFFFFFFFu, 0xFFFFFFFFu, D3DFMT_X8R8G8B8); }, logic,
         "Can't create offscreen plain surface: width = 4294967295, height = 4294967295"},
        {"RenderTargetOfUnknownFormat",
         [](World& w) { w.device->CreateRenderTargetSurface(64, 48, static_cast<D3DFORMAT>(12345)); }, logic,
         "Can't create offscreen plain surface: width = 64, height = 48, format = 12345"},
        // Frames on new surfaces.
        {"FrameOfFormatWithoutDirect3DFormat",
         [](World& w) {
             // The cast passes a bare number as the format; the size is valid, so the format alone
             // can cause the refusal.
             w.device->CreateDataVideoD3D9(static_cast<PixFmt>(120), FrameInfo{64, 48, 1, 1});
         },
         logic, "pixel format "},
        {"FrameOfNegativeFormat",
         [](World& w) {
             w.device->CreateDataVideoD3D9(static_cast<PixFmt>(-1), FrameInfo{64, 48, 1, 1});
         },
         logic, "pixel format "},
        {"FrameOfZeroSize",
         [](World& w) {
             w.device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{0, 0, 1, 1});
         },
         logic, dxva + "width = 0, height = 0"},
        {"FrameOfHugeSize",
         [](World& w) {
             // At 4 bytes a pixel this is 40,000,000,000 bytes, more than 32 bits can count,
             // though each side fits easily. The sizes must reach the message unwrapped.
             w.device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{100000, 100000, 1, 1});
         },
         logic, dxva + "width = 100000, height = 100000"},
        {"CreateDataOfUnknownFormat",
         [](World& w) {
             w.device->CreateData(PixFmt::RGB24, FrameInfo{64, 48, 1, 1});
         },
         logic, "pixel format "},
        // Frames on the caller's surface that does not hold them.
        {"NullSurface",
         [](World& w) {
             w.device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{64, 48, 1, 1}, Surface());
         },
         logic, "Can't create DataVideoD3D9: the surface is null"},
        {"FullHdFrameOnSmallSurface", onNewSurface(PixFmt::BGR0, 1920, 1080, 64, 48, D3DFMT_X8R8G8B8), logic,
         fit + "bgr0 (121), 1920 x 1080, does not fit a surface of format 22, 64 x 48"},
        {"Nv12FrameOn32BitSurface", onNewSurface(PixFmt::NV12, 64, 48, 64, 48, D3DFMT_X8R8G8B8), logic,
         fit + "nv12 (23), 64 x 48, does not fit a surface of format 22, 64 x 48"},
        {"BgraFrameOnNv12Surface",
         [](World& w) {
             // The sizes agree, so only the format can be refused. The expected 842094158 is
             // 0x3231564E, the characters NV12 as a FOURCC.
             auto surfaces = w.device->CreateSurfaces(64, 48, true, nv12, 1);
             w.device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{64, 48, 1, 1}, std::move(surfaces.front()));
         },
         logic, fit + "bgra (28), 64 x 48, does not fit a surface of format 842094158, 64 x 48"},
        {"FrameOneColumnWiderThanItsSurface", onNewSurface(PixFmt::BGRA, 65, 48, 64, 48, D3DFMT_A8R8G8B8), logic,
         fit + "bgra (28), 65 x 48, does not fit a surface of format 21, 64 x 48"},
        {"FrameOneRowTallerThanItsSurface", onNewSurface(PixFmt::BGRA, 64, 49, 64, 48, D3DFMT_A8R8G8B8), logic,
         fit + "bgra (28), 64 x 49, does not fit a surface of format 21, 64 x 48"},
        {"FrameOfLargestWidthOnItsSurface", onNewSurface(PixFmt::BGR0, 0xFFFFFFFFu, 48, 64, 48, D3DFMT_X8R8G8B8), logic,
         fit + "bgr0 (121), 4294967295 x 48"},
        // Adapters out of range.
        {"AdapterBeyondTheMachine", [](World&) { Tarsil::Proc::OpenDeviceD3D9(1); }, logic,
         "IDirect3D9Ex::CreateDeviceEx failed with code -2005530516"},
        {"AdapterOfMinusOne", [](World&) { Tarsil::Proc::OpenDeviceD3D9(0xFFFFFFFFu); }, logic,
         "IDirect3D9Ex::CreateDeviceEx failed with code -2005530516"},
        // Copies.
        {"CopyFromNull",
         [](World& w) {
             // The rectangle lies inside both surfaces, which leaves the null pointer as the only
             // fault.
             w.device->SurfaceCopy(RECT{0, 0, 8, 8}, Surface(), w.target);
         },
         logic, "Can't copy surfaces: the source surface is null"},
        {"CopyToNull",
         [](World& w) {
             w.device->SurfaceCopy(RECT{0, 0, 8, 8}, w.source, Surface());
         },
         logic, "Can't copy surfaces: the destination surface is null"},
        {"CopyBeyondTheSurfaces", copy(RECT{0, 0, 65, 48}), logic, "StretchRect failed with hr = -2005530516"},
        {"CopyOfNegativeRectangle", copy(RECT{-8, -8, 8, 8}), logic, "StretchRect failed with hr = -2005530516"},
        {"CopyOfInvertedRectangle", copy(RECT{32, 32, 8, 8}), logic, "StretchRect failed with hr = -2005530516"},
        {"CopyOfHugeRectangle", copy(RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}), logic,
         "StretchRect failed with hr = -2005530516"},
        // Locks and planes.
        {"PlaneTheFormatLacks", plane(2), exception, "Invalid plane index 2 for pixel format nv12"},
        {"PlaneBeyondAnyFormat", plane(8), exception, "Invalid plane index 8 for pixel format nv12"},
        {"LargestPlaneIndex", plane(255), exception, "Invalid plane index 255 for pixel format nv12"},
        {"PlaneWhileUnlocked", [](World& w) { Video(w.nv12).GetPlaneConst(0); }, logic,
         "Can't get Plane. DataVideoD3D9 isn't locked"},
        {"FrameWhileUnlocked", [](World& w) { Video(w.nv12).GetFrame(); }, logic,
         "Can't get AVFrame. DataVideoD3D9 isn't locked"},
        {"SecondLock",
         [](World& w) {
             // The second Lock must fail without disturbing the first, which the AutoLock still
             // has to release while the exception unwinds.
             DataVideoD3D9::AutoLock lock(*w.nv12, 0);
             w.nv12->Lock(0);
         },
         logic, "Can't lock d3d surface"},
        {"WritableViewUnderReadOnlyLock",
         [](World& w) {
             // The lock succeeds; it is the writable view from GetPlane that has to be refused.
             DataVideoD3D9::AutoLock lock(*w.nv12, D3DLOCK_READONLY);
             Video(w.nv12).GetPlane(0);
         },
         exception, "Can't get Plane, memory is read only"},
        // Padding.
        {"PaddingWiderThanThePicture", pad(33, 0, 32, 0, colour), logic, "PictirePadCommon: borders left = 33"},
        {"PaddingOfLargestBorders", pad(0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, colour), logic,
         "PictirePadCommon: borders left = 0, top = 4294967295"},
        {"PaddingWithoutColour", pad(1, 1, 1, 1, nullptr), logic, "PictirePadCommon: null colour"},
    };
}

// The bytes of a whole surface, read under a lock of the test's own.
std::vector<uint8_t> Contents(IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    // NV12 keeps its half-height chroma rows below the luma rows, rounded up for odd heights: 48
    // gives 48 + 24 = 72 rows.
    const size_t rows = desc.Format == nv12 ? desc.Height + (desc.Height + 1) / 2 : desc.Height;
    D3DLOCKED_RECT rect{};
    // A surface that a case left locked yields an empty vector here, which then differs from the
    // bytes read before the case.
    if (FAILED(surface->LockRect(&rect, nullptr, D3DLOCK_READONLY)))
        return {};
    const auto* bits = static_cast<const uint8_t*>(rect.pBits);
    // Copies full pitches, so bytes between the picture's right edge and the next row are compared
    // too. The copy must be made before UnlockRect, after which the pointer is no longer valid.
    std::vector<uint8_t> bytes(bits, bits + rect.Pitch * rows);
    surface->UnlockRect();
    return bytes;
}

void FillPattern(IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    const size_t rows = desc.Format == nv12 ? desc.Height + (desc.Height + 1) / 2 : desc.Height;
    D3DLOCKED_RECT rect{};
    // ASSERT_EQ returns from this helper only; SetUp carries on, with the test already marked as
    // failed.
    ASSERT_EQ(surface->LockRect(&rect, nullptr, 0), S_OK);
    auto* bits = static_cast<uint8_t*>(rect.pBits);
    // The factor 7 is odd, so 256 bytes in a row all differ, and a shifted or overwritten run
    // stands out: bytes 0, 1 and 37 hold 3, 10 and 6 (262 modulo 256).
    for (size_t i = 0; i < rect.Pitch * rows; ++i)
        bits[i] = static_cast<uint8_t>(i * 7 + 3);
    surface->UnlockRect();
}

// Takes its parameter through WithParamInterface, because SimTest already supplies the GoogleTest
// base and TestWithParam would bring in a second one.
class BadInput : public testsupport::sim::SimTest, public ::testing::WithParamInterface<BadCase> {
protected:
    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        world.device = Tarsil::Proc::OpenDeviceD3D9(0);
        world.nv12 = world.device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{64, 48, 1, 1});
        world.bgra = world.device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{64, 48, 1, 1});
        world.source = world.device->CreateRenderTargetSurface(64, 48, D3DFMT_A8R8G8B8);
        world.target = world.device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8);
        // The pointers are borrowed; world keeps the owning references.
        for (IDirect3DSurface9* surface :
             {world.nv12->GetSurface().p, world.bgra->GetSurface().p, world.source.p, world.target.p})
            FillPattern(surface);
    }
    void TearDown() override
    {
        // Drops the fixture's references to the device, frames and surfaces before the base class
        // tears down.
        world = World{};
        testsupport::sim::SimTest::TearDown();
    }

    // The order is fixed, as the test compares two of these lists position by position. Every
    // surface must be unlocked when this is called.
    std::vector<std::vector<uint8_t>> AllContents()
    {
        return {
            Contents(world.nv12->GetSurface()), Contents(world.bgra->GetSurface()), Contents(world.source),
            Contents(world.target)};
    }

    World world;
};

TEST_P(BadInput, IsRefusedClearlyAndChangesNothing)
{
    const BadCase& c = GetParam();
    // Both snapshots are taken after SetUp, so the fixture's own objects count on each side and
    // only what the case changes can differ.
    const std::string liveBefore = sim::LiveReport();
    const auto contentsBefore = AllContents();

    const testsupport::errors::Caught caught = testsupport::errors::Capture([&] { c.call(world); });

    EXPECT_EQ(caught.form, c.form) << FormName(caught.form) << ": " << caught.message;
    EXPECT_THAT(caught.message, ::testing::StartsWith(c.text));
    // The prefix check pins only the start of the message. The judge answers with an empty string
    // when it accepts the error as a whole.
    EXPECT_EQ(testsupport::errors::JudgeError(caught, true), "");
    EXPECT_EQ(sim::LiveReport(), liveBefore);
    EXPECT_EQ(AllContents(), contentsBefore) << "pixels changed";
    for (const FramePtr& frame : {world.nv12, world.bgra}) {
        // GetFrame throws a LogicError on a frame that is not locked, so here the error is the
        // good outcome and a normal return means that a lock was left behind.
        EXPECT_EQ(testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).form, Form::LogicError)
            << "left locked";
        // Asks the surface itself, since a frame could believe it is unlocked while its surface
        // still is not.
        EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
    }
}

// The row names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput, ::testing::ValuesIn(Cases()),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

}  // namespace
