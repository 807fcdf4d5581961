// SPDX-License-Identifier: BSD-2-Clause
// Surfaces of d3d9.dll: creation checks, memory layout, description, share handles and the
// rules of LockRect / UnlockRect.
#include "D3D9Test.h"

#include <set>
#include <string>

namespace {

// Checks the simulated Direct3D 9 surfaces through their COM methods and, beside those, through
// the sim::d3d9 hooks that show memory, lock state and counters. Tables drive the layout, creation
// and lock rectangle checks: each row becomes a test of its own, named by its first field. The
// remaining tests walk one or a few surfaces through a sequence in which later checks rest on the
// state left by earlier calls. Lock state belongs to the surface, so a lock that succeeds must be
// undone before the next one. The machine description and the read-only lock check are set outside
// the surface, before the call they affect.
struct LayoutCase {
    const char* name;
    D3DFORMAT format;
    UINT width;
    UINT height;
    UINT alignment;
    INT pitch;
    size_t size;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name for a failed row;
// without it the row would be shown as raw bytes, pointer included.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class SurfaceLayout : public D3D9Test, public ::testing::WithParamInterface<LayoutCase> {};

// Locks the whole surface and compares pitch, address and total size with the row. For NV12 at
// 1920x1080 and alignment 256, 1920 rounds up to 8 * 256 = 2048, and 540 chroma rows follow the
// 1080 luma rows at the same pitch.
TEST_P(SurfaceLayout, PitchIsTheRowRoundedUpAndNv12ChromaFollowsTheLumaRows)
{
    const LayoutCase& c = GetParam();
    sim::Machine machine = sim::BuiltinMachine();
    // The alignment has to be in place before the surface is created, since the pitch expected
    // below is derived from it.
    machine.adapters[0].pitchAlignment = c.alignment;
    sim::SetMachine(machine);
    CComPtr<IDirect3DSurface9> surface = Plain(device, c.width, c.height, c.format);
    ASSERT_NE(surface, nullptr);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(locked.Pitch, c.pitch);
    // The first byte lies on a 64-byte boundary whatever the pitch alignment is, even in the row
    // that sets it to 1.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(locked.pBits) % 64, 0u);
    sim::d3d9::SurfaceMemory memory{};
    ASSERT_TRUE(sim::d3d9::GetSurfaceMemory(surface, &memory));
    EXPECT_EQ(memory.bits, locked.pBits);
    EXPECT_EQ(memory.size, c.size);
    // New surfaces start zeroed.
    const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
    // The count runs over the full size, so the padding at the end of each row and the NV12 chroma
    // rows must be zero too, not just the visible pixels.
    EXPECT_EQ(std::count(bytes, bytes + memory.size, 0), static_cast<long>(memory.size));
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
}

// Nv12OddSize shows both roundings for odd sizes: width 99 gives a pitch of 100 although the
// alignment is 1, and 7 luma rows need 4 chroma rows. X8R8G8B8 has 1918 * 4 = 7672 bytes a row,
// which becomes 30 * 256 = 7680. With alignment 64, 100 * 4 = 400 becomes 448.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceLayout,
    ::testing::Values(
        LayoutCase{"Nv12FullHd", kNv12, 1920, 1080, 256, 2048, 2048 * (1080 + 540)},
        LayoutCase{"Nv12Aligned", kNv12, 1920, 1088, 256, 2048, 2048 * (1088 + 544)},
        LayoutCase{"Nv12OddSize", kNv12, 99, 7, 1, 100, 100 * (7 + 4)},
        LayoutCase{"X8R8G8B8", D3DFMT_X8R8G8B8, 1918, 1080, 256, 7680, 7680 * 1080},
        LayoutCase{"A8B8G8R8SmallAlignment", D3DFMT_A8B8G8R8, 100, 10, 64, 448, 4480},
        LayoutCase{"Yuy2", D3DFMT_YUY2, 101, 2, 256, 256, 512}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// One call of CreateOffscreenPlainSurface and its answer; shared says whether the call passes a
// pointer for a share handle.
struct CreationCase {
    const char* name;
    bool extendedDevice;
    UINT width;
    UINT height;
    D3DFORMAT format;
    D3DPOOL pool;
    bool shared;
    HRESULT expected;
};

void PrintTo(const CreationCase& c, std::ostream* os)
{
    *os << c.name;
}

class SurfaceCreation : public D3D9Test, public ::testing::WithParamInterface<CreationCase> {};

// Makes one creation call and checks that its result code, surface pointer, share handle and live
// object count agree, so a refused call can leave neither a handle nor an object behind.
TEST_P(SurfaceCreation, ChecksArgumentsAsTheRuntimeDoes)
{
    const CreationCase& c = GetParam();
    // The plain device is made just for the rows that need it; the other rows use the fixture's
    // extended device.
    if (!c.extendedDevice) {
        plainDevice = MakeDevice(plain);
    }
    IDirect3DDevice9* owner = c.extendedDevice ? device.p : plainDevice.p;
    CComPtr<IDirect3DSurface9> surface;
    // The null start value matters: it asks for a new handle, while a handle already in the
    // variable would ask to open an existing resource.
    HANDLE share = nullptr;
    EXPECT_EQ(
        owner->CreateOffscreenPlainSurface(c.width, c.height, c.format, c.pool, &surface, c.shared ? &share : nullptr),
        c.expected);
    EXPECT_EQ(surface != nullptr, SUCCEEDED(c.expected));
    EXPECT_EQ(share != nullptr, SUCCEEDED(c.expected) && c.shared);
    EXPECT_EQ(sim::Live(sim::Object::Surface), SUCCEEDED(c.expected) ? 1 : 0);
}

// The refused rows vary a 64x32 request mainly in one respect: a zero side, a width of 16385, the
// pool, the format or sharing. Sharing passes in the default pool of the extended device, and
// fails in system memory or on the plain device, where the same request without sharing succeeds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurfaceCreation,
    ::testing::Values(
        CreationCase{"Default", true, 64, 32, kNv12, D3DPOOL_DEFAULT, false, D3D_OK},
        CreationCase{"SystemMemory", true, 64, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, false, D3D_OK},
        CreationCase{"Scratch", true, 64, 32, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, false, D3D_OK},
        CreationCase{"ZeroWidth", true, 0, 32, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, false, D3DERR_INVALIDCALL},
        CreationCase{"ZeroHeight", true, 64, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, false, D3DERR_INVALIDCALL},
        CreationCase{"TooWide", true, 16385, 32, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, false, D3DERR_INVALIDCALL},
        CreationCase{"ManagedPool", true, 64, 32, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false, D3DERR_INVALIDCALL},
        CreationCase{"UnsupportedFormat", true, 64, 32, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, false, D3DERR_INVALIDCALL},
        CreationCase{"SharedOnExtendedDevice", true, 64, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true, D3D_OK},
        CreationCase{
            "SharedInSystemMemory", true, 64, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, true, D3DERR_INVALIDCALL},
        CreationCase{"SharedOnPlainDevice", false, 64, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true, D3DERR_INVALIDCALL},
        CreationCase{"UnsharedOnPlainDevice", false, 64, 32, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false, D3D_OK}),
    [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

// The three surfaces stay alive in the vector while their handles are compared, so a handle value
// reused after a release can't blur the result.
TEST_F(D3D9Test, ShareHandlesAreUniqueAndBelongToTheirSurface)
{
    std::vector<CComPtr<IDirect3DSurface9>> surfaces(3);
    std::set<HANDLE> handles;
    for (auto& surface : surfaces) {
        HANDLE share = nullptr;
        ASSERT_EQ(
            device->CreateOffscreenPlainSurface(32, 32, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surface, &share), D3D_OK);
        EXPECT_EQ(sim::d3d9::GetShareHandle(surface), share);
        handles.insert(share);
    }
    // The set drops duplicates, so a size of 3 proves the handles differ; the next check rules out
    // that one of them is null.
    EXPECT_EQ(handles.size(), 3u);
    EXPECT_EQ(handles.count(nullptr), 0u);
    // A surface made without asking for a handle has none, which the lookup reports as null.
    EXPECT_EQ(sim::d3d9::GetShareHandle(Plain(device, 8, 8, D3DFMT_X8R8G8B8)), nullptr);
    // Opening an existing shared resource is not simulated.
    CComPtr<IDirect3DSurface9> opened;
    // Set elements are const and the call takes a pointer to a writable HANDLE, so the value is
    // copied first. Being non-null, it turns the same request that succeeded above into an attempt
    // to open.
    HANDLE existing = *handles.begin();
    EXPECT_EQ(
        device->CreateOffscreenPlainSurface(32, 32, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &opened, &existing),
        D3DERR_INVALIDCALL);
}

// Compares every field of GetDesc for a plain surface in each of two pools, a Target surface and a
// video surface. None of the four expects D3DUSAGE_RENDERTARGET; the video surface reports
// D3DUSAGE_DYNAMIC and the others 0.
TEST_F(D3D9Test, DescriptionTellsPlainSurfacesFromRenderTargets)
{
    struct Case {
        CComPtr<IDirect3DSurface9> surface;
        D3DFORMAT format;
        DWORD usage;
        D3DPOOL pool;
        UINT width;
        UINT height;
    };
    CComPtr<IDirect3DSurface9> decoder;
    ASSERT_EQ(
        sim::d3d9::CreateVideoSurfaces(
            device, 720, 576, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC, sim::d3d9::VideoProcessorRenderTarget,
            1, &decoder),
        S_OK);
    const Case cases[] = {
        {Plain(device, 1918, 1080, D3DFMT_A8R8G8B8), D3DFMT_A8R8G8B8, 0, D3DPOOL_DEFAULT, 1918, 1080},
        {Plain(device, 64, 48, kNv12, D3DPOOL_SYSTEMMEM), kNv12, 0, D3DPOOL_SYSTEMMEM, 64, 48},
        {Target(device, 1920, 1088, kNv12), kNv12, 0, D3DPOOL_DEFAULT, 1920, 1088},
        // A DXVA2 surface reports the usage it was asked for, not D3DUSAGE_RENDERTARGET.
        {decoder, D3DFMT_X8R8G8B8, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 720, 576},
    };
    for (const Case& c : cases) {
        D3DSURFACE_DESC desc;
        // The filler exposes a field that GetDesc fails to write: an untouched MultiSampleQuality
        // would read 0xCDCDCDCD instead of 0.
        std::memset(&desc, 0xCD, sizeof desc);
        ASSERT_EQ(c.surface->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(desc.Type, D3DRTYPE_SURFACE);
        EXPECT_EQ(desc.Usage, c.usage);
        EXPECT_EQ(desc.Pool, c.pool);
        EXPECT_EQ(desc.MultiSampleType, D3DMULTISAMPLE_NONE);
        EXPECT_EQ(desc.MultiSampleQuality, 0u);
        EXPECT_EQ(desc.Width, c.width);
        EXPECT_EQ(desc.Height, c.height);
    }
    EXPECT_EQ(cases[0].surface->GetDesc(nullptr), D3DERR_INVALIDCALL);
}

// Covers what a surface says about itself: its interfaces, container, type, origin and attached
// private data.
TEST_F(D3D9Test, SurfaceAnswersForItsInterfacesAndNamesTheDeviceAsContainer)
{
    CComPtr<IDirect3DSurface9> surface = Plain(device, 8, 8, D3DFMT_X8R8G8B8);
    for (const IID* iid : {&IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DSurface9}) {
        CComPtr<IUnknown> answer;
        EXPECT_EQ(surface->QueryInterface(*iid, reinterpret_cast<void**>(&answer)), S_OK);
        // The three interfaces are answered with one and the same pointer, which keeps COM
        // identity comparisons valid. The smart pointer gives back the reference each query added.
        EXPECT_EQ(answer.p, static_cast<IUnknown*>(surface.p));
    }
    void* none = nullptr;
    EXPECT_EQ(surface->QueryInterface(IID_IDirect3DDevice9, &none), E_NOINTERFACE);
    CComPtr<IDirect3DDevice9> container;
    EXPECT_EQ(surface->GetContainer(IID_IDirect3DDevice9, reinterpret_cast<void**>(&container)), D3D_OK);
    EXPECT_EQ(container.p, device.p);
    EXPECT_EQ(surface->GetType(), D3DRTYPE_SURFACE);
    EXPECT_TRUE(sim::d3d9::IsSurfaceOfThisRuntime(surface));
    // The device comes from the same runtime but is not a surface, so the check has to tell kinds
    // of object apart too.
    EXPECT_FALSE(sim::d3d9::IsSurfaceOfThisRuntime(device));

    // Private data round trip.
    const GUID key = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    const int value = 42;
    EXPECT_EQ(surface->SetPrivateData(key, &value, sizeof value, 0), D3D_OK);
    int read = 0;
    // The size goes in as the room in the buffer, so it must be set before the read.
    DWORD size = sizeof read;
    EXPECT_EQ(surface->GetPrivateData(key, &read, &size), D3D_OK);
    EXPECT_EQ(read, 42);
    EXPECT_EQ(surface->FreePrivateData(key), D3D_OK);
    EXPECT_EQ(surface->GetPrivateData(key, &read, &size), D3DERR_NOTFOUND);
}

// A rectangle to lock, with right and bottom exclusive: {0, 0, 64, 32} covers the whole 64x32
// surface, and a right edge of 65 is already outside.
struct LockRectCase {
    const char* name;
    RECT rect;
    DWORD flags;
    HRESULT expected;
    size_t offset;  // of pBits from the surface's first byte, on success
};

void PrintTo(const LockRectCase& c, std::ostream* os)
{
    *os << c.name;
}

class LockRectChecks : public D3D9Test, public ::testing::WithParamInterface<LockRectCase> {};

// On success pBits points at the rectangle's top left pixel while the pitch stays that of the
// whole surface. For Inner that is 3 rows of 256 bytes plus 2 pixels of 4 bytes, 776 bytes in.
TEST_P(LockRectChecks, RectangleAndFlags)
{
    const LockRectCase& c = GetParam();
    CComPtr<IDirect3DSurface9> surface = Plain(device, 64, 32, D3DFMT_X8R8G8B8);
    sim::d3d9::SurfaceMemory memory{};
    ASSERT_TRUE(sim::d3d9::GetSurfaceMemory(surface, &memory));
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(surface->LockRect(&locked, &c.rect, c.flags), c.expected);
    if (SUCCEEDED(c.expected)) {
        EXPECT_EQ(
            static_cast<uint8_t*>(locked.pBits) - static_cast<uint8_t*>(memory.bits), static_cast<ptrdiff_t>(c.offset));
        EXPECT_EQ(locked.Pitch, memory.pitch);
        EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    } else {
        // A refused LockRect must not leave the surface half locked, so there is nothing for
        // UnlockRect to end and it fails as well.
        EXPECT_FALSE(sim::d3d9::IsCpuLocked(surface));
        EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockRectChecks,
    ::testing::Values(
        LockRectCase{"Whole", {0, 0, 64, 32}, 0, D3D_OK, 0},
        LockRectCase{"Inner", {2, 3, 6, 7}, 0, D3D_OK, 3 * 256 + 2 * 4},
        LockRectCase{"Discard", {0, 0, 64, 32}, D3DLOCK_DISCARD, D3D_OK, 0},
        LockRectCase{"ReadOnly", {0, 0, 64, 32}, D3DLOCK_READONLY, D3D_OK, 0},
        LockRectCase{"ReadOnlyAndDiscard", {0, 0, 64, 32}, D3DLOCK_READONLY | D3DLOCK_DISCARD, D3DERR_INVALIDCALL, 0},
        LockRectCase{"PastRight", {0, 0, 65, 32}, 0, D3DERR_INVALIDCALL, 0},
        LockRectCase{"PastBottom", {0, 0, 64, 33}, 0, D3DERR_INVALIDCALL, 0},
        LockRectCase{"NegativeLeft", {-1, 0, 64, 32}, 0, D3DERR_INVALIDCALL, 0},
        LockRectCase{"Empty", {5, 5, 5, 6}, 0, D3DERR_INVALIDCALL, 0},
        LockRectCase{"Inverted", {10, 10, 5, 12}, 0, D3DERR_INVALIDCALL, 0}),
    [](const ::testing::TestParamInfo<LockRectCase>& info) { return std::string(info.param.name); });

// Locks don't nest: one UnlockRect ends the lock, and another one without a lock is refused.
TEST_F(D3D9Test, SecondLockFailsAndLeavesTheFirstInPlace)
{
    CComPtr<IDirect3DSurface9> surface = Plain(device, 16, 16, D3DFMT_X8R8G8B8);
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT first{};
    ASSERT_EQ(surface->LockRect(&first, nullptr, 0), D3D_OK);
    D3DLOCKED_RECT second{};
    // Two readers don't share either: a read-only request is refused like a writable one while the
    // first lock is held.
    for (DWORD flags : {0u, static_cast<DWORD>(D3DLOCK_READONLY)}) {
        EXPECT_EQ(surface->LockRect(&second, nullptr, flags), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(second.pBits, nullptr);
    EXPECT_TRUE(sim::d3d9::IsCpuLocked(surface));
    // The byte goes through the first lock's pointer after the refused calls, and the read under
    // the later discard lock finds it again.
    static_cast<uint8_t*>(first.pBits)[0] = 0x5A;
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    // D3DLOCK_DISCARD keeps the contents of a surface that is not dynamic.
    D3DLOCKED_RECT again{};
    ASSERT_EQ(surface->LockRect(&again, nullptr, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(again.pBits)[0], 0x5A);
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    // The surface is unlocked here, so the refusal comes from the null output pointer and not from
    // a lock still held.
    EXPECT_EQ(surface->LockRect(nullptr, nullptr, 0), D3DERR_INVALIDCALL);
}

// Runs eight lock and unlock rounds on one surface; the expected count is cumulative, so the order
// of the steps matters. A write under a lock without D3DLOCK_READONLY adds nothing.
TEST_F(D3D9Test, WritesUnderAReadOnlyLockAreCountedWhileChecked)
{
    CComPtr<IDirect3DSurface9> surface = Plain(device, 16, 16, D3DFMT_X8R8G8B8);
    // The total spans the process and may already hold writes from other tests, so the end of the
    // test compares the difference.
    const unsigned long totalBefore = sim::d3d9::TotalReadOnlyLockWrites();
    // The check is process-wide: switched off again however the case ends.
    struct ChecksOff {
        ~ChecksOff() { sim::d3d9::SetReadOnlyLockChecks(false); }
    } checksOff;
    struct Step {
        DWORD flags;
        bool write;
        bool checkedAtLock;    // the check's switch at LockRect
        bool checkedAtUnlock;  // and at UnlockRect
        unsigned long writesAfter;
    };
    // The switch at LockRect decides. Off at the lock and on at the unlock leaves the count at 2,
    // while on at the lock and off at the unlock still raises it to 3.
    for (const Step& step :
         {Step{D3DLOCK_READONLY, false, true, true, 0}, Step{0, true, true, true, 0},
          Step{D3DLOCK_READONLY, true, true, true, 1}, Step{D3DLOCK_READONLY, false, true, true, 1},
          Step{D3DLOCK_READONLY, true, true, true, 2},
          // Unchecked: off throughout, switched on or off while locked.
          Step{D3DLOCK_READONLY, true, false, false, 2}, Step{D3DLOCK_READONLY, true, false, true, 2},
          Step{D3DLOCK_READONLY, true, true, false, 3}}) {
        sim::d3d9::SetReadOnlyLockChecks(step.checkedAtLock);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, step.flags), D3D_OK);
        // Flipping all bits changes the byte whatever it held. Row 15, byte 63 is the last pixel
        // byte of a 16x16 surface with 4 bytes a pixel, so the check has to reach the end of the
        // image.
        if (step.write) {
            // One byte in the last row.
            static_cast<uint8_t*>(locked.pBits)[15 * locked.Pitch + 63] ^= 0xFF;
        }
        sim::d3d9::SetReadOnlyLockChecks(step.checkedAtUnlock);
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
        EXPECT_EQ(sim::d3d9::ReadOnlyLockWrites(surface), step.writesAfter);
    }
    EXPECT_EQ(sim::d3d9::TotalReadOnlyLockWrites() - totalBefore, 3u);
}

// A surface is held by the CPU or by interop, not both; whichever comes first makes the other's
// request fail.
TEST_F(D3D9Test, InteropLockExcludesCpuLocks)
{
    CComPtr<IDirect3DSurface9> surface = Plain(device, 16, 16, D3DFMT_X8R8G8B8);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_FALSE(sim::d3d9::SetInteropLocked(surface, true));
    ASSERT_EQ(surface->UnlockRect(), D3D_OK);

    // Ending an interop lock that isn't held is refused, and so is taking it twice below, so
    // callers must pair the two calls exactly.
    EXPECT_FALSE(sim::d3d9::SetInteropLocked(surface, false));
    ASSERT_TRUE(sim::d3d9::SetInteropLocked(surface, true));
    EXPECT_FALSE(sim::d3d9::SetInteropLocked(surface, true));
    EXPECT_TRUE(sim::d3d9::IsInteropLocked(surface));
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    // UnlockRect can't end an interop lock; the surface stays held until SetInteropLocked is
    // called with false.
    EXPECT_EQ(surface->UnlockRect(), D3DERR_INVALIDCALL);
    ASSERT_TRUE(sim::d3d9::SetInteropLocked(surface, false));
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    EXPECT_FALSE(sim::d3d9::SetInteropLocked(nullptr, true));
}

}  // namespace
