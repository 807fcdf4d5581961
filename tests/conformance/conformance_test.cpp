// SPDX-License-Identifier: BSD-2-Clause
// The platform behaviours that the library and its tests rely on, one row each, checked through
// the SDK's calls only: the same table runs against the stand-in and on Wine. A row that meets
// one of Wine's known gaps is skipped there, naming the gap.
#include <interface/PlatformUnderTest.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>
#include <dxgi.h>
#include <dxva2api.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each row pairs a lambda, which makes a few Direct3D 9, DXVA2, DXGI or Win32 calls, with the
// number it must yield. For every row that is not skipped, the test body opens a new Platform,
// hands it to the lambda and compares the result with the row's expected value. HRESULTs, counts
// and yes-or-no answers all travel as long long, so one table can hold them together. Since the
// device and its manager live for a single row, a row may reset them or take locks without
// disturbing the next one.
constexpr D3DFORMAT nv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));
// The same value as D3DFMT_YUY2: MAKEFOURCC puts the first character in the lowest byte, which
// gives 0x32595559. NV12 above is built the same way because the D3DFORMAT enumeration has no name
// for it.
constexpr D3DFORMAT yuy2 = static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'U', 'Y', '2'));
// A pure device is only accepted together with hardware vertex processing, so those two flags must
// stay paired. D3DCREATE_FPU_PRESERVE keeps Direct3D from switching the calling thread's
// floating-point unit to single precision.
constexpr DWORD videoFlags =
    D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING;

// Takes whichever window lies at screen point (0, 0), so the rows count on the desktop being what
// is found there. The result is null when no window contains the point, which the row
// DesktopWindowAtTheOrigin checks for by itself.
HWND DesktopWindow()
{
    POINT origin{};
    return WindowFromPoint(origin);
}

// Returned by value because CreateDevice and Reset write into the structure they are given; each
// caller starts from its own unfilled copy.
D3DPRESENT_PARAMETERS VideoParameters()
{
    // The zeroed fields matter: in windowed mode a back buffer width and height of 0 ask the
    // runtime to take the client area of hDeviceWindow, and the full-screen refresh rate has to be
    // 0.
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = DesktopWindow();
    parameters.Windowed = TRUE;
    parameters.Flags = D3DPRESENTFLAG_VIDEO;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return parameters;
}

// Widens with the sign kept, so a failure is negative and compares equal to the same D3DERR_
// constant in the expected column: D3DERR_INVALIDCALL, 0x8876086C, becomes -2005530516 on both
// sides. It also gives a lambda one return type where a branch yields 1LL and another an HRESULT.
long long Hr(HRESULT hr)
{
    return static_cast<long long>(hr);
}

// A video device on adapter 0 of the extended runtime, as the library makes it, with a DXVA2
// device manager that knows it.
struct Platform {
    // Members are released in reverse order of declaration: first the manager, which holds a
    // reference to the device, then the device, then the Direct3D object that made it.
    CComPtr<IDirect3D9Ex> d3d;
    CComPtr<IDirect3DDevice9> device;
    CComPtr<IDirect3DDeviceManager9> manager;
    // Written when the manager is created; ResetDevice accepts a device only with this value, and
    // the wrong-token row passes it plus one to see the refusal.
    UINT resetToken = 0;
    D3DPRESENT_PARAMETERS parameters{};  // as CreateDevice filled them in

    // Must succeed before anything else here is used, and is meant to run once per object. It
    // stops at the first failure and leaves the later members null. The order is fixed: the
    // manager opens no device handles until ResetDevice has given it the device.
    bool Open()
    {
        if (FAILED(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d)))
            return false;
        parameters = VideoParameters();
        // Fills in the members of `parameters` that were left at zero, which is why they are kept:
        // the back buffer size is read from them later.
        if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, DesktopWindow(), videoFlags, &parameters, &device)))
            return false;
        return SUCCEEDED(DXVA2CreateDirect3DDeviceManager9(&resetToken, &manager)) &&
               SUCCEEDED(manager->ResetDevice(device, resetToken));
    }

    // The HRESULT is dropped and a failure shows only as a null pointer, so a caller that needs
    // the surface has to test it. The default pool is the default because StretchRect and
    // ColorFill work on surfaces there.
    CComPtr<IDirect3DSurface9> Offscreen(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool = D3DPOOL_DEFAULT)
    {
        CComPtr<IDirect3DSurface9> surface;
        device->CreateOffscreenPlainSurface(width, height, format, pool, &surface, nullptr);
        return surface;
    }

    // Null on failure, like Offscreen. Surfaces are lockable unless the caller passes FALSE, as
    // the row that expects LockRect to be refused does.
    CComPtr<IDirect3DSurface9> RenderTarget(UINT width, UINT height, D3DFORMAT format, BOOL lockable = TRUE)
    {
        CComPtr<IDirect3DSurface9> surface;
        device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, lockable, &surface, nullptr);
        return surface;
    }

    // Both surfaces are 64 by 64 and both rectangles null, so nothing is scaled and the answer
    // depends on the two formats alone. The destination is a render target because converting from
    // one format to another needs one. E_FAIL means that a surface could not be made and
    // StretchRect was never called.
    HRESULT StretchTo(D3DFORMAT from, D3DFORMAT to)
    {
        CComPtr<IDirect3DSurface9> source = Offscreen(64, 64, from);
        CComPtr<IDirect3DSurface9> target = RenderTarget(64, 64, to);
        if (!source || !target)
            return E_FAIL;
        return device->StretchRect(source, nullptr, target, nullptr, D3DTEXF_NONE);
    }

    // Whether CheckDeviceFormat for a plain surface and CreateOffscreenPlainSurface in `pool` give
    // the same answer: 1 when they agree.
    long long CheckAgreesWithOffscreen(D3DFORMAT format, D3DPOOL pool)
    {
        // Usage 0 with D3DRTYPE_SURFACE asks about a plain surface. CheckDeviceFormat takes no
        // pool, so the same answer is held against creation in whichever pool the row names.
        const bool checked = SUCCEEDED(
            d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, parameters.BackBufferFormat, 0, D3DRTYPE_SURFACE, format));
        CComPtr<IDirect3DSurface9> surface;
        const bool made = SUCCEEDED(device->CreateOffscreenPlainSurface(64, 64, format, pool, &surface, nullptr));
        // Only agreement counts: a format refused by both calls gives 1, and one that the check
        // accepts but creation refuses gives 0.
        return checked == made ? 1 : 0;
    }

    // Runs `observe` on 1 + `backBuffers` NV12 surfaces that the video processor service made
    // (the surfaces the observation leaves are released afterwards); its value, or the failed HRESULT.
    long long WithProcessorSurfaces(UINT backBuffers, const std::function<long long(IDirect3DSurface9**)>& observe)
    {
        HANDLE handle = nullptr;
        CComPtr<IDirectXVideoProcessorService> service;
        // One entry more than `backBuffers`, because CreateSurface counts only the back buffers
        // and also writes the front one: a count of 1 fills two entries. They start null so that
        // the release loop can pass over those never filled.
        std::vector<IDirect3DSurface9*> surfaces(backBuffers + 1, nullptr);
        if (FAILED(manager->OpenDeviceHandle(&handle)))
            return Hr(E_FAIL);
        HRESULT hr = manager->GetVideoService(
            handle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&service));
        // Skipped when there is no service, in which case `hr` still carries the failure of
        // GetVideoService into the result.
        if (SUCCEEDED(hr))
            hr = service->CreateSurface(
                64, 64, backBuffers, nv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoProcessorRenderTarget, surfaces.data(),
                nullptr);
        const long long result = SUCCEEDED(hr) ? observe(surfaces.data()) : Hr(hr);
        // The array holds plain pointers with one reference each, owned here. An observer that
        // releases a surface itself must set its entry to null, or this loop would release it a
        // second time.
        for (IDirect3DSurface9* surface : surfaces)
            if (surface)
                surface->Release();
        // Released by hand so that the service goes before its handle is closed; left to the smart
        // pointer, it would go only on return, after the close.
        service.Release();
        manager->CloseDeviceHandle(handle);
        return result;
    }

    // Whether the conversion check and StretchRect give the same answer: 1 when they agree.
    long long CheckAgreesWithStretch(D3DFORMAT from, D3DFORMAT to)
    {
        // Both answers are reduced to success or failure, so two different error codes still
        // agree. A surface that StretchTo could not make counts as a refused stretch.
        const bool checked = SUCCEEDED(d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, from, to));
        const bool stretched = SUCCEEDED(StretchTo(from, to));
        return checked == stretched ? 1 : 0;
    }
};

// The table fills these fields by position, so their order is part of every row. The gap comes
// last and has a default, which lets rows without one leave it out.
struct Row {
    // Also becomes part of the GoogleTest name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    // Receives a Platform whose Open has succeeded; rows that build their own device or manager
    // ignore it.
    std::function<long long(Platform&)> observe;
    // An HRESULT widened as Hr does it, a plain count, or 1 for yes.
    long long expected;
    const char* wineGap = nullptr;  // the known gap of Wine this row meets, if any
};

// Called while the tests are being registered, before any Platform is open, so it only builds the
// table: the lambdas capture nothing and touch the device when their row runs.
std::vector<Row> Rows()
{
    return {
        {"ZeroBackBufferTakesTheWindowsClientArea",
         [](Platform& p) {
             // The desktop window's client area is the primary screen, adapter 0's.
             D3DDISPLAYMODE mode{};
             if (FAILED(p.d3d->GetAdapterDisplayMode(0, &mode)))
                 return 0LL;
             // The size was given as zero, so what stands here now was written by CreateDevice. On
             // a 1920 by 1080 primary screen both pairs must be 1920 and 1080.
             return p.parameters.BackBufferWidth == mode.Width && p.parameters.BackBufferHeight == mode.Height ? 1LL
                                                                                                               : 0LL;
         },
         1},
        {"ResetKeepsTheDevice",
         [](Platform& p) {
             // Fresh parameters rather than p.parameters, so the reset again asks for the window's
             // size with zeros instead of repeating the size already filled in.
             D3DPRESENT_PARAMETERS parameters = VideoParameters();
             return Hr(p.device->Reset(&parameters));
         },
         D3D_OK},
        // A working device of the extended runtime reports through CheckDeviceState, not here.
        {"ExtendedRuntimesTestCooperativeLevelAnswersOk",
         [](Platform& p) { return Hr(p.device->TestCooperativeLevel()); }, D3D_OK},
        // Where LoadLibraryEx refuses LOAD_LIBRARY_SEARCH_SYSTEM32, the library loads its runtimes
        // by the system directory's full path.
        {"SystemDirectorysFullPathLoadsD3D9",
         [](Platform&) {
             char directory[MAX_PATH + 1] = {};
             const UINT length = GetSystemDirectoryA(directory, sizeof directory);
             // On success the length leaves out the terminator; when the buffer is too small it is
             // the size needed. With 261 bytes, "C:\\Windows\\system32" returns 19, while 261 or
             // more means that nothing usable was written.
             if (length == 0 || length >= sizeof directory)
                 return 0LL;
             HMODULE module = LoadLibraryExA((std::string(directory) + "\\d3d9.dll").c_str(), nullptr, 0);
             if (!module)
                 return 0LL;
             // Turned into a bool before FreeLibrary, since the address means nothing once the
             // module may be unloaded.
             const bool exported = GetProcAddress(module, "Direct3DCreate9Ex") != nullptr;
             FreeLibrary(module);
             return exported ? 1LL : 0LL;
         },
         1},
        // The extended runtime's TestCooperativeLevel always answers S_OK: this row uses the plain one.
        {"FailedResetLeavesTheDeviceNotReset",
         [](Platform&) {
             CComPtr<IDirect3D9> plain;
             // Direct3DCreate9 returns a pointer that already carries a reference. Attach takes it
             // over; an assignment would add a second one that nobody releases.
             plain.Attach(Direct3DCreate9(D3D_SDK_VERSION));
             D3DPRESENT_PARAMETERS parameters = VideoParameters();
             CComPtr<IDirect3DDevice9> device;
             if (!plain ||
                 FAILED(plain->CreateDevice(0, D3DDEVTYPE_HAL, DesktopWindow(), videoFlags, &parameters, &device)))
                 return Hr(E_FAIL);
             // A full-screen mode that no display has.
             parameters.Windowed = FALSE;
             parameters.BackBufferWidth = 123;
             parameters.BackBufferHeight = 45;
             parameters.FullScreen_RefreshRateInHz = 60;
             // If the reset went through, the state this row is about never arose, so it reports
             // E_UNEXPECTED instead of asking the device.
             if (SUCCEEDED(device->Reset(&parameters)))
                 return Hr(E_UNEXPECTED);
             // A failed Reset leaves the plain runtime's device unusable until a later Reset
             // succeeds, and this call is how an application learns of it.
             return Hr(device->TestCooperativeLevel());
         },
         D3DERR_DEVICENOTRESET},
        {"Nv12PitchAndSecondLock",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> surface = p.Offscreen(1920, 1088, nv12);
             D3DLOCKED_RECT first{}, second{};
             if (!surface || FAILED(surface->LockRect(&first, nullptr, 0)))
                 return Hr(E_FAIL);
             // Made while the first lock is still held. It is expected to fail, so the single
             // UnlockRect below belongs to the first lock.
             const HRESULT again = surface->LockRect(&second, nullptr, 0);
             surface->UnlockRect();
             // NV12 stores one byte of luma per pixel, so a row takes at least 1920 bytes. Padding
             // is allowed: a pitch of 2048 passes, and one below 1920 turns the result into E_FAIL
             // whatever the second lock answered.
             return first.Pitch >= 1920 ? Hr(again) : Hr(E_FAIL);
         },
         D3DERR_INVALIDCALL},
        {"UnlockWithoutLock",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> surface = p.Offscreen(64, 64, D3DFMT_X8R8G8B8);
             return surface ? Hr(surface->UnlockRect()) : Hr(E_FAIL);
         },
         D3DERR_INVALIDCALL},
        {"RenderTargetNotLockableRefusesLockRect",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> surface = p.RenderTarget(64, 64, D3DFMT_X8R8G8B8, FALSE);
             D3DLOCKED_RECT locked{};
             if (!surface)
                 return Hr(E_FAIL);
             const HRESULT hr = surface->LockRect(&locked, nullptr, 0);
             // Unlocks only if the lock was granted after all, so that the surface is not released
             // while locked.
             if (SUCCEEDED(hr))
                 surface->UnlockRect();
             return Hr(hr);
         },
         D3DERR_INVALIDCALL},
        {"NestedBeginScene",
         [](Platform& p) {
             // Opens the scene that the second call finds already open. The refused call opens
             // nothing, so one EndScene is enough.
             p.device->BeginScene();
             const HRESULT hr = p.device->BeginScene();
             p.device->EndScene();
             return Hr(hr);
         },
         D3DERR_INVALIDCALL},
        {"EndSceneWithoutScene", [](Platform& p) { return Hr(p.device->EndScene()); }, D3DERR_INVALIDCALL},
        {"StretchRectNv12ToX8R8G8B8", [](Platform& p) { return Hr(p.StretchTo(nv12, D3DFMT_X8R8G8B8)); }, D3D_OK},
        {"StretchRectRectangleBeyondTheTarget",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> source = p.Offscreen(128, 128, nv12);
             CComPtr<IDirect3DSurface9> target = p.RenderTarget(64, 64, D3DFMT_X8R8G8B8);
             // Lies exactly within the 128 by 128 source but reaches 64 pixels past the target on
             // both axes, so the destination rectangle alone is out of bounds.
             const RECT rect{0, 0, 128, 128};
             return Hr(p.device->StretchRect(source, &rect, target, &rect, D3DTEXF_NONE));
         },
         D3DERR_INVALIDCALL},
        {"StretchRectWithinOneSurfaceDisjoint",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> surface = p.RenderTarget(128, 64, D3DFMT_X8R8G8B8);
             // Right and bottom edges are exclusive: `left` covers columns 0 to 63 and `right` 64
             // to 127. They touch without overlapping, which is the condition for copying within
             // one surface.
             const RECT left{0, 0, 64, 64};
             const RECT right{64, 0, 128, 64};
             return surface ? Hr(p.device->StretchRect(surface, &left, surface, &right, D3DTEXF_NONE)) : Hr(E_FAIL);
         },
         D3D_OK},
        {"ConversionCheckAgreesNv12ToX8R8G8B8",
         [](Platform& p) { return p.CheckAgreesWithStretch(nv12, D3DFMT_X8R8G8B8); }, 1},
        {"ConversionCheckAgreesNv12ToA8R8G8B8",
         [](Platform& p) { return p.CheckAgreesWithStretch(nv12, D3DFMT_A8R8G8B8); }, 1},
        {"ConversionCheckAgreesNv12ToA8B8G8R8",
         [](Platform& p) { return p.CheckAgreesWithStretch(nv12, D3DFMT_A8B8G8R8); }, 1,
         platformtest::gapFormatConversionCheck},
        {"ConversionCheckAgreesX8R8G8B8ToA8B8G8R8",
         [](Platform& p) { return p.CheckAgreesWithStretch(D3DFMT_X8R8G8B8, D3DFMT_A8B8G8R8); }, 1,
         platformtest::gapFormatConversionCheck},
        {"ConversionCheckAgreesX8R8G8B8ToX8B8G8R8",
         [](Platform& p) { return p.CheckAgreesWithStretch(D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8); }, 1,
         platformtest::gapFormatConversionCheck},
        {"ConversionCheckRefusesRgbToNv12",
         [](Platform& p) { return Hr(p.d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, nv12)); },
         D3DERR_NOTAVAILABLE, platformtest::gapFormatConversionCheck},
        {"ColorFillYuy2",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> surface = p.Offscreen(64, 64, yuy2);
             // The null rectangle fills the whole surface.
             return surface ? Hr(p.device->ColorFill(surface, nullptr, 0xFF808080u)) : Hr(E_FAIL);
         },
         D3D_OK},
        {"ScratchSurfaceOfAFormatTheGpuDoesNotList",
         [](Platform& p) {
             // Scratch surfaces are never used by the device itself, so their format is not bound
             // by what the device supports.
             CComPtr<IDirect3DSurface9> surface;
             return Hr(
                 p.device->CreateOffscreenPlainSurface(64, 64, D3DFMT_A2B10G10R10, D3DPOOL_SCRATCH, &surface, nullptr));
         },
         D3D_OK},
        {"ShareHandleOfADefaultPoolSurface",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> surface;
             // Must be null going in: that asks the runtime to create a share handle and write it
             // here, while any other value names an existing shared resource to open.
             HANDLE shared = nullptr;
             const HRESULT hr = p.device->CreateRenderTarget(
                 64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &surface, &shared);
             // Success alone is not enough, as a call that ignored the argument would leave the
             // handle null.
             return SUCCEEDED(hr) && shared != nullptr ? 1LL : 0LL;
         },
         1, platformtest::gapShareHandles},
        {"DeviceManagerOpenBeforeReset",
         [](Platform&) {
             UINT token = 0;
             // A manager of its own, because the one in Platform has already been given a device.
             // With no ResetDevice here, opening a handle has to fail, so there is none to close.
             CComPtr<IDirect3DDeviceManager9> manager;
             HANDLE handle = nullptr;
             if (FAILED(DXVA2CreateDirect3DDeviceManager9(&token, &manager)))
                 return Hr(E_FAIL);
             return Hr(manager->OpenDeviceHandle(&handle));
         },
         DXVA2_E_NOT_INITIALIZED},
        {"DeviceManagerResetWithAWrongToken",
         [](Platform& p) { return Hr(p.manager->ResetDevice(p.device, p.resetToken + 1)); }, E_INVALIDARG},
        {"DeviceManagerLockTwiceThroughOneHandle",
         [](Platform& p) {
             HANDLE handle = nullptr;
             IDirect3DDevice9* locked = nullptr;
             IDirect3DDevice9* again = nullptr;
             if (FAILED(p.manager->OpenDeviceHandle(&handle)) || FAILED(p.manager->LockDevice(handle, &locked, FALSE)))
                 return Hr(E_FAIL);
             // Same handle, with the first lock still held. FALSE asks for an immediate answer
             // rather than a wait for the lock, which only this thread could give up.
             const HRESULT hr = p.manager->LockDevice(handle, &again, FALSE);
             if (again)
                 again->Release();
             // LockDevice hands out a reference along with the lock; it is given back before the
             // lock itself.
             locked->Release();
             p.manager->UnlockDevice(handle, FALSE);
             p.manager->CloseDeviceHandle(handle);
             return Hr(hr);
         },
         DXVA2_E_VIDEO_DEVICE_LOCKED},
        {"DeviceManagerUnlockWithoutLock",
         [](Platform& p) {
             HANDLE handle = nullptr;
             if (FAILED(p.manager->OpenDeviceHandle(&handle)))
                 return Hr(E_FAIL);
             // The handle is open and valid, so the missing lock is the only ground for a refusal.
             const HRESULT hr = p.manager->UnlockDevice(handle, FALSE);
             p.manager->CloseDeviceHandle(handle);
             return Hr(hr);
         },
         E_INVALIDARG},
        // Windows' documentation gives one answer for a handle that holds no lock, whether or not
        // it was ever opened: E_INVALIDARG. A null handle is no handle at all (as Wine answers).
        {"DeviceManagerUnlockNeverOpenedHandle",
         [](Platform& p) { return Hr(p.manager->UnlockDevice(reinterpret_cast<HANDLE>(0x7ff0), FALSE)); },
         E_INVALIDARG},
        {"DeviceManagerUnlockNullHandle", [](Platform& p) { return Hr(p.manager->UnlockDevice(nullptr, FALSE)); },
         E_HANDLE},
        {"DeviceManagerUnlockClosedHandle",
         [](Platform& p) {
             HANDLE handle = nullptr;
             if (FAILED(p.manager->OpenDeviceHandle(&handle)))
                 return Hr(E_FAIL);
             p.manager->CloseDeviceHandle(handle);
             // Closing does not change the local variable, so the old value is passed on purpose.
             // TestDevice answers E_HANDLE for such a handle, as a later row expects, but
             // UnlockDevice answers E_INVALIDARG.
             return Hr(p.manager->UnlockDevice(handle, FALSE));
         },
         E_INVALIDARG},
        {"DeviceManagerHandleStaleAfterResetDevice",
         [](Platform& p) {
             HANDLE handle = nullptr;
             // Passing the same device with the right token still counts as a new device for
             // handles opened earlier. The handle therefore goes stale although nothing was
             // replaced.
             if (FAILED(p.manager->OpenDeviceHandle(&handle)) || FAILED(p.manager->ResetDevice(p.device, p.resetToken)))
                 return Hr(E_FAIL);
             const HRESULT hr = p.manager->TestDevice(handle);
             // A stale handle is still an open one and has to be closed; a user of the manager
             // would then open another.
             p.manager->CloseDeviceHandle(handle);
             return Hr(hr);
         },
         DXVA2_E_NEW_VIDEO_DEVICE},
        {"DeviceManagerClosedHandle",
         [](Platform& p) {
             HANDLE handle = nullptr;
             if (FAILED(p.manager->OpenDeviceHandle(&handle)))
                 return Hr(E_FAIL);
             p.manager->CloseDeviceHandle(handle);
             return Hr(p.manager->TestDevice(handle));
         },
         E_HANDLE},
        {"ProcessorServiceSurfaceNv12",
         [](Platform& p) {
             HANDLE handle = nullptr;
             CComPtr<IDirectXVideoProcessorService> service;
             IDirect3DSurface9* surface = nullptr;
             if (FAILED(p.manager->OpenDeviceHandle(&handle)))
                 return Hr(E_FAIL);
             HRESULT hr = p.manager->GetVideoService(
                 handle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&service));
             if (SUCCEEDED(hr))
                 hr = service->CreateSurface(
                     64, 64, 0, nv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoProcessorRenderTarget, &surface, nullptr);
             if (surface)
                 surface->Release();
             p.manager->CloseDeviceHandle(handle);
             return Hr(hr);
         },
         D3D_OK},
        {"DecoderServiceSurfaceNv12",
         [](Platform& p) {
             HANDLE handle = nullptr;
             CComPtr<IDirectXVideoDecoderService> service;
             // Two entries for the one back buffer asked for below: the front surface and that
             // back buffer.
             IDirect3DSurface9* surfaces[2] = {};
             if (FAILED(p.manager->OpenDeviceHandle(&handle)))
                 return Hr(E_FAIL);
             HRESULT hr = p.manager->GetVideoService(
                 handle, __uuidof(IDirectXVideoDecoderService), reinterpret_cast<void**>(&service));
             if (SUCCEEDED(hr))
                 hr = service->CreateSurface(
                     64, 64, 1, nv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoDecoderRenderTarget, surfaces, nullptr);
             for (IDirect3DSurface9* surface : surfaces)
                 if (surface)
                     surface->Release();
             p.manager->CloseDeviceHandle(handle);
             // Only tests whether the second pointer was written; the surface has been released
             // and is not touched. If creation succeeded without filling it, the result is D3D_OK,
             // 0, which differs from the expected 1.
             return SUCCEEDED(hr) && surfaces[1] != nullptr ? 1LL : Hr(hr);
         },
         1, platformtest::gapDecoderSurfaces},
        // Microsoft's documentation of each call, followed by the stand-in: the rows below.
        {"LockRectDiscardRefusesASubrectangle",
         [](Platform& p) {
             CComPtr<IDirect3DSurface9> surface = p.Offscreen(64, 64, D3DFMT_X8R8G8B8);
             D3DLOCKED_RECT locked{};
             // A quarter of the 64 by 64 surface. D3DLOCK_DISCARD gives up the contents as a
             // whole, which does not fit a lock on one part.
             const RECT part{0, 0, 32, 32};
             if (!surface)
                 return Hr(E_FAIL);
             const HRESULT hr = surface->LockRect(&locked, &part, D3DLOCK_DISCARD);
             if (SUCCEEDED(hr))
                 surface->UnlockRect();
             return Hr(hr);
         },
         D3DERR_INVALIDCALL, platformtest::gapDiscardSubrectangle},
        {"AdapterIdentifierOfABadOrdinalIsZeroed",
         [](Platform& p) {
             D3DADAPTER_IDENTIFIER9 identifier;
             // Filled with a non-zero byte so that any byte the call leaves alone shows up; a
             // structure that started as zeros would pass even if nothing were written.
             std::memset(&identifier, 0xCD, sizeof identifier);
             // Valid ordinals run from 0 to the count minus one, so the count itself is the first
             // bad one: with one adapter, ordinal 1.
             const HRESULT hr = p.d3d->GetAdapterIdentifier(p.d3d->GetAdapterCount(), 0, &identifier);
             const auto* bytes = reinterpret_cast<const unsigned char*>(&identifier);
             const bool zeroed = std::all_of(bytes, bytes + sizeof identifier, [](unsigned char b) { return b == 0; });
             return hr == D3DERR_INVALIDCALL && zeroed ? 1LL : Hr(hr);
         },
         1, platformtest::gapIdentifierNotZeroed},
        {"AdapterIdentifierRefusesUnknownFlags",
         [](Platform& p) {
             D3DADAPTER_IDENTIFIER9 identifier{};
             // Adapter 0 exists and the structure is valid, which leaves the flags as the only
             // thing to refuse.
             return Hr(p.d3d->GetAdapterIdentifier(0, 0x80000000u, &identifier));
         },
         D3DERR_INVALIDCALL, platformtest::gapIdentifierFlags},
        {"ExtendedRuntimesWhqlLevelIsOne",
         [](Platform& p) {
             D3DADAPTER_IDENTIFIER9 identifier{};
             if (FAILED(p.d3d->GetAdapterIdentifier(0, 0, &identifier)))
                 return -1LL;
             // The level is an unsigned 32-bit value, so once widened it can never equal the -1
             // that marks a failed call.
             return static_cast<long long>(identifier.WHQLLevel);
         },
         1, platformtest::gapWhqlLevel},
        {"ExtendedRuntimesDeviceIsAnIDirect3DDevice9Ex",
         [](Platform& p) {
             CComPtr<IDirect3DDevice9Ex> ex;
             // CreateDevice returned the plain interface; this asks whether the same object also
             // offers the extended one.
             return Hr(p.device->QueryInterface(__uuidof(IDirect3DDevice9Ex), reinterpret_cast<void**>(&ex)));
         },
         S_OK},
        {"DxgiListsOneOutputPerMonitor",
         [](Platform& p) {
             HMODULE dxgi = LoadLibraryExA("dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
             using Create = HRESULT(WINAPI*)(REFIID, void**);
             // Stays null when the module or the export is missing, and the row then ends with
             // E_FAIL.
             auto create =
                 dxgi ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory")))
                      : nullptr;
             long long result = Hr(E_FAIL);
             if (create) {
                 // Declared inside this block so that the DXGI objects are released before
                 // FreeLibrary below; releasing them afterwards could call into unloaded code.
                 CComPtr<IDXGIFactory> factory;
                 CComPtr<IDXGIAdapter> adapter;
                 CComPtr<IDXGIOutput> output, beyond;
                 DXGI_OUTPUT_DESC desc{};
                 D3DDISPLAYMODE mode{};
                 if (SUCCEEDED(create(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory))) &&
                     SUCCEEDED(factory->EnumAdapters(0, &adapter)) && SUCCEEDED(adapter->EnumOutputs(0, &output)) &&
                     SUCCEEDED(output->GetDesc(&desc)) && SUCCEEDED(p.d3d->GetAdapterDisplayMode(0, &mode))) {
                     // The first adapter's monitor, as Direct3D 9 sees it, and no second one
                     // (a second monitor is the second adapter's).
                     const bool same =
                         desc.Monitor == p.d3d->GetAdapterMonitor(0) &&
                         static_cast<UINT>(desc.DesktopCoordinates.right - desc.DesktopCoordinates.left) ==
                             mode.Width &&
                         static_cast<UINT>(desc.DesktopCoordinates.bottom - desc.DesktopCoordinates.top) == mode.Height;
                     // Output 0 has been matched by monitor and size, for example right 1920 minus
                     // left 0 against a mode width of 1920. Asking for output 1 must then find
                     // nothing; a mismatch gives E_UNEXPECTED instead.
                     result = same ? Hr(adapter->EnumOutputs(1, &beyond)) : Hr(E_UNEXPECTED);
                 }
             }
             if (dxgi)
                 FreeLibrary(dxgi);
             return result;
         },
         DXGI_ERROR_NOT_FOUND},
        {"DxvaServiceSurfaceReportsUsageZero",
         [](Platform& p) {
             return p.WithProcessorSurfaces(0, [](IDirect3DSurface9** surfaces) {
                 D3DSURFACE_DESC desc{};
                 // Returns -1 because 0 is the value expected here and must not come from a failed
                 // call.
                 if (FAILED(surfaces[0]->GetDesc(&desc)))
                     return -1LL;
                 return static_cast<long long>(desc.Usage);
             });
         },
         0},
        {"DxvaFrontBufferHoldsItsBackBuffers",
         [](Platform& p) {
             return p.WithProcessorSurfaces(1, [](IDirect3DSurface9** surfaces) {
                 // The caller's reference to the back buffer given up, the front buffer's is left.
                 const ULONG left = surfaces[1]->Release();
                 // Tells WithProcessorSurfaces that this reference is already gone. Before the
                 // release there were two, the caller's and the front buffer's, so the call
                 // returns 1; the surface itself goes when the front buffer does.
                 surfaces[1] = nullptr;
                 return static_cast<long long>(left);
             });
         },
         1, platformtest::gapFrontBufferReferences},
        {"DeviceManagerLockBeforeResetDevice",
         [](Platform&) {
             UINT token = 0;
             CComPtr<IDirect3DDeviceManager9> manager;
             IDirect3DDevice9* locked = nullptr;
             if (FAILED(DXVA2CreateDirect3DDeviceManager9(&token, &manager)))
                 return Hr(E_FAIL);
             // No handle was ever opened, so the value is made up. The manager has no device yet,
             // and that is the answer expected, not a complaint about the handle.
             const HRESULT hr = manager->LockDevice(reinterpret_cast<HANDLE>(0x7ff0), &locked, FALSE);
             if (locked)
                 locked->Release();
             return Hr(hr);
         },
         DXVA2_E_NOT_INITIALIZED},
        {"DeviceManagerGivesOneServicePerInterfaceAndHandle",
         [](Platform& p) {
             HANDLE handle = nullptr;
             if (FAILED(p.manager->OpenDeviceHandle(&handle)))
                 return Hr(E_FAIL);
             CComPtr<IDirectXVideoProcessorService> first, second;
             const HRESULT hr1 = p.manager->GetVideoService(
                 handle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&first));
             const HRESULT hr2 = p.manager->GetVideoService(
                 handle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&second));
             // Compared while both references are held, so equal pointers mean one object and not
             // an address used again. Failures are passed on first, since two null pointers would
             // also compare equal.
             const long long result = FAILED(hr1) ? Hr(hr1) : FAILED(hr2) ? Hr(hr2) : first == second ? 1LL : 0LL;
             first.Release();
             second.Release();
             p.manager->CloseDeviceHandle(handle);
             return result;
         },
         1},
        {"OffscreenPlainR5G6B5AgreesWithCheckDeviceFormatDefaultPool",
         [](Platform& p) { return p.CheckAgreesWithOffscreen(D3DFMT_R5G6B5, D3DPOOL_DEFAULT); }, 1},
        {"OffscreenPlainR5G6B5AgreesWithCheckDeviceFormatSystemMemory",
         [](Platform& p) { return p.CheckAgreesWithOffscreen(D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM); }, 1},
        {"DesktopWindowAtTheOrigin", [](Platform&) { return DesktopWindow() != nullptr ? 1LL : 0LL; }, 1},
        {"FormatMessageHasNoTextForDirect3DCodes",
         [](Platform&) {
             // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function allocates the text and writes its
             // address here, which is why the address of this pointer is passed under a cast and
             // the text is freed with LocalFree.
             LPSTR buffer = nullptr;
             const DWORD length = FormatMessageA(
                 FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 static_cast<DWORD>(D3DERR_INVALIDCALL), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                 reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
             // Read straight after the call, before LocalFree can change the thread's last error.
             const DWORD error = GetLastError();
             if (buffer)
                 LocalFree(buffer);
             return length == 0 ? static_cast<long long>(error) : -1LL;
         },
         ERROR_MR_MID_NOT_FOUND},
        {"FormatMessageOfAWin32Error",
         [](Platform&) {
             char text[256] = {};
             const DWORD length = FormatMessageA(
                 FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_NOT_FOUND,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), nullptr);
             // The text must end in a line break and contain no earlier one, since find gives the
             // first match. In English, "The system cannot find the file specified." has 42
             // characters, so the length is 44 and the match is at 42.
             return length != 0 && std::string(text).find("\r\n") == length - 2 ? 1LL : 0LL;
         },
         1},
        {"DxgiEnumeratesAdaptersThenNotFound",
         [](Platform& p) {
             HMODULE dxgi = LoadLibraryExA("dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
             using Create = HRESULT(WINAPI*)(REFIID, void**);
             auto create =
                 dxgi ? reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(dxgi, "CreateDXGIFactory")))
                      : nullptr;
             long long result = Hr(E_FAIL);
             if (create) {
                 // Scoped, like the adapters below, to be released before the library is freed.
                 CComPtr<IDXGIFactory> factory;
                 if (SUCCEEDED(create(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory)))) {
                     // Direct3D 9's count serves as the expected number of DXGI adapters. With a
                     // count of 1, index 0 must exist and index 1 must not; if the last one is
                     // already missing, the result stays E_FAIL.
                     const UINT count = p.d3d->GetAdapterCount();
                     CComPtr<IDXGIAdapter> last, beyond;
                     if (SUCCEEDED(factory->EnumAdapters(count - 1, &last)))
                         result = Hr(factory->EnumAdapters(count, &beyond));
                 }
             }
             if (dxgi)
                 FreeLibrary(dxgi);
             return result;
         },
         DXGI_ERROR_NOT_FOUND},
    };
}

class Conformance : public testing::TestWithParam<Row> {};

// The gap is looked at before Open, so a skipped row needs no video device. A failed Open ends the
// test there, because the lambdas use the device and the manager without testing them.
TEST_P(Conformance, Row)
{
    const Row& row = GetParam();
    if (row.wineGap != nullptr)
        SKIP_ON_WINE_GAP(row.wineGap);
    Platform platform;
    ASSERT_TRUE(platform.Open()) << "no video device on adapter 0";
    EXPECT_EQ(row.observe(platform), row.expected) << row.name;
}

// The last argument names each test after its row, as in
// Platform/Conformance.Row/UnlockWithoutLock. Without it the tests would be numbered, and adding a
// row in the middle would shift the numbers that follow.
INSTANTIATE_TEST_SUITE_P(Platform, Conformance, testing::ValuesIn(Rows()), [](const testing::TestParamInfo<Row>& info) {
    return std::string(info.param.name);
});

}  // namespace
