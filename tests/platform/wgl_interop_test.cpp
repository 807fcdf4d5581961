// SPDX-License-Identifier: BSD-2-Clause
// WGL_NV_DX_interop over real OpenGL: what registering, locking and unlocking do to real pixels
// on both sides, the errors each call gives, and how Direct3D treats a surface that OpenGL holds.
#include "wgl_fixture.h"

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <thread>

namespace {

constexpr UINT kWidth = 7;  // odd sizes catch row and pitch mistakes
// A picture is 7 * 4 = 28 bytes per row and 140 bytes in all.
constexpr UINT kHeight = 5;

using ::testing::HasSubstr;

TEST_F(WglTest, RegisteringGivesTheTextureTheSurfacesSizeAndPixels)
{
    HANDLE interop = OpenInterop(device);
    ASSERT_NE(interop, nullptr);
    HANDLE shareHandle = nullptr;
    CComPtr<IDirect3DSurface9> surface = Shared(device, kWidth, kHeight, &shareHandle);
    const Pixels picture = Pattern(kWidth, kHeight, 1);
    // Written before the registration and followed by no lock, so the pixels found in the texture
    // can only have been carried by registering.
    WriteSurface(surface, kWidth, picture);
    const GLuint name = NewTexture();
    // A surface made with a share handle must have it announced first; otherwise registering fails
    // with ERROR_OPEN_FAILED, as the error table below shows.
    ASSERT_TRUE(wglDXSetResourceShareHandleNV(surface, shareHandle));

    HANDLE object = wglDXRegisterObjectNV(interop, surface, name, GL_TEXTURE_2D, WGL_ACCESS_READ_WRITE_NV);
    ASSERT_NE(object, nullptr);

    EXPECT_EQ(TextureLevel(name, GL_TEXTURE_WIDTH), static_cast<GLint>(kWidth));
    EXPECT_EQ(TextureLevel(name, GL_TEXTURE_HEIGHT), static_cast<GLint>(kHeight));
    // Unsized: a sized GL_RGBA8 would make Mesa convert every BGRA transfer on the CPU.
    EXPECT_EQ(TextureLevel(name, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    // Read without taking a lock: the texture is already filled when registering returns.
    EXPECT_EQ(ReadTexture(name, kWidth, kHeight), picture);
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}

// What a lock and an unlock carry, for each access mode.
struct AccessCase {
    const char* name;
    GLenum access;
    bool lockUploads;      // what Direct3D wrote reaches the texture at the lock
    bool unlockReadsBack;  // what OpenGL wrote reaches the surface at the unlock
};

class AccessModes : public WglTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessModes, DecideWhatLockAndUnlockCarry)
{
    const AccessCase& c = GetParam();
    HANDLE interop = OpenInterop(device);
    ASSERT_NE(interop, nullptr);
    const GLuint name = NewTexture();
    CComPtr<IDirect3DSurface9> surface;
    // Every row registers read-write and then switches to its own mode, so the test also shows
    // that wglDXObjectAccessNV, and not the registration, decides the next lock.
    HANDLE object = RegisterShared(interop, kWidth, kHeight, name, WGL_ACCESS_READ_WRITE_NV, surface);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(wglDXObjectAccessNV(object, c.access));
    // Registration took the zero-filled surface; the lock may carry the new picture.
    const Pixels fromDirect3D = Pattern(kWidth, kHeight, 2);
    // Coming after the registration, this picture is not in the texture yet. Whether the lock
    // uploads it can therefore be told from the zeros that are still there.
    WriteSurface(surface, kWidth, fromDirect3D);

    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &object));
    EXPECT_EQ(ReadTexture(name, kWidth, kHeight), c.lockUploads ? fromDirect3D : Pixels(kWidth * kHeight * 4, 0));
    const Pixels fromOpenGL = Pattern(kWidth, kHeight, 3);
    // Pictures 2 and 3 differ, so the surface shows at the end which side's pixels it holds.
    WriteTexture(name, kWidth, kHeight, fromOpenGL);
    ASSERT_TRUE(wglDXUnlockObjectsNV(interop, 1, &object));

    // Without a read-back the surface must still hold Direct3D's own picture: what OpenGL wrote is
    // dropped, not merged.
    EXPECT_EQ(ReadSurface(surface, kWidth, kHeight), c.unlockReadsBack ? fromOpenGL : fromDirect3D);
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}

// ReadOnly: the texture shows picture 2 at the lock, and the surface still has picture 2 after the
// unlock. ReadWrite: the texture shows picture 2, and the surface ends with picture 3.
// WriteDiscard: the texture still shows zeros at the lock, and the surface ends with picture 3.
INSTANTIATE_TEST_SUITE_P(
    Wgl, AccessModes,
    ::testing::Values(
        AccessCase{"ReadOnly", WGL_ACCESS_READ_ONLY_NV, true, false},
        AccessCase{"ReadWrite", WGL_ACCESS_READ_WRITE_NV, true, true},
        AccessCase{"WriteDiscard", WGL_ACCESS_WRITE_DISCARD_NV, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WglTest, AnAccessChangeWhileLockedTakesEffectAtTheNextLock)
{
    HANDLE interop = OpenInterop(device);
    const GLuint name = NewTexture();
    CComPtr<IDirect3DSurface9> surface;
    HANDLE object = RegisterShared(interop, kWidth, kHeight, name, WGL_ACCESS_READ_WRITE_NV, surface);
    ASSERT_NE(object, nullptr);

    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &object));
    // The change is accepted while the object is held, but the lock in progress keeps the mode it
    // was taken with.
    ASSERT_TRUE(wglDXObjectAccessNV(object, WGL_ACCESS_READ_ONLY_NV));
    const Pixels first = Pattern(kWidth, kHeight, 4);
    WriteTexture(name, kWidth, kHeight, first);
    ASSERT_TRUE(wglDXUnlockObjectsNV(interop, 1, &object));
    EXPECT_EQ(ReadSurface(surface, kWidth, kHeight), first) << "the lock was taken read-write";

    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &object));
    // Picture 5 goes into the texture under a read-only lock and must not come back: the surface
    // keeps picture 4 from the first round.
    WriteTexture(name, kWidth, kHeight, Pattern(kWidth, kHeight, 5));
    ASSERT_TRUE(wglDXUnlockObjectsNV(interop, 1, &object));
    EXPECT_EQ(ReadSurface(surface, kWidth, kHeight), first) << "the second lock was read-only";
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}

// State a caller may have set while it locks and unlocks: another texture bound, pixel buffers
// bound, an odd row length and alignment.
struct CallerState {
    GLuint texture;
    // The first is bound for packing (reads from OpenGL), the second for unpacking (writes to it).
    GLuint buffers[2];

    // Every value differs from OpenGL's default, so a transfer that forgets to put one back is
    // noticed. They would also spoil a transfer that used them as they are: a row length of 3 does
    // not fit rows of 7 pixels.
    void Set() const
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[0]);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers[1]);
        glPixelStorei(GL_PACK_ROW_LENGTH, 3);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    // Back to OpenGL's defaults, which the fixture's ReadTexture and WriteTexture rely on: with a
    // pixel buffer bound, OpenGL takes their memory pointers as offsets into that buffer.
    void Clear() const
    {
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    // Has to run between the call under test and Clear, since it compares the context's present
    // state with what Set put there.
    void ExpectKept() const
    {
        const std::pair<GLenum, GLint> expected[] = {
            {GL_TEXTURE_BINDING_2D, static_cast<GLint>(texture)},
            {GL_PIXEL_PACK_BUFFER_BINDING, static_cast<GLint>(buffers[0])},
            {GL_PIXEL_UNPACK_BUFFER_BINDING, static_cast<GLint>(buffers[1])},
            {GL_PACK_ROW_LENGTH, 3},
            {GL_UNPACK_ALIGNMENT, 1},
        };
        for (const auto& [state, value] : expected) {
            GLint now = 0;
            glGetIntegerv(state, &now);
            EXPECT_EQ(now, value) << "state 0x" << std::hex << state;
        }
    }
};

TEST_F(WglTest, TransfersUseTheSurfacesMemoryAndKeepTheCallersState)
{
    HANDLE interop = OpenInterop(device);
    const GLuint name = NewTexture();
    CComPtr<IDirect3DSurface9> surface;
    HANDLE object = RegisterShared(interop, kWidth, kHeight, name, WGL_ACCESS_READ_WRITE_NV, surface);
    ASSERT_NE(object, nullptr);
    // The caller's texture is a second one, unrelated to the registered object, so binding the
    // registered texture and leaving it bound would show.
    CallerState caller{NewTexture(), {}};
    glGenBuffers(2, caller.buffers);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, caller.buffers[0]);
    // 64 bytes are less than the 140 of a picture, so a transfer that went through the caller's
    // buffers by mistake could not deliver it.
    glBufferData(GL_PIXEL_PACK_BUFFER, 64, nullptr, GL_STREAM_READ);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, caller.buffers[1]);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 64, nullptr, GL_STREAM_DRAW);
    const Pixels fromDirect3D = Pattern(kWidth, kHeight, 6);
    WriteSurface(surface, kWidth, fromDirect3D);

    // The same sequence runs around the lock here and around the unlock below, because the two
    // move pixels in opposite directions and so depend on different state: unpacking for one,
    // packing for the other.
    caller.Set();
    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &object));
    caller.ExpectKept();
    // Must come before ReadTexture, which would otherwise read into the caller's pack buffer.
    caller.Clear();
    EXPECT_EQ(ReadTexture(name, kWidth, kHeight), fromDirect3D);
    const Pixels fromOpenGL = Pattern(kWidth, kHeight, 7);
    WriteTexture(name, kWidth, kHeight, fromOpenGL);

    caller.Set();
    ASSERT_TRUE(wglDXUnlockObjectsNV(interop, 1, &object));
    caller.ExpectKept();
    caller.Clear();
    glDeleteBuffers(2, caller.buffers);
    EXPECT_EQ(ReadSurface(surface, kWidth, kHeight), fromOpenGL);
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}

TEST_F(WglTest, ASurfaceThatOpenGLHoldsIsRefusedByDirect3D)
{
    HANDLE interop = OpenInterop(device);
    const GLuint name = NewTexture();
    CComPtr<IDirect3DSurface9> surface;
    HANDLE object = RegisterShared(interop, kWidth, kHeight, name, WGL_ACCESS_READ_WRITE_NV, surface);
    ASSERT_NE(object, nullptr);
    // Same size, format and device as the held surface, so a refused copy can only be due to the
    // hold.
    CComPtr<IDirect3DSurface9> other = Plain(device, kWidth, kHeight, D3DFMT_A8R8G8B8);
    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &object));

    D3DLOCKED_RECT locked{};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    // Refused as source here and as destination in the next call: OpenGL's hold excludes reading
    // as well as writing.
    EXPECT_EQ(device->StretchRect(surface, nullptr, other, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(other, nullptr, surface, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->ColorFill(surface, nullptr, 0xFF102030), D3DERR_INVALIDCALL);

    ASSERT_TRUE(wglDXUnlockObjectsNV(interop, 1, &object));
    // The same copy and CPU lock that failed above now work, so the refusals left nothing behind.
    EXPECT_EQ(device->StretchRect(surface, nullptr, other, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(surface->UnlockRect(), D3D_OK);
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}

TEST_F(WglTest, ALockOfSeveralObjectsIsAllOrNothing)
{
    HANDLE interop = OpenInterop(device);
    CComPtr<IDirect3DSurface9> first, second;
    // The order matters: `first` is the free one and stands first in the array, so a lock that
    // took objects one by one would already hold it when it reached the unavailable second.
    HANDLE objects[2] = {
        RegisterShared(interop, kWidth, kHeight, NewTexture(), WGL_ACCESS_READ_WRITE_NV, first),
        RegisterShared(interop, kWidth, kHeight, NewTexture(), WGL_ACCESS_READ_WRITE_NV, second)};
    ASSERT_NE(objects[0], nullptr);
    ASSERT_NE(objects[1], nullptr);

    // The second surface is locked by the CPU: neither may end up held by OpenGL.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(second->LockRect(&locked, nullptr, 0), D3D_OK);
    SetLastError(0);
    EXPECT_FALSE(wglDXLockObjectsNV(interop, 2, objects));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_FAILED));
    // Checks that the failed call did not keep the object it could have taken.
    EXPECT_FALSE(sim::d3d9::IsInteropLocked(first));
    // The CPU lock must end before the next part, which needs the second surface for OpenGL.
    ASSERT_EQ(second->UnlockRect(), D3D_OK);

    // One of them already held: ERROR_BUSY, and the other stays free.
    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &objects[1]));
    SetLastError(0);
    EXPECT_FALSE(wglDXLockObjectsNV(interop, 2, objects));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_FALSE(sim::d3d9::IsInteropLocked(first));
    ASSERT_TRUE(wglDXUnlockObjectsNV(interop, 1, &objects[1]));

    // With both free again the same array locks as a whole, so neither failure left an object
    // marked as held.
    ASSERT_TRUE(wglDXLockObjectsNV(interop, 2, objects));
    EXPECT_TRUE(sim::d3d9::IsInteropLocked(first));
    EXPECT_TRUE(sim::d3d9::IsInteropLocked(second));
    EXPECT_TRUE(wglDXUnlockObjectsNV(interop, 2, objects));
    EXPECT_FALSE(sim::d3d9::IsInteropLocked(first));
    EXPECT_FALSE(sim::d3d9::IsInteropLocked(second));
}

TEST_F(WglTest, ThreadsWithTheirOwnContextsUseTheirOwnObjects)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    // One slot per thread, so the threads write to different elements and need no mutex. Zero
    // means no mismatch, -1 that the thread got no OpenGL context.
    std::vector<int> mismatches(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Declared first and so destroyed last: the surface is released while the thread's
            // context is still current.
            EglContext context;
            if (!context.Current()) {
                mismatches[t] = -1;
                return;
            }
            // Opened directly, as the texture below is made directly: OpenInterop and NewTexture
            // append to the fixture's vectors, which have no lock. The thread therefore has to
            // close and delete both itself.
            HANDLE interop = wglDXOpenDeviceNV(device);
            GLuint name = 0;
            glGenTextures(1, &name);
            // A generated name becomes a texture only once it has been bound, and registering
            // refuses a name that is no texture.
            glBindTexture(GL_TEXTURE_2D, name);
            glBindTexture(GL_TEXTURE_2D, 0);
            CComPtr<IDirect3DSurface9> surface;
            HANDLE object = RegisterShared(interop, kWidth, kHeight, name, WGL_ACCESS_READ_WRITE_NV, surface);
            // A failed registration skips the rounds and is counted once after the loop.
            for (int round = 0; round < kRounds && object != nullptr; ++round) {
                // Seeds lie 50 apart per thread and 25 rounds use 26 of them: thread 1 has 50 to
                // 75, thread 3 has 150 to 175. A picture that strayed from another thread cannot
                // match, and no seed overflows a byte.
                const Pixels fromDirect3D = Pattern(kWidth, kHeight, static_cast<uint8_t>(t * 50 + round));
                WriteSurface(surface, kWidth, fromDirect3D);
                const bool locked = wglDXLockObjectsNV(interop, 1, &object) != FALSE;
                // Each failed step adds one. When the lock fails, the texture is not read at all.
                mismatches[t] += !locked || ReadTexture(name, kWidth, kHeight) != fromDirect3D;
                const Pixels fromOpenGL = Pattern(kWidth, kHeight, static_cast<uint8_t>(t * 50 + round + 1));
                WriteTexture(name, kWidth, kHeight, fromOpenGL);
                mismatches[t] += !wglDXUnlockObjectsNV(interop, 1, &object);
                mismatches[t] += ReadSurface(surface, kWidth, kHeight) != fromOpenGL;
            }
            // The null test comes first, so a missing object counts as one mismatch and is never
            // passed to the unregister call.
            mismatches[t] += object == nullptr || !wglDXUnregisterObjectNV(interop, object);
            mismatches[t] += !wglDXCloseDeviceNV(interop);
            // The name belongs to this thread's context, so it must be deleted before that context
            // goes at the end of the lambda.
            glDeleteTextures(1, &name);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Comparing the whole vector makes a failure show which thread went wrong and how often.
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// A scene for the error and fault tables: an interop device with one registered shared surface,
// and room for what a case makes. Public, so that the tables' functions can reach it.
class InteropScene : public WglTest {
public:
    void SetUp() override
    {
        // An ASSERT that fails inside the base's SetUp only returns from that function, hence the
        // check that follows.
        WglTest::SetUp();
        if (HasFatalFailure())
            return;
        interop = OpenInterop(device);
        ASSERT_NE(interop, nullptr);
        name = NewTexture();
        object = RegisterShared(interop, kWidth, kHeight, name, WGL_ACCESS_READ_WRITE_NV, surface);
        ASSERT_NE(object, nullptr);
        // Goes through OpenInterop, like the first, so the fixture closes it at the end.
        spare = OpenInterop(device);
        ASSERT_NE(spare, nullptr);
    }
    void TearDown() override
    {
        // The surfaces and the other device go before the base's TearDown, which ends with the
        // leak check. As members they would otherwise live until the test object is destroyed, and
        // count as leaks.
        surface.Release();
        second.Release();
        otherDevice.Release();
        WglTest::TearDown();
    }

    // A fresh shared surface of the fixture's device, its handle announced unless told otherwise.
    CComPtr<IDirect3DSurface9> Fresh(bool announce = true, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        HANDLE shareHandle = nullptr;
        CComPtr<IDirect3DSurface9> made = Shared(device, kWidth, kHeight, &shareHandle, format);
        // With `announce` false the surface has a share handle that the interop was never told of,
        // a state that registering must refuse.
        if (announce) {
            EXPECT_TRUE(wglDXSetResourceShareHandleNV(made, shareHandle));
        }
        return made;
    }
    HANDLE Register(IDirect3DSurface9* s, GLenum type = GL_TEXTURE_2D, GLenum access = WGL_ACCESS_READ_WRITE_NV)
    {
        // Takes a new texture for each attempt, so a refusal cannot come from a texture that is
        // already registered. The fixture deletes it.
        return wglDXRegisterObjectNV(interop, s, NewTexture(), type, access);
    }

    using D3D9Test::d3d;
    using D3D9Test::device;
    using D3D9Test::MakeDevice;
    using D3D9Test::plain;
    using D3D9Test::Plain;
    using WglTest::NewTexture;
    using WglTest::OpenInterop;
    using WglTest::RegisterShared;
    using WglTest::Shared;

    HANDLE interop = nullptr;
    GLuint name = 0;
    HANDLE object = nullptr;
    CComPtr<IDirect3DSurface9> surface;  // registered as `object`
    // Holds the surface that a case makes. Kept here and not in the lambda, it outlives the call
    // and is released in TearDown.
    CComPtr<IDirect3DSurface9> second;
    CComPtr<IDirect3DDevice9> otherDevice;
    HANDLE spare = nullptr;  // a second interop device of the same Direct3D device
};

// One failing call: `call` makes it in the scene and returns whether it succeeded.
struct ErrorCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and consist
    // of letters, digits and underscores.
    const char* name;
    // The failing call has to be the last thing that sets the thread's last error: the test reads
    // it as soon as this returns.
    std::function<bool(InteropScene& test)> call;
    DWORD lastError;
};

class InteropErrors : public InteropScene, public ::testing::WithParamInterface<ErrorCase> {};

HANDLE Bogus()
{
    // Not null, so the cases try the treatment of an unknown handle and not that of a missing one.
    return reinterpret_cast<HANDLE>(uintptr_t{0x1234560});
}

TEST_P(InteropErrors, FailWithTheExtensionsCodeAndChangeNothing)
{
    const ErrorCase& c = GetParam();
    // Taken after SetUp, so the scene's two interop devices and one object are already counted. A
    // case that opens something for its own use must close it again for the counts to match.
    const long devicesBefore = sim::Live(sim::Object::InteropDevice);
    const long objectsBefore = sim::Live(sim::Object::InteropObject);
    // Zero is none of the expected codes, so a call that fails without setting an error is caught.
    SetLastError(0);
    EXPECT_FALSE(c.call(*this));
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_EQ(sim::Live(sim::Object::InteropDevice), devicesBefore);
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), objectsBefore);
    // The registered object still works.
    EXPECT_TRUE(wglDXLockObjectsNV(interop, 1, &object) || GetLastError() == static_cast<DWORD>(ERROR_BUSY));
    // Cases such as LockTwice and UnregisterLockedObject leave the object locked, which is why
    // ERROR_BUSY was accepted above. Either way the object is held at this point, so the unlock
    // must succeed.
    EXPECT_TRUE(wglDXUnlockObjectsNV(interop, 1, &object));
}

INSTANTIATE_TEST_SUITE_P(
    Wgl, InteropErrors,
    ::testing::Values(
        ErrorCase{"OpenNull", [](InteropScene&) { return wglDXOpenDeviceNV(nullptr) != nullptr; }, ERROR_NOT_SUPPORTED},
        ErrorCase{
            "OpenPlainRuntimeDevice",
            [](InteropScene& t) {
                // A device of the fixture's `plain` runtime: a valid device, yet not one that the
                // interop opens.
                t.otherDevice = InteropScene::MakeDevice(t.plain);
                return t.OpenInterop(t.otherDevice) != nullptr;
            },
            ERROR_NOT_SUPPORTED},
        ErrorCase{
            "CloseUnknown", [](InteropScene&) { return wglDXCloseDeviceNV(Bogus()) != FALSE; }, ERROR_INVALID_DATA},
        ErrorCase{
            "CloseTwice",
            [](InteropScene& t) {
                // Opened without OpenInterop, so that the fixture does not list a handle this case
                // closes itself.
                HANDLE made = wglDXOpenDeviceNV(t.device);
                EXPECT_TRUE(wglDXCloseDeviceNV(made));
                return wglDXCloseDeviceNV(made) != FALSE;
            },
            ERROR_INVALID_DATA},
        ErrorCase{
            "ShareHandleOfAnotherSurface",
            [](InteropScene& t) {
                HANDLE shareHandle = nullptr;
                // The handle is genuine but belongs to `second`, and the call offers it for the
                // scene's surface.
                t.second = InteropScene::Shared(t.device, kWidth, kHeight, &shareHandle);
                return wglDXSetResourceShareHandleNV(t.surface, shareHandle) != FALSE;
            },
            ERROR_INVALID_DATA},
        ErrorCase{
            "RegisterOnUnknownDevice",
            [](InteropScene& t) {
                t.second = t.Fresh();
                // 0 is WGL_ACCESS_READ_ONLY_NV, a valid mode. With a fresh surface and a new
                // texture, the device handle is the only wrong argument.
                return wglDXRegisterObjectNV(Bogus(), t.second, t.NewTexture(), GL_TEXTURE_2D, 0) != nullptr;
            },
            ERROR_INVALID_HANDLE},
        ErrorCase{
            "RegisterAsRenderbuffer",
            [](InteropScene& t) {
                t.second = t.Fresh();
                return t.Register(t.second, GL_RENDERBUFFER) != nullptr;
            },
            ERROR_INVALID_DATA},
        ErrorCase{
            "RegisterWithUnknownAccess",
            [](InteropScene& t) {
                t.second = t.Fresh();
                // The extension's modes are 0, 1 and 2, so 3 is the first value beyond them.
                return t.Register(t.second, GL_TEXTURE_2D, 3) != nullptr;
            },
            ERROR_INVALID_DATA},
        ErrorCase{
            "RegisterNameThatIsNoTexture",
            [](InteropScene& t) {
                t.second = t.Fresh();
                // A number that the test never got from glGenTextures, so no texture of that name
                // exists.
                return wglDXRegisterObjectNV(t.interop, t.second, 4321, GL_TEXTURE_2D, 0) != nullptr;
            },
            ERROR_INVALID_DATA},
        ErrorCase{
            "RegisterSharedSurfaceWithoutItsHandleSet",
            [](InteropScene& t) {
                t.second = t.Fresh(false);
                return t.Register(t.second) != nullptr;
            },
            ERROR_OPEN_FAILED},
        ErrorCase{
            "RegisterNv12Surface",
            [](InteropScene& t) {
                // 16 by 16 and not 7 by 5, because NV12 stores its colour at half the size and
                // needs even dimensions. Made without a share handle, so the refusal is not about
                // a missing announcement.
                t.second = InteropScene::Plain(t.device, 16, 16, kNv12);
                return t.Register(t.second) != nullptr;
            },
            ERROR_OPEN_FAILED},
        ErrorCase{
            "RegisterSystemMemorySurface",
            [](InteropScene& t) {
                // Same size and format as surfaces that do register; only the memory pool differs.
                t.second = InteropScene::Plain(t.device, kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM);
                return t.Register(t.second) != nullptr;
            },
            ERROR_OPEN_FAILED},
        ErrorCase{
            "RegisterSurfaceOfAnotherDevice",
            [](InteropScene& t) {
                // Comes from the same runtime as the fixture's device, so what is wrong is only
                // that the interop was opened on another device.
                t.otherDevice = InteropScene::MakeDevice(t.d3d);
                t.second = InteropScene::Plain(t.otherDevice, kWidth, kHeight, D3DFMT_A8R8G8B8);
                return t.Register(t.second) != nullptr;
            },
            ERROR_OPEN_FAILED},
        ErrorCase{
            "RegisterTheSameSurfaceTwice", [](InteropScene& t) { return t.Register(t.surface) != nullptr; },
            ERROR_OPEN_FAILED},
        ErrorCase{
            "UnregisterUnknownObject",
            [](InteropScene& t) { return wglDXUnregisterObjectNV(t.interop, Bogus()) != FALSE; }, ERROR_INVALID_DATA},
        ErrorCase{
            "UnregisterOnUnknownDevice",
            [](InteropScene& t) { return wglDXUnregisterObjectNV(Bogus(), t.object) != FALSE; }, ERROR_INVALID_HANDLE},
        ErrorCase{
            "UnregisterLockedObject",
            [](InteropScene& t) {
                // The lock is left in place on purpose: the test body ends it after checking that
                // the object survived the refused unregister.
                EXPECT_TRUE(wglDXLockObjectsNV(t.interop, 1, &t.object));
                return wglDXUnregisterObjectNV(t.interop, t.object) != FALSE;
            },
            ERROR_BUSY},
        ErrorCase{
            "AccessOfUnknownObject", [](InteropScene&) { return wglDXObjectAccessNV(Bogus(), 0) != FALSE; },
            ERROR_INVALID_HANDLE},
        ErrorCase{
            "UnknownAccessMode", [](InteropScene& t) { return wglDXObjectAccessNV(t.object, 7) != FALSE; },
            ERROR_INVALID_DATA},
        ErrorCase{
            "LockOnUnknownDevice", [](InteropScene& t) { return wglDXLockObjectsNV(Bogus(), 1, &t.object) != FALSE; },
            ERROR_INVALID_HANDLE},
        ErrorCase{
            "LockUnknownObject",
            [](InteropScene& t) {
                // Needs a variable because the lock call takes an array of handles, here of length
                // one.
                HANDLE unknown = Bogus();
                return wglDXLockObjectsNV(t.interop, 1, &unknown) != FALSE;
            },
            ERROR_INVALID_DATA},
        ErrorCase{
            "LockObjectOfAnotherInteropDevice",
            [](InteropScene& t) { return wglDXLockObjectsNV(t.spare, 1, &t.object) != FALSE; }, ERROR_INVALID_DATA},
        ErrorCase{
            "LockNullArray", [](InteropScene& t) { return wglDXLockObjectsNV(t.interop, 1, nullptr) != FALSE; },
            ERROR_INVALID_DATA},
        ErrorCase{
            "LockTwice",
            [](InteropScene& t) {
                EXPECT_TRUE(wglDXLockObjectsNV(t.interop, 1, &t.object));
                return wglDXLockObjectsNV(t.interop, 1, &t.object) != FALSE;
            },
            ERROR_BUSY},
        ErrorCase{
            "LockTheSameObjectTwiceInOneCall",
            [](InteropScene& t) {
                // The second entry meets the hold of the first, so the call fails as a whole with
                // the same code as locking in two calls.
                HANDLE twice[2] = {t.object, t.object};
                return wglDXLockObjectsNV(t.interop, 2, twice) != FALSE;
            },
            ERROR_BUSY},
        ErrorCase{
            "LockWhileTheCpuHoldsTheSurface",
            [](InteropScene& t) {
                D3DLOCKED_RECT locked{};
                EXPECT_EQ(t.surface->LockRect(&locked, nullptr, 0), D3D_OK);
                const bool done = wglDXLockObjectsNV(t.interop, 1, &t.object) != FALSE;
                // The last error is saved before the clean-up and put back after it, since the
                // calls in between may change it and the test body reads it once this returns.
                const DWORD error = GetLastError();
                EXPECT_EQ(t.surface->UnlockRect(), D3D_OK);
                SetLastError(error);
                return done;
            },
            ERROR_LOCK_FAILED},
        ErrorCase{
            "LockAfterTheTextureWasResized",
            [](InteropScene& t) {
                glBindTexture(GL_TEXTURE_2D, t.name);
                // Gives the registered texture a new size of 2 by 2, which no longer matches the 7
                // by 5 surface, so the lock has to notice the change.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
                const bool done = wglDXLockObjectsNV(t.interop, 1, &t.object) != FALSE;
                const DWORD error = GetLastError();
                // The old size has to come back, because the test body locks this same object
                // afterwards and expects it to work.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
                glBindTexture(GL_TEXTURE_2D, 0);
                SetLastError(error);
                return done;
            },
            ERROR_LOCK_FAILED},
        ErrorCase{
            "UnlockWithoutLock", [](InteropScene& t) { return wglDXUnlockObjectsNV(t.interop, 1, &t.object) != FALSE; },
            ERROR_NOT_LOCKED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WglTest, ASurfaceWithoutShareHandleRegistersWithoutAnnouncement)
{
    HANDLE interop = OpenInterop(device);
    // No share handle is created here, so there is nothing to announce. The requirement applies to
    // surfaces made as shared ones, at least on the default machine.
    CComPtr<IDirect3DSurface9> surface = Plain(device, kWidth, kHeight, D3DFMT_X8R8G8B8);
    HANDLE object = wglDXRegisterObjectNV(interop, surface, NewTexture(), GL_TEXTURE_2D, WGL_ACCESS_READ_ONLY_NV);
    EXPECT_NE(object, nullptr);
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}

// An interop that needs every surface's share handle announced (reported for Intel drivers):
// a surface made without one is refused, one whose handle was announced registers.
TEST_F(WglTest, AnInteropThatNeedsShareHandlesRefusesASurfaceWithoutOne)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.interopNeedsShareHandle = true;
    // In force before the interop is opened, so opening and registering both happen on this
    // machine.
    sim::SetMachine(machine);
    HANDLE interop = OpenInterop(device);
    ASSERT_NE(interop, nullptr);
    // The same kind of surface that registers without an announcement on the default machine, in
    // the test above. Only the machine's setting makes the difference.
    CComPtr<IDirect3DSurface9> unshared = Plain(device, kWidth, kHeight, D3DFMT_X8R8G8B8);
    SetLastError(0);
    EXPECT_EQ(wglDXRegisterObjectNV(interop, unshared, NewTexture(), GL_TEXTURE_2D, WGL_ACCESS_READ_ONLY_NV), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPEN_FAILED));
    // The refused registration must not leave a half-made object behind.
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 0);

    HANDLE shareHandle = nullptr;
    CComPtr<IDirect3DSurface9> shared = Shared(device, kWidth, kHeight, &shareHandle);
    ASSERT_TRUE(wglDXSetResourceShareHandleNV(shared, shareHandle));
    HANDLE object = wglDXRegisterObjectNV(interop, shared, NewTexture(), GL_TEXTURE_2D, WGL_ACCESS_READ_ONLY_NV);
    EXPECT_NE(object, nullptr);
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}

TEST_F(WglTest, CallsWithoutACurrentContextFail)
{
    DWORD error = 0;
    // Starts as a non-null value, so the null expected below must really have been returned by the
    // call.
    HANDLE interop = reinterpret_cast<HANDLE>(1);
    // An OpenGL context is current for one thread only, so a new thread starts without one
    // although the fixture's context still exists.
    std::thread([&] {
        SetLastError(0);
        interop = wglDXOpenDeviceNV(device);
        // The last error belongs to the thread, so it must be read here and carried out in a
        // variable.
        error = GetLastError();
    }).join();
    EXPECT_EQ(interop, nullptr);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WglTest, CountsTracesAndClosingFreesWhatIsLeft)
{
    // Drops what the fixture's start recorded; the comparison at the end expects only this test's
    // calls.
    sim::ClearTrace();
    // The handle is also on the fixture's list, so TearDown tries to close it once more. That
    // second close fails with ERROR_INVALID_DATA, and the result is ignored there.
    HANDLE interop = OpenInterop(device);
    EXPECT_EQ(sim::Live(sim::Object::InteropDevice), 1);
    CComPtr<IDirect3DSurface9> surface;
    const GLuint name = NewTexture();
    HANDLE object = RegisterShared(interop, kWidth, kHeight, name, WGL_ACCESS_WRITE_DISCARD_NV, surface);
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 1);
    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &object));

    // Closing the device with an object still registered and locked frees it and gives the
    // surface back to Direct3D.
    EXPECT_TRUE(wglDXCloseDeviceNV(interop));
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), 0);
    EXPECT_EQ(sim::Live(sim::Object::InteropDevice), 0);
    EXPECT_FALSE(sim::d3d9::IsInteropLocked(surface));
    // Shows that the OpenGL context still answers after the close, and adds the last entry that
    // the trace is checked for.
    EXPECT_NE(glGetString(GL_VENDOR), nullptr);

    char expected[6][160];
    std::snprintf(expected[0], sizeof(expected[0]), "device=%p", static_cast<void*>(device.p));
    std::snprintf(
        expected[1], sizeof(expected[1]), "object=%p shareHandle=%p", static_cast<void*>(surface.p),
        sim::d3d9::GetShareHandle(surface));
    // 0xde1 is GL_TEXTURE_2D and 2 is WGL_ACCESS_WRITE_DISCARD_NV: the trace holds the raw
    // arguments.
    std::snprintf(
        expected[2], sizeof(expected[2]), "interopDevice=%p object=%p name=%u type=0xde1 access=2", interop,
        static_cast<void*>(surface.p), name);
    std::snprintf(expected[3], sizeof(expected[3]), "interopDevice=%p count=1 objects=%p", interop, object);
    std::snprintf(expected[4], sizeof(expected[4]), "interopDevice=%p", interop);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const sim::Call& call : sim::Trace()) {
        // The trace holds other simulated calls too, such as the surface's creation, so only the
        // interop entry points and glGetString are kept. rfind with position 0 is a prefix test.
        if (call.operation.rfind("wglDX", 0) == 0 || call.operation == "glGetString")
            seen.emplace_back(call.operation, call.arguments);
    }
    // No unlock or unregister appears between the lock and the close: closing frees the object
    // without recording calls that the program did not make.
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"wglDXOpenDeviceNV", expected[0]},     {"wglDXSetResourceShareHandleNV", expected[1]},
        {"wglDXRegisterObjectNV", expected[2]}, {"wglDXLockObjectsNV", expected[3]},
        {"wglDXCloseDeviceNV", expected[4]},    {"glGetString", "name=0x1f00"},
    };
    EXPECT_EQ(seen, wanted);
}

// An injected fault on each entry point: the call fails with the fault's last error and changes
// nothing: the same call made again works.
struct FaultCase {
    // Used twice: as the operation the fault is injected on, and as the last part of the test's
    // name.
    const char* operation;
    // Runs twice in the same scene, first with the fault and then without, so it must leave the
    // scene ready for another run whether it succeeds or fails.
    std::function<bool(InteropScene& test)> call;
};

class InteropFaults : public InteropScene, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(InteropFaults, FailTheCallAndChangeNothing)
{
    const FaultCase& c = GetParam();
    const long devices = sim::Live(sim::Object::InteropDevice);
    const long objects = sim::Live(sim::Object::InteropObject);
    // Armed for the next call of the operation only. 1234 serves as a last error that can be told
    // from the codes the interop reports itself.
    sim::InjectFault({c.operation, 1, E_FAIL, 1234});
    SetLastError(0);
    EXPECT_FALSE(c.call(*this));
    EXPECT_EQ(GetLastError(), 1234u);
    // Compared before the second run, because a successful run may change the counts, as opening
    // or closing a device does.
    EXPECT_EQ(sim::Live(sim::Object::InteropDevice), devices);
    EXPECT_EQ(sim::Live(sim::Object::InteropObject), objects);
    EXPECT_TRUE(c.call(*this)) << "the fault was for one call only";
}

INSTANTIATE_TEST_SUITE_P(
    Wgl, InteropFaults,
    ::testing::Values(
        FaultCase{
            "wglDXSetResourceShareHandleNV",
            [](InteropScene& t) {
                // Announces the handle that the surface already has, which is accepted again, so
                // the call can be repeated.
                return wglDXSetResourceShareHandleNV(t.surface, sim::d3d9::GetShareHandle(t.surface)) != FALSE;
            }},
        FaultCase{"wglDXOpenDeviceNV", [](InteropScene& t) { return t.OpenInterop(t.device) != nullptr; }},
        FaultCase{"wglDXCloseDeviceNV", [](InteropScene& t) { return wglDXCloseDeviceNV(t.spare) != FALSE; }},
        FaultCase{
            "wglDXRegisterObjectNV",
            [](InteropScene& t) {
                // Lets go of the surface of the failed first run before the second run makes its
                // own.
                t.second.Release();
                t.second = t.Fresh();
                HANDLE made = t.Register(t.second);
                // In the faulted run `made` is null, so the unregister call is skipped and cannot
                // overwrite the fault's last error.
                return made != nullptr && wglDXUnregisterObjectNV(t.interop, made);
            }},
        FaultCase{
            "wglDXUnregisterObjectNV",
            [](InteropScene& t) {
                const bool done = wglDXUnregisterObjectNV(t.interop, t.object) != FALSE;
                // Once the unregister works, `object` is stale. A new surface is registered with
                // the same texture, so the scene has a valid object again.
                if (done)
                    t.object = t.RegisterShared(t.interop, kWidth, kHeight, t.name, 0, t.surface);
                return done;
            }},
        FaultCase{"wglDXObjectAccessNV", [](InteropScene& t) { return wglDXObjectAccessNV(t.object, 0) != FALSE; }},
        FaultCase{
            "wglDXLockObjectsNV",
            [](InteropScene& t) {
                const bool done = wglDXLockObjectsNV(t.interop, 1, &t.object) != FALSE;
                // Undone only after a success: in the faulted run nothing is held, and a failing
                // unlock would replace the last error that the test reads.
                if (done)
                    wglDXUnlockObjectsNV(t.interop, 1, &t.object);
                return done;
            }},
        FaultCase{
            "wglDXUnlockObjectsNV",
            [](InteropScene& t) {
                // The first run locks and then fails to unlock, so the object is still held when
                // the second run starts. Locking again would fail with ERROR_BUSY, hence the test
                // before it.
                if (!sim::d3d9::IsInteropLocked(t.surface))
                    wglDXLockObjectsNV(t.interop, 1, &t.object);
                return wglDXUnlockObjectsNV(t.interop, 1, &t.object) != FALSE;
            }},
        FaultCase{"glGetString", [](InteropScene&) { return glGetString(GL_VENDOR) != nullptr; }}),
    [](const auto& info) { return std::string(info.param.operation); });

}  // namespace

// A lost device: the interop's open, register and lock fail with the loss's code as the last
// error; what releases (unlock, unregister, close) keeps working, so that nothing stays behind.
TEST_F(WglTest, ALostDeviceRefusesOpenRegisterAndLockButReleases)
{
    HANDLE interop = OpenInterop(device);
    ASSERT_NE(interop, nullptr);
    HANDLE shareHandle = nullptr;
    CComPtr<IDirect3DSurface9> surface = Shared(device, kWidth, kHeight, &shareHandle);
    ASSERT_TRUE(wglDXSetResourceShareHandleNV(surface, shareHandle));
    HANDLE object = wglDXRegisterObjectNV(interop, surface, NewTexture(), GL_TEXTURE_2D, WGL_ACCESS_READ_WRITE_NV);
    ASSERT_NE(object, nullptr);
    // Taken before the loss, so the unlock further down has a lock to end.
    ASSERT_TRUE(wglDXLockObjectsNV(interop, 1, &object));
    HANDLE otherShare = nullptr;
    CComPtr<IDirect3DSurface9> other = Shared(device, kWidth, kHeight, &otherShare);
    // Made and announced while the device still works, so that the loss is the only reason for its
    // registration to fail.
    ASSERT_TRUE(wglDXSetResourceShareHandleNV(other, otherShare));

    sim::LoseDevices(0, D3DERR_DEVICEHUNG);
    // The loss's HRESULT is expected unchanged as the last error; the cast only matches the
    // unsigned type of GetLastError.
    const DWORD code = static_cast<DWORD>(D3DERR_DEVICEHUNG);
    SetLastError(0);
    // Called directly, since a refused open gives no handle for the fixture to close.
    EXPECT_EQ(wglDXOpenDeviceNV(device), nullptr);
    EXPECT_EQ(GetLastError(), code);
    SetLastError(0);
    EXPECT_EQ(wglDXRegisterObjectNV(interop, other, NewTexture(), GL_TEXTURE_2D, WGL_ACCESS_READ_WRITE_NV), nullptr);
    EXPECT_EQ(GetLastError(), code);

    // The lock taken before the loss ends; a new one is refused.
    EXPECT_TRUE(wglDXUnlockObjectsNV(interop, 1, &object));
    SetLastError(0);
    EXPECT_FALSE(wglDXLockObjectsNV(interop, 1, &object));
    EXPECT_EQ(GetLastError(), code);
    // The refused lock must not mark the surface as held, or nothing could be expected to release
    // it.
    EXPECT_FALSE(sim::d3d9::IsInteropLocked(surface));
    // Works although the device is still lost. The interop device itself is closed by the
    // fixture's TearDown, also after the loss.
    EXPECT_TRUE(wglDXUnregisterObjectNV(interop, object));
}
