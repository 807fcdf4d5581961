// SPDX-License-Identifier: BSD-2-Clause
// The frame object: time values and cuts, geometry and aspect, the device and surface it holds,
// clones in each mode and the operations it refuses.
#include <sim/FrameTestSupport.h>

#include <errors/LogCapture.h>

#include <gmock/gmock.h>

#include <climits>
#include <functional>

using namespace testsupport::sim;
using Tarsil::CloneMode;
using testsupport::errors::Form;

namespace {

// What a new frame reports for both its time stamp and its duration. Cuts give it no special
// treatment.
constexpr long long kNotSet = LLONG_MIN;

using FrameModel = FrameTest;

TEST_F(FrameModel, NewFrameHasNoTimeValuesAndTheGeometryItWasMadeWith)
{
    auto frame = Make(PixFmt::NV12, 1918, 1080, 16, 11);
    EXPECT_EQ(frame->GetTimeStamp(), kNotSet);
    EXPECT_EQ(frame->GetDuration(), kNotSet);
    EXPECT_EQ(frame->GetFrameInfo(), (FrameInfo{1918, 1080, 16, 11}));
    // The aligned sizes are the next multiples of 16: 1918 becomes 1920 and 1080 becomes 1088. The
    // frame info above still holds the sizes asked for.
    EXPECT_EQ(frame->GetAlignedWidth(), 1920u);
    EXPECT_EQ(frame->GetAlignedHeight(), 1088u);
    EXPECT_EQ(frame->GetPixelFormat(), PixFmt::NV12);
    EXPECT_EQ(frame->GetRefCount(), 1u);
}

struct CutCase {
    const char* name;
    long long timeStamp, duration;
    // Takes the interface, so the cuts are called the way users of IDataVideo call them.
    std::function<void(IDataVideo&)> cut;
    long long expectedTimeStamp, expectedDuration;
};

TEST_F(FrameModel, CutsMoveTheStartAndShortenTheDuration)
{
    // A cut from the beginning keeps the end in place: 100 + 5 = 105 and 40 - 5 = 35 still end at
    // 140. A cut from the centre shortens from the beginning only when its position equals the
    // time stamp, and otherwise leaves the start alone. Nothing is clamped, so cutting 50 from a
    // duration of 40 gives -10.
    const std::vector<CutCase> cases = {
        {"begin 5", 100, 40, [](IDataVideo& v) { v.CutFromBegin(5); }, 105, 35},
        {"begin -5 moves back and lengthens", 100, 40, [](IDataVideo& v) { v.CutFromBegin(-5); }, 95, 45},
        {"center at the start acts as begin", 100, 40, [](IDataVideo& v) { v.CutFromCenter(100, 10); }, 110, 30},
        {"center elsewhere acts as end", 100, 40, [](IDataVideo& v) { v.CutFromCenter(120, 10); }, 100, 30},
        {"center past the frame acts as end", 100, 40, [](IDataVideo& v) { v.CutFromCenter(900, 10); }, 100, 30},
        {"end 10", 100, 40, [](IDataVideo& v) { v.CutFromEnd(10); }, 100, 30},
        {"end more than the duration", 100, 40, [](IDataVideo& v) { v.CutFromEnd(50); }, 100, -10},
        // Plain 64-bit arithmetic, no test of the not-set value: it wraps as it would on Windows.
        {"end on an unset duration wraps", 100, kNotSet, [](IDataVideo& v) { v.CutFromEnd(1); }, 100, LLONG_MAX},
    };
    auto frame = Make(PixFmt::BGRA, 64, 48);
    // One frame serves all cases; each case sets both values first, so none depends on the one
    // before.
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        frame->SetTimeStamp(c.timeStamp);
        frame->SetDuration(c.duration);
        c.cut(*frame);
        EXPECT_EQ(frame->GetTimeStamp(), c.expectedTimeStamp);
        EXPECT_EQ(frame->GetDuration(), c.expectedDuration);
    }
}

TEST_F(FrameModel, PixelAspectIsStoredAsGivenAndInterlaceStaysProgressive)
{
    auto frame = Make(PixFmt::BGRA, 100, 50);
    // The ratio 4:2 must come back as 4 and 2, not reduced to 2:1.
    frame->SetPixelAspect(4, 2);
    EXPECT_EQ(frame->GetFrameInfo(), (FrameInfo{100, 50, 4, 2}));
    // A zero denominator is stored like any other value and raises no error.
    frame->SetPixelAspect(3, 0);
    EXPECT_EQ(frame->GetFrameInfo(), (FrameInfo{100, 50, 3, 0}));
    EXPECT_EQ(frame->GetAlignedWidth(), 112u);

    for (auto mode :
         {IDataVideo::InterlaceMode::TopFieldFirst, IDataVideo::InterlaceMode::BottomFieldFirst,
          static_cast<IDataVideo::InterlaceMode>(77)}) {
        // The setter accepts each mode, even the undefined 77, and the getter goes on reporting 0.
        frame->SetInterlaceMode(mode);
        EXPECT_EQ(static_cast<int>(frame->GetInterlaceMode()), 0);
    }
}

TEST_F(FrameModel, FrameKeepsItsDeviceAndSurfaceUntilItsLastHandleGoes)
{
    // Counts are compared with this starting value, so the test doesn't depend on how many
    // references the fixture holds.
    const unsigned deviceRefs = device->GetRefCount();
    auto frame = Make(PixFmt::NV12, 64, 48);
    EXPECT_EQ(frame->GetDevice().get(), device.get());
    EXPECT_EQ(device->GetRefCount(), deviceRefs + 1);
    ASSERT_TRUE(frame->GetSurface());

    // Only the frame holds the device now: it must outlive our handle.
    device.reset();
    EXPECT_EQ(sim::Live(sim::Object::Device), 1);
    // A count of 1 means the frame's reference is the only one left, and that reading it through
    // GetDevice adds none.
    EXPECT_EQ(frame->GetDevice()->GetRefCount(), 1u);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 1);
    // The frame held the last reference to both objects, so surface and device must go together
    // here.
    frame.reset();
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);
}

TEST_F(FrameModel, NullSurfaceIsRefusedWithoutTakingTheDevice)
{
    const unsigned deviceRefs = device->GetRefCount();
    const auto caught = testsupport::errors::Capture([&] {
        device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{64, 48, 1, 1}, CComPtr<IDirect3DSurface9>());
    });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_THAT(caught.message, ::testing::HasSubstr("surface is null"));
    // An unchanged count shows that the refused frame left no device reference behind.
    EXPECT_EQ(device->GetRefCount(), deviceRefs);
}

// A frame that its constructor refuses takes neither a reference to the device nor the caller's
// surface.
struct RefusedSurfaceCase {
    const char* name;
    PixFmt format;
    unsigned width, height;  // of the frame, on a 64 x 48 X8R8G8B8 surface
    bool describeFails;      // the surface's GetDesc is made to fail
    // Only a part of the message, matched as a substring.
    const char* message;
};

TEST_F(FrameModel, RefusedSurfaceLeavesTheDeviceAndTheSurfaceAsTheyWere)
{
    // The first case exceeds the surface by a single column, 65 against 64. The second fits in
    // size but asks for NV12 on an RGB surface. Format 22 in the messages is D3DFMT_X8R8G8B8.
    const std::vector<RefusedSurfaceCase> cases = {
        {"too small", PixFmt::BGR0, 65, 48, false, "does not fit a surface of format 22, 64 x 48"},
        {"wrong layout", PixFmt::NV12, 64, 48, false, "does not fit a surface of format 22, 64 x 48"},
        {"not described", PixFmt::BGR0, 64, 48, true, "the surface can't be described"},
    };
    for (const RefusedSurfaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const unsigned deviceRefs = device->GetRefCount();
        CComPtr<IDirect3DSurface9> surface = device->CreateRenderTargetSurface(64, 48, D3DFMT_X8R8G8B8);
        IDirect3DSurface9* const raw = surface;
        // This extra reference keeps the surface alive for the checks after the refusal and lets
        // the test read the final count from Release.
        raw->AddRef();
        if (c.describeFails)
            sim::InjectFault({"IDirect3DSurface9::GetDesc"});
        const auto caught = testsupport::errors::Capture([&] {
            // std::move only permits the callee to take the surface. The refusal has to come
            // before anything is moved out, which the comparison with raw then proves.
            device->CreateDataVideoD3D9(c.format, FrameInfo{c.width, c.height, 1, 1}, std::move(surface));
        });
        // Removes the GetDesc fault so that it can't reach a later case.
        sim::ClearFaults();
        EXPECT_EQ(caught.form, Form::LogicError);
        EXPECT_THAT(caught.message, ::testing::HasSubstr(c.message));
        EXPECT_EQ(device->GetRefCount(), deviceRefs);
        // Nothing was taken: the caller still holds its surface, and no reference was added.
        EXPECT_EQ(surface.p, raw);
        // The order matters: the caller's reference goes first, so the raw Release after it must
        // return 0. A reference kept by the refused frame would make it return 1.
        surface.Release();
        EXPECT_EQ(raw->Release(), 0u);
        EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    }
}

struct RefusedCase {
    const char* name;
    std::function<void(IDataVideo&)> call;
};

TEST_F(FrameModel, UnofferedOperationsAreRefusedWithTheirNames)
{
    // Each name is also pasted into the expected message, so it must be spelled exactly like the
    // method.
    const std::vector<RefusedCase> cases = {
        {"GetUnusedCopy", [](IDataVideo& v) { v.GetUnusedCopy(); }},
        {"Subframe", [](IDataVideo& v) { v.Subframe(0, 0, 16, 16); }},
        {"GetExtraPlaneConst", [](IDataVideo& v) { v.GetExtraPlaneConst(IDataVideo::ExtraPlane::Alpha); }},
        {"SetExtraPlaneConst", [](IDataVideo& v) { v.SetExtraPlaneConst(IDataVideo::ExtraPlane::Alpha, {}); }},
    };
    auto frame = Make(PixFmt::BGRA, 64, 48);
    frame->SetTimeStamp(7);
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto caught = testsupport::errors::Capture([&] { c.call(*frame); });
        EXPECT_EQ(caught.form, Form::LogicError);
        // The message is compared whole, so this wording has to follow the library's to the
        // letter.
        EXPECT_EQ(
            caught.message,
            std::string("Error: function 'Tarsil::Proc::DataVideoD3D9::") + c.name + "' does not implemented");
        EXPECT_EQ(caught.file, "Proc/D3D9Core/DataVideoD3D9.cpp");
    }
    // Refusing changes nothing and allocates nothing.
    EXPECT_EQ(frame->GetTimeStamp(), 7);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 1);
}

// --- Clone ---

struct CloneCase {
    const char* name;
    // The mode passed to Clone; the value may lie outside the enumeration.
    CloneMode mode;
    bool writable;    // GetPlane works under a read-only lock
    size_t warnings;  // Deep-mode warnings per call
};

class Clones : public FrameTest, public ::testing::WithParamInterface<CloneCase> {};

const char kDeepWarning[] = "DataVideoD3D9::Clone: Deep mode is disabled, Shallow copy was done! ";

TEST_P(Clones, ShareThePixelsAndCopyTimeAndGeometry)
{
    const CloneCase& c = GetParam();
    auto source = Make(PixFmt::BGRA, 100, 50);
    source->SetTimeStamp(7);
    source->SetDuration(3);
    // Set after creation, so the clone has to copy the source's current aspect and not the one it
    // was made with.
    source->SetPixelAspect(4, 2);

    // Must exist before Clone is called, or the warning would be missed.
    testsupport::errors::LogCapture log;
    auto clone = Video(source).Clone(c.mode);
    ASSERT_TRUE(clone);
    DataVideoD3D9& copy = Frame(clone);
    EXPECT_EQ(log.Find(kDeepWarning).size(), c.warnings);

    EXPECT_NE(&copy, source.get());
    EXPECT_EQ(copy.GetTimeStamp(), 7);
    EXPECT_EQ(copy.GetDuration(), 3);
    EXPECT_EQ(copy.GetPixelFormat(), PixFmt::BGRA);
    EXPECT_EQ(copy.GetFrameInfo(), (FrameInfo{100, 50, 4, 2}));
    EXPECT_EQ(copy.GetAlignedWidth(), source->GetAlignedWidth());
    EXPECT_EQ(copy.GetAlignedHeight(), source->GetAlignedHeight());
    // The same surface pointer, together with the single live surface below, shows that no pixels
    // were copied in any mode, Deep included.
    EXPECT_EQ(copy.GetSurface().p, source->GetSurface().p);
    EXPECT_EQ(copy.GetDevice().get(), device.get());
    EXPECT_EQ(sim::Live(sim::Object::Surface), 1);

    // Time values are copied, not shared.
    copy.SetTimeStamp(70);
    EXPECT_EQ(source->GetTimeStamp(), 7);

    // A write through the clone shows in the source.
    copy.Lock(0);
    auto plane = clone->GetPlane(0);
    plane.row(0)[0] = 0x5A;
    // The first byte of the first row and the last byte of the last row are written, so a
    // different row pitch or height in the two frames would show when the source is read.
    plane.row(plane.rows() - 1)[plane.rowBytes() - 1] = 0xA5;
    copy.Unlock();
    {
        // The inner block ends this lock before the clone locks the shared surface again, since
        // the surface takes one lock at a time.
        DataVideoD3D9::AutoLock lock(*source, D3DLOCK_READONLY);
        auto seen = Video(source).GetPlaneConst(0);
        EXPECT_EQ(seen.row(0)[0], 0x5A);
        EXPECT_EQ(seen.row(seen.rows() - 1)[seen.rowBytes() - 1], 0xA5);
    }

    // Only a writable clone hands out a writable plane under a read-only lock.
    copy.Lock(D3DLOCK_READONLY);
    // Capture reports Form::None when the call succeeds, which is the expected outcome for a
    // writable clone.
    const auto writable = testsupport::errors::Capture([&] { clone->GetPlane(0); });
    copy.Unlock();
    if (c.writable) {
        EXPECT_EQ(writable.form, Form::None) << writable.message;
    } else {
        EXPECT_EQ(writable.form, Form::Exception);
        EXPECT_EQ(writable.message, "Can't get Plane, memory is read only");
    }
    EXPECT_EQ(log.Find(kDeepWarning).size(), c.warnings) << "logged by anything but Clone";
}

// Deep gives the same read-only sharing as Shallow plus one warning. A mode outside the
// enumeration, here 9, acts as Shallow and logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Modes, Clones,
    ::testing::Values(
        CloneCase{"Shallow", CloneMode::Shallow, false, 0},
        CloneCase{"ShallowWritable", CloneMode::ShallowWritable, true, 0}, CloneCase{"Deep", CloneMode::Deep, false, 1},
        CloneCase{"Unknown", static_cast<CloneMode>(9), false, 0}),
    testsupport::sim::ByName());

TEST_F(FrameModel, DeepCloneWarnsOncePerCallAtWarning)
{
    auto source = Make(PixFmt::NV12, 64, 48);
    testsupport::errors::LogCapture log;
    auto first = Video(source).Clone(CloneMode::Deep);
    auto second = Video(source).Clone(CloneMode::Deep);
    const auto lines = log.Find(kDeepWarning);
    // Two calls must give two lines, so a warning limited to its first occurrence would fail here.
    ASSERT_EQ(lines.size(), 2u);
    for (const testsupport::errors::LogLine& line : lines) {
        EXPECT_EQ(line.severity, google::GLOG_WARNING);
        EXPECT_EQ(line.file, "DataVideoD3D9.cpp");
    }
    EXPECT_EQ(log.Lines().size(), 2u) << "nothing else is logged";
}

TEST_F(FrameModel, CloneOfALockedFrameStartsUnlockedOnTheLockedSurface)
{
    auto source = Make(PixFmt::NV12, 64, 48);
    source->Lock(0);
    auto clone = Video(source).Clone(CloneMode::Shallow);
    DataVideoD3D9& copy = Frame(clone);

    // The source is locked, yet its clone refuses: each frame object keeps its own lock state even
    // though the surface is shared.
    const auto frame = testsupport::errors::Capture([&] { clone->GetFrame(); });
    EXPECT_EQ(frame.message, "Can't get AVFrame. DataVideoD3D9 isn't locked");
    // The surface's one lock is the source's.
    const auto lock = testsupport::errors::Capture([&] { copy.Lock(0); });
    EXPECT_EQ(lock.message, "Can't lock d3d surface");
    // The clone's failed attempt must leave the source's lock and its plane pointers intact.
    EXPECT_NE(Video(source).GetFrame().data[0], nullptr);
    source->Unlock();
    // Once the source has unlocked, the same clone can lock the surface, so the earlier failure
    // left nothing behind in it.
    copy.Lock(0);
    copy.Unlock();
}

TEST_F(FrameModel, ClonesHoldTheDeviceAndTheSurfaceEach)
{
    const unsigned deviceRefs = device->GetRefCount();
    auto source = Make(PixFmt::BGRA, 64, 48);
    auto a = Video(source).Clone(CloneMode::Shallow);
    auto b = a->Clone(CloneMode::ShallowWritable);
    // One reference each for the source, a and b; a clone made from a clone counts like any other.
    EXPECT_EQ(device->GetRefCount(), deviceRefs + 3);
    source.reset();
    a.reset();
    EXPECT_EQ(sim::Live(sim::Object::Surface), 1);
    // Two of the three frames are gone, and b alone keeps the device reference and the surface.
    EXPECT_EQ(device->GetRefCount(), deviceRefs + 1);
    // The last clone still reaches the pixels.
    Frame(b).Lock(0);
    EXPECT_NE(b->GetPlane(0).data(), nullptr);
    Frame(b).Unlock();
    // Dropping the last clone releases the surface and brings the device count back to its
    // starting value.
    b.reset();
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    EXPECT_EQ(device->GetRefCount(), deviceRefs);
}

}  // namespace
