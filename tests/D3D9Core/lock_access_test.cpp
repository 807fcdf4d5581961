// SPDX-License-Identifier: BSD-2-Clause
// Locking a frame and reaching its pixels: the AVFrame view, the plane views, the order of their
// errors, lock state across Lock / Unlock / AutoLock, and the pixel formats Lock accepts.
#include <sim/FrameTestSupport.h>

#include <D3D9Core/Formats.h>

#include <Tarsil/Conf/PixFmtDescription.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <functional>

using namespace testsupport::sim;
using ::testing::HasSubstr;
using testsupport::errors::Form;

namespace {

// Find's result is dereferenced unchecked, so pass a format that has a description. The expected
// messages below take the name from the same table instead of repeating it as text.
std::string NameOf(PixFmt format)
{
    return Tarsil::PixFmtDescription::Find(format)->GetName();
}

using Lock = FrameTest;

// --- The AVFrame view ---

struct AvFrameCase {
    const char* name;
    PixFmt format;
    unsigned width, height;
    // The frame's size rounded up to a multiple of 16 in these cases: 100 x 50 becomes 112 x 64,
    // and 1917 x 1079 becomes 1920 x 1088.
    unsigned alignedWidth, alignedHeight;
    unsigned rowBytes;  // bytes of one aligned row, which the pitch exceeds
    bool twoPlanes;
};

class LockedAvFrame : public FrameTest, public ::testing::WithParamInterface<AvFrameCase> {};

// The expected pointer and pitch come from the surface itself, read before the frame locks it; the
// frame's AVFrame is then compared field by field, and what is left must be zero.
TEST_P(LockedAvFrame, DescribesTheWholeSurfaceAtTheLocksPitch)
{
    const AvFrameCase& c = GetParam();
    auto frame = Make(c.format, c.width, c.height, 16, 11);
    const D3DLOCKED_RECT layout = SurfaceLayout(frame->GetSurface());
    // With a pitch equal to the row's bytes, a linesize computed from the width would pass as
    // well. The padding makes the two values differ, so the checks below can tell them apart.
    ASSERT_GT(static_cast<unsigned>(layout.Pitch), c.rowBytes) << "the case needs a padded pitch";

    frame->Lock(0);
    const AVFrame& av = Video(frame).GetFrame();
    EXPECT_EQ(av.format, static_cast<int>(c.format));
    EXPECT_EQ(av.width, static_cast<int>(c.alignedWidth));
    EXPECT_EQ(av.height, static_cast<int>(c.alignedHeight));
    EXPECT_EQ(av.width, static_cast<int>(frame->GetAlignedWidth()));
    EXPECT_EQ(av.height, static_cast<int>(frame->GetAlignedHeight()));
    EXPECT_EQ(av.sample_aspect_ratio.num, 16);
    EXPECT_EQ(av.sample_aspect_ratio.den, 11);
    EXPECT_EQ(av.key_frame, 0);
    EXPECT_EQ(av.data[0], static_cast<uint8_t*>(layout.pBits));
    EXPECT_EQ(av.linesize[0], layout.Pitch);
    if (c.twoPlanes) {
        // The second plane follows the aligned rows, not the visible ones. For 1920 x 1080 it
        // starts 1088 pitches after the first; counting 1080 would land eight rows too early,
        // inside the luma plane.
        EXPECT_EQ(av.data[1] - av.data[0], static_cast<ptrdiff_t>(layout.Pitch) * c.alignedHeight);
        EXPECT_EQ(av.linesize[1], layout.Pitch);
    } else {
        EXPECT_EQ(av.data[1], nullptr);
        EXPECT_EQ(av.linesize[1], 0);
    }

    // Every other field is zero.
    AVFrame rest;
    // A byte copy takes any padding inside the struct along, which the memcmp below compares too.
    // The fields already checked are then cleared, so a stray value in any remaining field shows
    // up as a difference.
    std::memcpy(&rest, &av, sizeof(rest));
    rest.format = rest.width = rest.height = 0;
    rest.sample_aspect_ratio = AVRational{0, 0};
    rest.data[0] = rest.data[1] = nullptr;
    rest.linesize[0] = rest.linesize[1] = 0;
    AVFrame zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&rest, &zero, sizeof(rest)), 0);

    // Both variants hand out the same record.
    EXPECT_EQ(&Video(frame).GetFrame(), &static_cast<const IDataVideo&>(*frame).GetFrame());
    frame->Unlock();
}

// The odd NV12 size must give the same aligned record as the even one, since 1917 x 1079 and 1920
// x 1080 both round up to 1920 x 1088.
INSTANTIATE_TEST_SUITE_P(
    Formats, LockedAvFrame,
    ::testing::Values(
        AvFrameCase{"BGRA", PixFmt::BGRA, 100, 50, 112, 64, 112 * 4, false},
        AvFrameCase{"NV12", PixFmt::NV12, 1920, 1080, 1920, 1088, 1920, true},
        AvFrameCase{"NV12_odd", PixFmt::NV12, 1917, 1079, 1920, 1088, 1920, true},
        AvFrameCase{"BGR0", PixFmt::BGR0, 100, 50, 112, 64, 112 * 4, false}),
    testsupport::sim::ByName());

// Lock fills the AVFrame afresh: edits made through the writable variant are visible through the
// const one while the lock lasts, and are gone after the next Lock.
TEST_F(Lock, ChangesToTheAvFrameLastUntilUnlockAndAspectReachesTheNextLock)
{
    auto frame = Make(PixFmt::BGRA, 64, 48);
    frame->Lock(0);
    Video(frame).GetFrame().key_frame = 1;
    Video(frame).GetFrame().pts = 42;
    // A single-plane frame has no use for this entry, so finding it zero after the next lock shows
    // that the whole record is reset, not just the fields Lock fills.
    Video(frame).GetFrame().linesize[3] = 8;
    // The new aspect goes to the frame, not to the record already handed out, which stays at 1:1
    // here. The next lock reports 4:2 as given, without reducing it to 2:1.
    frame->SetPixelAspect(4, 2);
    const IDataVideo& view = *frame;
    EXPECT_EQ(view.GetFrame().key_frame, 1);
    EXPECT_EQ(view.GetFrame().pts, 42);
    EXPECT_EQ(view.GetFrame().sample_aspect_ratio.num, 1) << "the aspect changes only at the next lock";
    frame->Unlock();

    frame->Lock(D3DLOCK_READONLY);
    EXPECT_EQ(view.GetFrame().key_frame, 0);
    EXPECT_EQ(view.GetFrame().pts, 0);
    EXPECT_EQ(view.GetFrame().linesize[3], 0);
    EXPECT_EQ(view.GetFrame().sample_aspect_ratio.num, 4);
    EXPECT_EQ(view.GetFrame().sample_aspect_ratio.den, 2);
    frame->Unlock();
}

// --- Plane views ---

struct PlaneCase {
    const char* name;
    PixFmt format;
    unsigned width, height;
    unsigned char plane;
    // Size of the visible picture in this plane. NV12 chroma holds two bytes for two columns and
    // one row for two rows, both rounded up: 1917 x 1079 gives 959 pairs, so 1918 bytes, and 540
    // rows.
    unsigned long long rowBytes, rows;
};

class PlaneViews : public FrameTest, public ::testing::WithParamInterface<PlaneCase> {};

// The views differ from the AVFrame in extent: they stop at the visible width and height, while
// the AVFrame describes the aligned size. Start address and stride are the same for both.
TEST_P(PlaneViews, CoverTheVisiblePictureWithTheLocksPitchAsStride)
{
    const PlaneCase& c = GetParam();
    auto frame = Make(c.format, c.width, c.height);
    const D3DLOCKED_RECT layout = SurfaceLayout(frame->GetSurface());
    // Plane 1 is located by the aligned height even though its view covers visible rows alone, so
    // for 1080 lines it begins at row 1088 of the surface.
    const auto* start = static_cast<const unsigned char*>(layout.pBits) +
                        (c.plane == 0 ? 0 : static_cast<size_t>(layout.Pitch) * frame->GetAlignedHeight());

    // Declared after the frame, so it is destroyed first and unlocks while the frame still exists.
    // The views below are valid for as long as this lock lives.
    DataVideoD3D9::AutoLock lock(*frame, 0);
    const auto writable = Video(frame).GetPlane(c.plane);
    const auto readOnly = Video(frame).GetPlaneConst(c.plane);
    // The writable view is converted to the read-only type, because both list elements need one
    // type. That lets a single set of checks cover GetPlane and GetPlaneConst.
    for (const auto& view : {Tarsil::Proc::Details::PlaneTemplate<1>(writable), readOnly}) {
        EXPECT_EQ(view.data(), start);
        EXPECT_EQ(view.stride(), layout.Pitch);
        EXPECT_EQ(view.rowBytes(), c.rowBytes);
        EXPECT_EQ(view.rows(), c.rows);
        EXPECT_EQ(view.alignment(), 0u);
        EXPECT_FALSE(view.padded());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlaneViews,
    ::testing::Values(
        PlaneCase{"NV12_luma", PixFmt::NV12, 1920, 1080, 0, 1920, 1080},
        PlaneCase{"NV12_chroma", PixFmt::NV12, 1920, 1080, 1, 1920, 540},
        PlaneCase{"NV12_odd_luma", PixFmt::NV12, 1917, 1079, 0, 1917, 1079},
        PlaneCase{"NV12_odd_chroma", PixFmt::NV12, 1917, 1079, 1, 1918, 540},
        PlaneCase{"BGRA", PixFmt::BGRA, 100, 50, 0, 400, 50}, PlaneCase{"BGR0", PixFmt::BGR0, 100, 50, 0, 400, 50}),
    testsupport::sim::ByName());

struct PlaneErrorCase {
    const char* name;
    PixFmt format;
    int lockFlags;  // -1: not locked
    unsigned char plane;
    bool writableView;
    Form form;
    std::string message;  // "" with Form::None
};

// Rows with two mistakes at once fix the order of the checks: a bad index on an unlocked frame
// reports the missing lock, and a bad index for a writable view under a read-only lock reports the
// index.
TEST_F(Lock, PlaneErrorsComeInTheOrderLockIndexReadOnly)
{
    const std::string notLocked = "Can't get Plane. DataVideoD3D9 isn't locked";
    const std::string readOnly = "Can't get Plane, memory is read only";
    const std::vector<PlaneErrorCase> cases = {
        {"unlocked", PixFmt::NV12, -1, 0, true, Form::LogicError, notLocked},
        {"unlocked, bad index", PixFmt::NV12, -1, 200, false, Form::LogicError, notLocked},
        {"NV12 plane 2", PixFmt::NV12, 0, 2, false, Form::Exception,
         "Invalid plane index 2 for pixel format " + NameOf(PixFmt::NV12)},
        {"NV12 plane 2, read-only lock, writable view", PixFmt::NV12, D3DLOCK_READONLY, 2, true, Form::Exception,
         "Invalid plane index 2 for pixel format " + NameOf(PixFmt::NV12)},
        {"BGRA plane 1", PixFmt::BGRA, 0, 1, true, Form::Exception,
         "Invalid plane index 1 for pixel format " + NameOf(PixFmt::BGRA)},
        {"BGRA plane 200", PixFmt::BGRA, 0, 200, false, Form::Exception,
         "Invalid plane index 200 for pixel format " + NameOf(PixFmt::BGRA)},
        {"NV12 plane 8", PixFmt::NV12, 0, 8, true, Form::Exception,
         "Invalid plane index 8 for pixel format " + NameOf(PixFmt::NV12)},
        {"read-only lock, writable view", PixFmt::BGRA, D3DLOCK_READONLY, 0, true, Form::Exception, readOnly},
        {"read-only lock, read-only view", PixFmt::NV12, D3DLOCK_READONLY, 1, false, Form::None, ""},
        {"other flags are not read-only", PixFmt::BGRA, D3DLOCK_NOSYSLOCK, 0, true, Form::None, ""},
    };
    for (const PlaneErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new frame for each row, so a lock or an error from one case cannot influence the next.
        auto frame = Make(c.format, 64, 48);
        // Zero is a valid set of lock flags, so a negative value has to mark the rows that stay
        // unlocked.
        if (c.lockFlags >= 0)
            frame->Lock(static_cast<unsigned>(c.lockFlags));
        const auto caught = testsupport::errors::Capture([&] {
            if (c.writableView)
                Video(frame).GetPlane(c.plane);
            else
                Video(frame).GetPlaneConst(c.plane);
        });
        EXPECT_EQ(caught.form, c.form) << testsupport::errors::FormName(caught.form) << ": " << caught.message;
        EXPECT_EQ(caught.message, c.message);
        if (c.form != Form::None) {
            EXPECT_EQ(caught.file, "Proc/D3D9Core/DataVideoD3D9.cpp");
            EXPECT_THAT(caught.function, HasSubstr("Tarsil::Proc::DataVideoD3D9::GetPlaneT"));
            // Both getters end in the same template, and its argument appears in the function
            // name: 0 for a writable view, 1 for a read-only one. This proves that the error came
            // from the getter the row asked for.
            EXPECT_THAT(caught.function, HasSubstr(c.writableView ? "PlaneTemplate<0>" : "PlaneTemplate<1>"));
        }
        // A refused view changes nothing: a lock stays, and the AVFrame still serves.
        if (c.lockFlags >= 0) {
            EXPECT_NE(Video(frame).GetFrame().data[0], nullptr);
            frame->Unlock();
        }
    }
}

// --- Lock state ---

TEST_F(Lock, SecondLockFailsAndTheFirstStillServes)
{
    auto frame = Make(PixFmt::NV12, 64, 48);
    frame->Lock(D3DLOCK_READONLY);
    // A copy, not a reference: a reference would show whatever the failed second lock did to the
    // record, and the comparison below would check the record against itself.
    const AVFrame before = Video(frame).GetFrame();

    const auto caught = testsupport::errors::Capture([&] { frame->Lock(0); });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(caught.message, "Can't lock d3d surface");
    EXPECT_TRUE(caught.hasLineFeed);

    const AVFrame& after = Video(frame).GetFrame();
    EXPECT_EQ(after.data[0], before.data[0]);
    EXPECT_EQ(after.data[1], before.data[1]);
    EXPECT_EQ(after.linesize[0], before.linesize[0]);
    EXPECT_NE(Video(frame).GetPlaneConst(1).data(), nullptr);
    // The flags are still those of the first lock.
    EXPECT_EQ(
        testsupport::errors::Capture([&] { Video(frame).GetPlane(0); }).message,
        "Can't get Plane, memory is read only");
    // The failed lock adds nothing to undo, so one Unlock for the first lock is enough to free the
    // surface.
    frame->Unlock();
    EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
}

TEST_F(Lock, RefusedLockRectLeavesTheFrameUnlocked)
{
    auto frame = Make(PixFmt::BGRA, 64, 48);
    // The fault hits the first LockRect and not the later one, so the second Lock in this test
    // reaches the surface normally.
    sim::InjectFault(sim::Fault{"IDirect3DSurface9::LockRect", 1, D3DERR_WASSTILLDRAWING, 0});
    EXPECT_EQ(testsupport::errors::Capture([&] { frame->Lock(0); }).message, "Can't lock d3d surface");
    EXPECT_EQ(
        testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).message,
        "Can't get AVFrame. DataVideoD3D9 isn't locked");
    // Nothing to undo: the next lock works.
    frame->Lock(0);
    EXPECT_NE(Video(frame).GetPlane(0).data(), nullptr);
    frame->Unlock();
}

// A lock answered with success but no address locked nothing that the frame could know of: the
// surface's lock, here a clone's, must stay in place, or the clone's views would point into memory
// that is no longer mapped.
TEST_F(Lock, SuccessWithoutAnAddressLeavesAClonesLockInPlace)
{
    // S_FALSE counts as success for the SUCCEEDED macro just as S_OK does, so the result code
    // alone cannot tell that no address came back.
    for (HRESULT answer : {S_OK, S_FALSE}) {
        SCOPED_TRACE(answer);
        auto frame = Make(PixFmt::NV12, 64, 48);
        auto clone = Video(frame).Clone(Tarsil::CloneMode::Shallow);
        Frame(clone).Lock(0);
        // Cleared after the clone has locked, so the UnlockRect count below covers the frame's
        // refused Lock alone. The fault is likewise set after the clone's LockRect, so that it
        // strikes the frame's.
        sim::ClearTrace();
        sim::InjectFault(sim::Fault{"IDirect3DSurface9::LockRect", 1, answer, 0});
        EXPECT_EQ(testsupport::errors::Capture([&] { frame->Lock(0); }).message, "Can't lock d3d surface");
        EXPECT_EQ(Count("IDirect3DSurface9::UnlockRect"), 0u);
        // The surface must still be locked, and by the clone: had the frame called UnlockRect to
        // clean up, it would have ended a lock that it does not own.
        EXPECT_FALSE(SurfaceIsFree(frame->GetSurface()));
        EXPECT_NE(clone->GetFrame().data[0], nullptr);
        EXPECT_EQ(testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).form, Form::LogicError);
        Frame(clone).Unlock();
        EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
    }
}

struct NeedsLockCase {
    const char* name;
    std::function<void(IDataVideo&)> call;
    const char* message;
};

// What describes the frame outlives the lock: size, aspect, aligned size, time stamp and duration
// stay readable, while the pixel getters throw.
TEST_F(Lock, AfterUnlockEverythingThatNeedsTheLockFails)
{
    const std::vector<NeedsLockCase> cases = {
        {"GetFrame", [](IDataVideo& v) { v.GetFrame(); }, "Can't get AVFrame. DataVideoD3D9 isn't locked"},
        {"GetFrame const", [](IDataVideo& v) { static_cast<const IDataVideo&>(v).GetFrame(); },
         "Can't get AVFrame. DataVideoD3D9 isn't locked"},
        {"GetPlane", [](IDataVideo& v) { v.GetPlane(0); }, "Can't get Plane. DataVideoD3D9 isn't locked"},
        {"GetPlaneConst", [](IDataVideo& v) { v.GetPlaneConst(1); }, "Can't get Plane. DataVideoD3D9 isn't locked"},
    };
    auto frame = Make(PixFmt::NV12, 1918, 1080, 4, 3);
    frame->SetTimeStamp(40);
    frame->SetDuration(2);
    // One complete lock and unlock comes first, so the cases also prove that the record and
    // address of a finished lock are no longer served, which a frame that was never locked could
    // not show.
    frame->Lock(0);
    frame->Unlock();
    for (const NeedsLockCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caught = testsupport::errors::Capture([&] { c.call(*frame); });
        EXPECT_EQ(caught.form, Form::LogicError);
        EXPECT_EQ(caught.message, c.message);
    }
    EXPECT_EQ(frame->GetFrameInfo(), (FrameInfo{1918, 1080, 4, 3}));
    EXPECT_EQ(frame->GetAlignedWidth(), 1920u);
    EXPECT_EQ(frame->GetAlignedHeight(), 1088u);
    EXPECT_EQ(frame->GetTimeStamp(), 40);
    EXPECT_EQ(frame->GetDuration(), 2);
    EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
}

// The surface is probed directly after each scope, so the test relies on the real lock and not
// just on what the frame says about itself.
TEST_F(Lock, AutoLockUnlocksOnScopeExitAndOnException)
{
    auto frame = Make(PixFmt::BGRA, 64, 48);
    {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        EXPECT_FALSE(SurfaceIsFree(frame->GetSurface()));
        EXPECT_NE(Video(frame).GetPlane(0).data(), nullptr);
    }
    EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));

    try {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        // BGRA has one plane, so index 3 throws. Unwinding destroys the AutoLock before the
        // handler runs, and the surface is therefore free by the check after the catch.
        Video(frame).GetPlane(3);  // throws
        ADD_FAILURE() << "GetPlane(3) on BGRA did not throw";
    } catch (const Tarsil::Exception&) {
    }
    EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
    EXPECT_EQ(testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).form, Form::LogicError);
}

TEST_F(Lock, AutoLockThatCannotLockLeavesTheHoldersLockAlone)
{
    auto frame = Make(PixFmt::BGRA, 64, 48);
    auto clone = Video(frame).Clone(Tarsil::CloneMode::Shallow);
    frame->Lock(0);
    // The constructor throws, so C++ never runs this AutoLock's destructor. The clone shares the
    // surface, and an UnlockRect on this path would end the lock that the frame holds.
    const auto caught = testsupport::errors::Capture([&] { DataVideoD3D9::AutoLock lock(Frame(clone), 0); });
    EXPECT_EQ(caught.message, "Can't lock d3d surface");
    EXPECT_EQ(Count("IDirect3DSurface9::UnlockRect"), 0u);
    EXPECT_NE(Video(frame).GetFrame().data[0], nullptr);
    frame->Unlock();
}

// --- Pixel formats ---

TEST_F(Lock, BothThirtyTwoBitFormatsWithoutANameLockAsOnePlane)
{
    // 121 is what the device makes for X8R8G8B8; 120 is the other single-plane 32-bit value.
    std::vector<FramePtr> frames = {
        Make(PixFmt::BGR0, 100, 50), MakeOn32BitSurface(static_cast<PixFmt>(120), 100, 50),
        MakeOn32BitSurface(PixFmt::BGR0, 100, 50)};
    for (const FramePtr& frame : frames) {
        SCOPED_TRACE(static_cast<int>(frame->GetPixelFormat()));
        DataVideoD3D9::AutoLock lock(*frame, 0);
        const AVFrame& av = Video(frame).GetFrame();
        EXPECT_EQ(av.format, static_cast<int>(frame->GetPixelFormat()));
        EXPECT_NE(av.data[0], nullptr);
        EXPECT_EQ(av.data[1], nullptr);
        EXPECT_EQ(Video(frame).GetPlaneConst(0).data(), av.data[0]);
        // 100 visible pixels of four bytes make 400, and the row count is the visible 50.
        EXPECT_EQ(Video(frame).GetPlaneConst(0).rowBytes(), 400u);
        EXPECT_EQ(Video(frame).GetPlaneConst(0).rows(), 50u);
        EXPECT_EQ(testsupport::errors::Capture([&] { Video(frame).GetPlane(1); }).form, Form::Exception);
    }
}

// A frame of a format whose layout Lock does not know (a 10-bit decoder format, say) is made on
// the caller's surface whatever the surface, and only Lock refuses it: the surface is left
// unlocked and unchanged, and the frame has no view.
TEST_F(Lock, FormatWithoutAKnownLayoutIsMadeAndRefusedByLock)
{
    struct Surface {
        D3DFORMAT format;
        unsigned width, height;
    };
    const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;
    // The last surface is smaller than the 32 x 16 frame made on it: creation accepts it, so the
    // size is no ground for refusal there either.
    for (const Surface surface : {Surface{D3DFMT_X8R8G8B8, 32, 16}, Surface{nv12, 32, 16}, Surface{nv12, 16, 8}}) {
        // 119 and 122 sit directly beside 120 and 121, the two values that Lock accepts as 32-bit
        // formats, so a range check that is one too wide would fail here. 999 and -1 test values
        // far from them.
        for (int value : {2, 3, 0, 24, 119, 122, 999, -1}) {
            SCOPED_TRACE(
                std::to_string(value) + " on format " + std::to_string(surface.format) + ", " +
                std::to_string(surface.width) + " x " + std::to_string(surface.height));
            CComPtr<IDirect3DSurface9> own =
                device->CreateRenderTargetSurface(surface.width, surface.height, surface.format);
            // The smart pointer is moved into the frame below, so this plain pointer is kept for
            // the later checks. It owns nothing and may be used for as long as the frame holds the
            // surface.
            IDirect3DSurface9* const raw = own;
            D3DLOCKED_RECT mapped{};
            ASSERT_EQ(raw->LockRect(&mapped, nullptr, 0), S_OK);
            // Fills pitch times height bytes, row padding included; on an NV12 surface that is the
            // luma plane. The same range is compared after the refused Lock.
            std::memset(mapped.pBits, 0x5A, static_cast<size_t>(mapped.Pitch) * surface.height);
            // The surface has to be free before the frame is made, or the SurfaceIsFree check
            // below would find this lock instead of one left by the frame.
            raw->UnlockRect();

            FramePtr frame;
            const auto made = testsupport::errors::Capture([&] {
                frame =
                    device->CreateDataVideoD3D9(static_cast<PixFmt>(value), FrameInfo{32, 16, 1, 1}, std::move(own));
            });
            // Stops the test here on failure, because the lines below dereference the frame.
            ASSERT_EQ(made.form, Form::None) << made.what;
            const auto locked = testsupport::errors::Capture([&] { frame->Lock(0); });
            EXPECT_EQ(locked.form, Form::LogicError);
            EXPECT_EQ(locked.message, "Unsuported pixel format");
            EXPECT_EQ(testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).form, Form::LogicError);
            EXPECT_TRUE(SurfaceIsFree(raw));
            ASSERT_EQ(raw->LockRect(&mapped, nullptr, D3DLOCK_READONLY), S_OK);
            const auto* bits = static_cast<const unsigned char*>(mapped.pBits);
            EXPECT_TRUE(std::all_of(
                bits, bits + static_cast<size_t>(mapped.Pitch) * surface.height,
                [](unsigned char b) { return b == 0x5A; }));
            raw->UnlockRect();
        }
    }
}

// --- Sharing the surface's lock with clones ---

TEST_F(Lock, UnlockWithoutALockKeepsAClonesLock)
{
    auto frame = Make(PixFmt::NV12, 64, 48);
    auto clone = Video(frame).Clone(Tarsil::CloneMode::ShallowWritable);
    Frame(clone).Lock(0);
    sim::ClearTrace();

    // This frame never locked, although the surface is locked through its clone. Unlock must go by
    // the frame's own state and do nothing, however often it is called.
    frame->Unlock();
    frame->Unlock();
    EXPECT_EQ(Count("IDirect3DSurface9::UnlockRect"), 0u);
    EXPECT_FALSE(SurfaceIsFree(frame->GetSurface()));
    EXPECT_NE(clone->GetPlane(1).data(), nullptr);
    EXPECT_EQ(testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).form, Form::LogicError);

    Frame(clone).Unlock();
    EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
}

TEST_F(Lock, FrameReleasedWhileLockedFreesTheSurfaceForItsClones)
{
    auto frame = Make(PixFmt::BGRA, 64, 48);
    auto clone = Video(frame).Clone(Tarsil::CloneMode::Shallow);
    frame->Lock(0);
    // Drops the frame's last handle while it holds the lock. Its destruction must call UnlockRect
    // once; the clone keeps the surface alive, and its own Lock below would fail if the surface
    // were still locked.
    frame.reset();
    EXPECT_EQ(Count("IDirect3DSurface9::UnlockRect"), 1u);
    Frame(clone).Lock(D3DLOCK_READONLY);
    EXPECT_NE(clone->GetPlaneConst(0).data(), nullptr);
    Frame(clone).Unlock();
}

// --- PicturePad ---

class PicturePad : public FrameTest {
protected:
    // The BGRA pixel at (x, y) of a frame, read under a read-only lock.
    static uint32_t Pixel(const FramePtr& frame, unsigned x, unsigned y)
    {
        DataVideoD3D9::AutoLock lock(*frame, D3DLOCK_READONLY);
        uint32_t value;
        // Four bytes per pixel, copied because a row pointer need not be aligned for uint32_t. On
        // a little-endian machine the first byte becomes the lowest, so the bytes 01 02 03 04 read
        // as 0x04030201.
        std::memcpy(&value, Video(frame).GetPlaneConst(0).row(y) + 4 * x, 4);
        return value;
    }
};

TEST_F(PicturePad, PaintsUnderADiscardLockOfItsOwnAndUnlocks)
{
    auto frame = Make(PixFmt::BGRA, 16, 8);
    {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        auto plane = Video(frame).GetPlane(0);
        // Filled row by row, since the stride may exceed the row's bytes. The value 0x11 differs
        // from all bytes of the border colour, so painted and untouched pixels are easy to tell
        // apart.
        for (unsigned y = 0; y < plane.rows(); ++y)
            std::memset(plane.row(y), 0x11, plane.rowBytes());
    }
    // Forgets the lock used for filling, so that the counts below belong to PicturePad alone.
    sim::ClearTrace();
    const unsigned char colour[4] = {0x01, 0x02, 0x03, 0x04};
    Video(frame).PicturePad(2, 1, 0, 0, colour);

    const auto locks = testsupport::sim::CallsOf("IDirect3DSurface9::LockRect");
    ASSERT_EQ(locks.size(), 1u);
    // 8192 is 0x2000, the value of D3DLOCK_DISCARD; the trace prints the flags in decimal.
    EXPECT_THAT(locks[0].arguments, HasSubstr("flags=8192"));
    EXPECT_EQ(Count("IDirect3DSurface9::UnlockRect"), 1u);
    EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
    EXPECT_EQ(frame->GetRefCount(), 1u);

    // With a left border of 2 and a top border of 1, (0, 5) lies in the left one alone, (9, 0) in
    // the top one alone and (9, 5) in neither, so each check tests one region.
    EXPECT_EQ(Pixel(frame, 0, 5), 0x04030201u);  // left border
    EXPECT_EQ(Pixel(frame, 9, 0), 0x04030201u);  // top border
    EXPECT_EQ(Pixel(frame, 9, 5), 0x11111111u);  // inside
}

TEST_F(PicturePad, FailingOperationLeavesTheFrameUnlocked)
{
    auto frame = Make(PixFmt::BGRA, 16, 8);
    const unsigned char colour[4] = {0, 0, 0, 0};
    // The first call passes no colour; the second asks for two borders of 10, more than a 16 x 8
    // picture can hold. Both run on the same frame, so the first must leave it usable for the
    // second.
    const std::vector<std::function<void()>> failures = {
        [&] { Video(frame).PicturePad(0, 0, 0, 0, nullptr); },
        [&] { Video(frame).PicturePad(10, 0, 10, 0, colour); },
    };
    for (const auto& fail : failures) {
        EXPECT_THROW(fail(), std::exception);
        EXPECT_TRUE(SurfaceIsFree(frame->GetSurface()));
        EXPECT_EQ(
            testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).message,
            "Can't get AVFrame. DataVideoD3D9 isn't locked");
        // A count above 1 would mean that the failed call kept a handle to the frame.
        EXPECT_EQ(frame->GetRefCount(), 1u);
    }
}

TEST_F(PicturePad, SurfaceLockedByACloneIsRefusedAndTheClonesLockStays)
{
    auto frame = Make(PixFmt::BGRA, 16, 8);
    auto clone = Video(frame).Clone(Tarsil::CloneMode::Shallow);
    Frame(clone).Lock(0);
    const unsigned char colour[4] = {0, 0, 0, 0};
    // PicturePad takes a lock of its own, so it fails with Lock's message when a clone already
    // holds the shared surface, and it must not release that clone's lock on the way out.
    EXPECT_EQ(
        testsupport::errors::Capture([&] { Video(frame).PicturePad(1, 1, 1, 1, colour); }).message,
        "Can't lock d3d surface");
    EXPECT_NE(clone->GetFrame().data[0], nullptr);
    EXPECT_FALSE(SurfaceIsFree(frame->GetSurface()));
    Frame(clone).Unlock();
}

}  // namespace
