// SPDX-License-Identifier: BSD-2-Clause
// Device loss as the stand-in models it (sim::LoseDevices): what each call answers on a device of
// the extended runtime that the driver removed or hung, the plain runtime's lost state (silent
// until Present reports it, then failing until a Reset), and that devices made after the loss,
// or on another adapter, work.
#include "D3D9Test.h"

#include <dxva2api.h>

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A call on a device and its surfaces, answering its HRESULT.
struct Call {
    const char* name;
    std::function<HRESULT(IDirect3DDevice9*, IDirect3DSurface9* nv12, IDirect3DSurface9* rgb)> run;
    bool reachesDriver;  // answers the loss; otherwise it keeps working
};

std::vector<Call> Calls()
{
    return {
        {"CreateOffscreenPlainSurface",
         [](IDirect3DDevice9* device, IDirect3DSurface9*, IDirect3DSurface9*) {
             CComPtr<IDirect3DSurface9> surface;
             return device->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surface, nullptr);
         },
         true},
        {"CreateRenderTarget",
         [](IDirect3DDevice9* device, IDirect3DSurface9*, IDirect3DSurface9*) {
             CComPtr<IDirect3DSurface9> surface;
             return device->CreateRenderTarget(
                 16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr);
         },
         true},
        {"StretchRect",
         [](IDirect3DDevice9* device, IDirect3DSurface9* nv12, IDirect3DSurface9* rgb) {
             return device->StretchRect(nv12, nullptr, rgb, nullptr, D3DTEXF_NONE);
         },
         true},
        {"ColorFill",
         [](IDirect3DDevice9* device, IDirect3DSurface9*, IDirect3DSurface9* rgb) {
             return device->ColorFill(rgb, nullptr, 0xFF0000FF);
         },
         true},
        {"BeginScene",
         [](IDirect3DDevice9* device, IDirect3DSurface9*, IDirect3DSurface9*) { return device->BeginScene(); }, true},
        {"Present",
         [](IDirect3DDevice9* device, IDirect3DSurface9*, IDirect3DSurface9*) {
             return device->Present(nullptr, nullptr, nullptr, nullptr);
         },
         true},
        {"LockRect",
         [](IDirect3DDevice9*, IDirect3DSurface9*, IDirect3DSurface9* rgb) {
             D3DLOCKED_RECT locked{};
             const HRESULT hr = rgb->LockRect(&locked, nullptr, 0);
             if (SUCCEEDED(hr))
                 rgb->UnlockRect();
             return hr;
         },
         true},
        {"GetDesc",
         [](IDirect3DDevice9*, IDirect3DSurface9*, IDirect3DSurface9* rgb) {
             D3DSURFACE_DESC desc{};
             return rgb->GetDesc(&desc);
         },
         false},
        {"TestCooperativeLevel",
         [](IDirect3DDevice9* device, IDirect3DSurface9*, IDirect3DSurface9*) {
             return device->TestCooperativeLevel();
         },
         false},
        {"DeviceManagerGetVideoService",
         [](IDirect3DDevice9* device, IDirect3DSurface9*, IDirect3DSurface9*) {
             UINT token = 0;
             CComPtr<IDirect3DDeviceManager9> manager;
             HRESULT hr = DXVA2CreateDirect3DDeviceManager9(&token, &manager);
             if (FAILED(hr))
                 return hr;
             // The manager takes the device and opens a handle whatever its state.
             if (FAILED(hr = manager->ResetDevice(device, token)))
                 return hr;
             HANDLE handle = nullptr;
             if (FAILED(hr = manager->OpenDeviceHandle(&handle)))
                 return hr;
             CComPtr<IDirectXVideoDecoderService> service;
             hr = manager->GetVideoService(
                 handle, __uuidof(IDirectXVideoDecoderService), reinterpret_cast<void**>(&service));
             manager->CloseDeviceHandle(handle);
             return hr;
         },
         true},
    };
}

class DeviceLoss : public D3D9Test {
protected:
    void TearDown() override
    {
        nv12.Release();
        rgb.Release();
        D3D9Test::TearDown();
    }

    void MakeSurfaces(IDirect3DDevice9* owner)
    {
        nv12 = Plain(owner, 16, 16, kNv12);
        rgb = Target(owner, 16, 16, D3DFMT_X8R8G8B8);
    }

    CComPtr<IDirect3DSurface9> nv12;
    CComPtr<IDirect3DSurface9> rgb;
};

TEST_F(DeviceLoss, RemovedOrHungDeviceAnswersTheReasonFromEveryCallThatReachesTheDriver)
{
    for (const HRESULT reason : {D3DERR_DEVICEREMOVED, D3DERR_DEVICEHUNG, D3DERR_DEVICELOST}) {
        SCOPED_TRACE(reason);
        CComPtr<IDirect3DDevice9> lost = MakeDevice(d3d);
        MakeSurfaces(lost);
        sim::LoseDevices(0, reason);
        // The extended runtime never reports the plain runtime's lost state.
        const HRESULT answered = reason == D3DERR_DEVICELOST ? D3DERR_DEVICEREMOVED : reason;
        for (const Call& call : Calls()) {
            SCOPED_TRACE(call.name);
            EXPECT_EQ(call.run(lost, nv12, rgb), call.reachesDriver ? answered : D3D_OK);
        }
        D3DPRESENT_PARAMETERS parameters = VideoParameters();
        EXPECT_EQ(lost->Reset(&parameters), answered);
        EXPECT_EQ(sim::d3d9::DeviceLossAnswer(lost), answered);

        // A device made after the loss works, on the same runtime object.
        CComPtr<IDirect3DDevice9> fresh = MakeDevice(d3d);
        nv12.Release();
        rgb.Release();
        MakeSurfaces(fresh);
        for (const Call& call : Calls()) {
            SCOPED_TRACE(std::string("new device: ") + call.name);
            EXPECT_EQ(call.run(fresh, nv12, rgb), D3D_OK);
        }
        EXPECT_EQ(fresh->EndScene(), D3D_OK);  // the scene the table's BeginScene opened
        nv12.Release();
        rgb.Release();
    }
}

TEST_F(DeviceLoss, OnlyTheAdapterThatWasResetLosesItsDevices)
{
    sim::Machine machine = sim::GetMachine();
    machine.adapters.push_back(machine.adapters.front());
    sim::SetMachine(machine);
    D3DPRESENT_PARAMETERS parameters = VideoParameters();
    CComPtr<IDirect3DDevice9> second;
    ASSERT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, Desktop(), kVideoFlags, &parameters, &second), D3D_OK);
    sim::LoseDevices(1, D3DERR_DEVICEREMOVED);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(second->BeginScene(), D3DERR_DEVICEREMOVED);
    // Reasons that no driver gives, and adapters that do not exist, change nothing.
    sim::LoseDevices(0, E_FAIL);
    sim::LoseDevices(1000, D3DERR_DEVICEREMOVED);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

// The plain runtime: rendering fails silently while lost, Present reports the loss and from then
// on every call fails; TestCooperativeLevel says when Reset may be tried, and a successful Reset
// makes the device work again.
TEST_F(DeviceLoss, PlainRuntimesLostStateIsSilentUntilPresentThenFailsUntilReset)
{
    CComPtr<IDirect3DDevice9> lost = MakeDevice(plain);
    MakeSurfaces(lost);
    // Known contents, to show that the lost state's copy changes nothing.
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(rgb->LockRect(&locked, nullptr, 0), D3D_OK);
    std::memset(locked.pBits, 0x11, static_cast<size_t>(locked.Pitch) * 16);
    rgb->UnlockRect();

    sim::LoseDevices(0, D3DERR_DEVICELOST);
    for (const Call& call : Calls()) {
        if (std::string(call.name) == "Present" || std::string(call.name) == "TestCooperativeLevel")
            continue;
        SCOPED_TRACE(std::string("emulated: ") + call.name);
        EXPECT_EQ(call.run(lost, nv12, rgb), D3D_OK);
    }
    EXPECT_EQ(lost->EndScene(), D3D_OK);
    ASSERT_EQ(rgb->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<const unsigned char*>(locked.pBits)[0], 0x11) << "rendering was not discarded";
    rgb->UnlockRect();

    EXPECT_EQ(lost->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    for (const Call& call : Calls()) {
        SCOPED_TRACE(std::string("reported: ") + call.name);
        if (std::string(call.name) == "TestCooperativeLevel")
            continue;
        EXPECT_EQ(call.run(lost, nv12, rgb), call.reachesDriver ? D3DERR_DEVICELOST : D3D_OK);
    }

    D3DPRESENT_PARAMETERS parameters = VideoParameters();
    EXPECT_EQ(lost->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(lost->Reset(&parameters), D3DERR_DEVICELOST) << "reset before the device can be reset";
    EXPECT_EQ(lost->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(lost->Reset(&parameters), D3DERR_INVALIDCALL) << "default-pool surfaces still live";
    nv12.Release();
    rgb.Release();
    parameters = VideoParameters();
    EXPECT_EQ(lost->Reset(&parameters), D3D_OK);
    EXPECT_EQ(lost->TestCooperativeLevel(), D3D_OK);
    MakeSurfaces(lost);
    for (const Call& call : Calls()) {
        SCOPED_TRACE(std::string("after Reset: ") + call.name);
        EXPECT_EQ(call.run(lost, nv12, rgb), D3D_OK);
    }
    EXPECT_EQ(lost->EndScene(), D3D_OK);
    nv12.Release();
    rgb.Release();
}

}  // namespace
