// SPDX-License-Identifier: BSD-2-Clause
// Lock's own check of the mapped memory, whatever made the frame: a surface whose lock maps rows
// too short or a pitch that is not positive is refused, the surface unlocked again and the frame
// left unlocked, so that no plane view ever points outside the locked memory. The simulated
// surfaces always map enough, so these cases run on a surface of the test's own.
#include <errors/ErrorJudge.h>
#include <pictures/LockedMemory.h>
#include <sim/FrameTestSupport.h>

#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testsupport::sim;

// Locks a frame over a hand-written surface whose pitch the test chooses, and checks both
// outcomes. Each row of the case table pairs a pixel format and surface format with a pitch and
// the expected refusal text; the test wraps such a surface in a frame made by the device and calls
// Lock. The surface keeps its lock state, unlock count and reference count in public members,
// which the test reads to see what the frame did to it.
const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

// A surface that describes itself as told and maps memory of the pitch it is told.
class TestSurface final : public IDirect3DSurface9 {
public:
    // Allocates height * 2 + 2 rows, more than the 72 that NV12 takes at height 48: pitch 64 gives
    // 64 * 98 = 6272 bytes. A zero or negative pitch counts as 1 here, so the size neither wraps
    // nor becomes zero, while LockRect still reports the pitch as given.
    TestSurface(D3DFORMAT format, UINT width, UINT height, INT pitch)
        : pitch(pitch), memory(static_cast<size_t>(pitch > 0 ? pitch : 1) * (height * 2 + 2))
    {
        desc.Format = format;
        desc.Type = D3DRTYPE_SURFACE;
        desc.Pool = D3DPOOL_DEFAULT;
        desc.Width = width;
        desc.Height = height;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Counts without deleting, because the test keeps the surface on its stack. The count starts
    // at 1 for the test itself.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetPriority() override { return 0; }
    void STDMETHODCALLTYPE PreLoad() override {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* out) override
    {
        *out = desc;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* locked, const RECT*, DWORD) override
    {
        if (isLocked)
            return D3DERR_INVALIDCALL;
        isLocked = true;
        locked->Pitch = pitch;
        locked->pBits = memory.data();
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE UnlockRect() override
    {
        // Counted before the state check, so that a surplus unlock that gets refused still shows
        // in the total.
        ++unlocks;
        if (!isLocked)
            return D3DERR_INVALIDCALL;
        isLocked = false;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDC(HDC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC) override { return E_NOTIMPL; }

    ULONG references = 1;
    bool isLocked = false;
    int unlocks = 0;

private:
    D3DSURFACE_DESC desc{};
    INT pitch;
    std::vector<unsigned char> memory;
};

struct LockCase {
    const char* name;
    PixFmt format;
    D3DFORMAT surfaceFormat;
    INT pitch;
    const char* refusal;  // null: the lock is taken
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const LockCase& c, std::ostream* stream)
{
    *stream << c.name;
}

// For a picture 64 wide, BGRA and BGR0 need 64 * 4 = 256 bytes a row, so pitch 128 is too short.
// NV12 needs 64 bytes a row over 48 luma and 24 chroma rows, hence the 72 in its text. The two
// accepted cases use exactly the smallest pitch that fits. Refusals are compared as prefixes, so
// some stop early.
const std::vector<LockCase> lockCases = {
    {"RowsShorterThanThePicture", PixFmt::BGRA, D3DFMT_A8R8G8B8, 128,
     "Can't lock d3d surface: the locked memory (pitch 128 x 48 rows) can't hold the planes of a frame of pixel "
     "format bgra, 64 x 48"},
    {"ZeroPitch", PixFmt::BGRA, D3DFMT_A8R8G8B8, 0, "Can't lock d3d surface: the locked memory (pitch 0 x 48 rows)"},
    {"NegativePitch", PixFmt::BGR0, D3DFMT_X8R8G8B8, -256,
     "Can't lock d3d surface: the locked memory (pitch -256 x 48 rows)"},
    {"Nv12RowsShorterThanThePicture", PixFmt::NV12, nv12, 32,
     "Can't lock d3d surface: the locked memory (pitch 32 x 72 rows) can't hold the planes of a frame of pixel "
     "format nv12, 64 x 48"},
    {"RowsThatHoldThePicture", PixFmt::BGRA, D3DFMT_A8R8G8B8, 256, nullptr},
    {"Nv12RowsThatHoldThePicture", PixFmt::NV12, nv12, 64, nullptr},
};

class LockedMemory : public testsupport::sim::SimTest, public ::testing::WithParamInterface<LockCase> {};

TEST_P(LockedMemory, LockRefusesMemoryThatCannotHoldThePlanes)
{
    const LockCase& c = GetParam();
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    // Declared outside the inner block so that it outlives the frame, and its count can be read
    // once the frame is gone.
    TestSurface surface(c.surfaceFormat, 64, 48, c.pitch);
    {
        auto frame =
            device->CreateDataVideoD3D9(c.format, FrameInfo{64, 48, 1, 1}, CComPtr<IDirect3DSurface9>(&surface));
        const testsupport::errors::Caught caught = testsupport::errors::Capture([&] { frame->Lock(0); });
        if (c.refusal) {
            EXPECT_EQ(caught.form, testsupport::errors::Form::LogicError);
            EXPECT_THAT(caught.message, ::testing::StartsWith(c.refusal));
            EXPECT_EQ(testsupport::errors::JudgeError(caught), "");
            EXPECT_FALSE(surface.isLocked) << "the surface was left locked";
            EXPECT_EQ(surface.unlocks, 1);
            // Asking for the data must raise as well, which shows that the frame, and not only the
            // surface, is unlocked after the refusal.
            EXPECT_EQ(
                testsupport::errors::Capture([&] { Video(frame).GetFrame(); }).form,
                testsupport::errors::Form::LogicError);
        } else {
            // Fatal on failure, since the views below can only be examined while the lock is held.
            ASSERT_EQ(caught.form, testsupport::errors::Form::None) << caught.message;
            EXPECT_EQ(testsupport::pictures::ViewsOutsideLock(*frame), "");
            frame->Unlock();
        }
    }
    EXPECT_EQ(surface.references, 1u) << "the frame did not release the surface";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockedMemory, ::testing::ValuesIn(lockCases),
    [](const ::testing::TestParamInfo<LockCase>& info) { return info.param.name; });

}  // namespace
