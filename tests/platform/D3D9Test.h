// SPDX-License-Identifier: BSD-2-Clause
// Fixture of the d3d9.dll tests: a runtime object (extended unless a test asks otherwise) and
// helpers that make devices and surfaces the way a video application makes them, and read or
// write surface pixels through LockRect. Everything is released before the leak check.
#pragma once

#include <sim/SimTest.h>

#include <D3D9Sim/D3D9Internal.h>
#include <atlbase.h>
#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Gives each test a working Direct3D 9 setup: SetUp makes an extended and a plain runtime and one
// device on the extended one, and TearDown lets them go before the base class runs its own
// teardown. The static helpers make further devices and surfaces and copy test pixels in and out,
// stepping by the Pitch that the lock returns rather than by the row width. Helpers that return an
// object report failure through EXPECT and still return, so a test that needs the object checks it
// for null.
constexpr D3DFORMAT kNv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));
// PUREDEVICE is accepted only together with hardware vertex processing. MULTITHREADED makes the
// device serialise its calls, which the threaded tests depend on.
constexpr DWORD kVideoFlags =
    D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING;

class D3D9Test : public testsupport::sim::SimTest {
protected:
    // Releasing by hand matters: the members' own destructors would run only after the base
    // TearDown. A derived fixture that holds surfaces must release them before it calls this,
    // since a surface keeps its device alive.
    void TearDown() override
    {
        plainDevice.Release();
        device.Release();
        plain.Release();
        d3d.Release();
        testsupport::sim::SimTest::TearDown();
    }

    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
        // Attach takes over the reference that Direct3DCreate9 returns; an assignment would add a
        // second one that nobody releases.
        plain.Attach(Direct3DCreate9(D3D_SDK_VERSION));
        ASSERT_NE(plain, nullptr);
        device = MakeDevice(d3d);
        ASSERT_NE(device, nullptr);
    }

    // Width and height stay zero, so the runtime fills them in and writes them back. Take a fresh
    // copy for each call that has to start from zero.
    static D3DPRESENT_PARAMETERS VideoParameters()
    {
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = Desktop();
        parameters.Windowed = TRUE;
        parameters.Flags = D3DPRESENTFLAG_VIDEO;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        return parameters;
    }

public:
    static D3DPRESENT_PARAMETERS VideoParametersForTests() { return VideoParameters(); }

protected:
    static HWND Desktop() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010)); }

    // The filled-in parameters are dropped here; a test that wants to see them calls CreateDevice
    // itself.
    static CComPtr<IDirect3DDevice9> MakeDevice(IDirect3D9* runtime, DWORD flags = kVideoFlags)
    {
        D3DPRESENT_PARAMETERS parameters = VideoParameters();
        CComPtr<IDirect3DDevice9> created;
        EXPECT_EQ(
            runtime->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Desktop(), flags, &parameters, &created), D3D_OK);
        return created;
    }

    // The default pool is the one whose live surfaces make Reset fail on the plain runtime.
    static CComPtr<IDirect3DSurface9> Plain(
        IDirect3DDevice9* owner, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool = D3DPOOL_DEFAULT)
    {
        CComPtr<IDirect3DSurface9> surface;
        EXPECT_EQ(owner->CreateOffscreenPlainSurface(width, height, format, pool, &surface, nullptr), D3D_OK);
        return surface;
    }

    static CComPtr<IDirect3DSurface9> Target(IDirect3DDevice9* owner, UINT width, UINT height, D3DFORMAT format)
    {
        CComPtr<IDirect3DSurface9> surface;
        EXPECT_EQ(
            sim::d3d9::CreateVideoSurfaces(
                owner, width, height, format, D3DPOOL_DEFAULT, 0, sim::d3d9::VideoDecoderRenderTarget, 1, &surface),
            S_OK);
        return surface;
    }

    // Rows of bytes of one plane, each `rowBytes` long, written into / read from the surface.
    static void WriteRows(
        IDirect3DSurface9* surface, size_t planeOffsetRows, const std::vector<std::vector<uint8_t>>& rows)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        // The offset counts whole rows: on a 16-row NV12 surface, 16 is where the chroma plane
        // starts.
        auto* bits = static_cast<uint8_t*>(locked.pBits) + planeOffsetRows * locked.Pitch;
        for (size_t y = 0; y < rows.size(); ++y) {
            std::memcpy(bits + y * locked.Pitch, rows[y].data(), rows[y].size());
        }
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    }

    // The bytes are copied before UnlockRect because pBits is valid only while the lock is held.
    static std::vector<uint8_t> ReadRow(IDirect3DSurface9* surface, UINT y, size_t rowBytes)
    {
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* bits = static_cast<const uint8_t*>(locked.pBits) + size_t{y} * locked.Pitch;
        std::vector<uint8_t> row(bits, bits + rowBytes);
        EXPECT_EQ(surface->UnlockRect(), D3D_OK);
        return row;
    }

    // Fills an NV12 surface with one colour per column band: `y`, `u`, `v` per pixel column.
    static void FillNv12(
        IDirect3DSurface9* surface, UINT height, const std::vector<uint8_t>& y, const std::vector<uint8_t>& u,
        const std::vector<uint8_t>& v)
    {
        std::vector<std::vector<uint8_t>> luma(height, y);
        std::vector<uint8_t> chroma;
        // Takes chroma from the even columns: four columns give u0 v0 u2 v2. A last odd column
        // adds nothing, and an empty `y` ends the loop at once.
        for (size_t x = 0; x + 1 < y.size(); x += 2) {
            chroma.push_back(u[x]);
            chroma.push_back(v[x]);
        }
        // Rounds up, so 5 luma rows get 3 chroma rows.
        std::vector<std::vector<uint8_t>> uv((height + 1) / 2, chroma);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        auto* bits = static_cast<uint8_t*>(locked.pBits);
        for (UINT row = 0; row < height; ++row) {
            std::memcpy(bits + size_t{row} * locked.Pitch, luma[row].data(), y.size());
        }
        for (size_t row = 0; row < uv.size(); ++row) {
            // Chroma follows luma at the same pitch, so `height` must be the surface's full
            // height.
            std::memcpy(bits + (height + row) * locked.Pitch, uv[row].data(), chroma.size());
        }
        ASSERT_EQ(surface->UnlockRect(), D3D_OK);
    }

    // Release answers the count after the decrement, so the pair reads it unchanged.
    static ULONG RefCount(IUnknown* object)
    {
        object->AddRef();
        return object->Release();
    }

    CComPtr<IDirect3D9Ex> d3d;
    CComPtr<IDirect3D9> plain;
    CComPtr<IDirect3DDevice9> device;       // of the extended runtime, multithreaded
    CComPtr<IDirect3DDevice9> plainDevice;  // made by tests that need the plain runtime's device
};
