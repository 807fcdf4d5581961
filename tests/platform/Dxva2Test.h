// SPDX-License-Identifier: BSD-2-Clause
// Fixture of the dxva2.dll tests: a Direct3D 9 device created as a video application creates it,
// and a fresh device manager with its reset token. Everything is released before the leak check.
#pragma once

#include <sim/SimTest.h>

#include <atlbase.h>
#include <d3d9.h>
#include <dxva2api.h>

class Dxva2Test : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), S_OK);
        device.Attach(MakeDevice().Detach());
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(DXVA2CreateDirect3DDeviceManager9(&token, &manager), S_OK);
        ASSERT_NE(manager, nullptr);
    }

    void TearDown() override
    {
        manager.Release();
        device.Release();
        d3d.Release();
        testsupport::sim::SimTest::TearDown();
    }

    CComPtr<IDirect3DDevice9> MakeDevice()
    {
        D3DPRESENT_PARAMETERS parameters{};
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.BackBufferCount = 1;
        parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        parameters.hDeviceWindow = WindowFromPoint(POINT{0, 0});
        parameters.Windowed = TRUE;
        parameters.Flags = D3DPRESENTFLAG_VIDEO;
        parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        CComPtr<IDirect3DDevice9> created;
        EXPECT_EQ(
            d3d->CreateDevice(
                D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE |
                    D3DCREATE_HARDWARE_VERTEXPROCESSING,
                &parameters, &created),
            S_OK);
        return created;
    }

    // ResetDevice with the fixture's device and an open handle to it.
    HANDLE ResetAndOpen()
    {
        EXPECT_EQ(manager->ResetDevice(device, token), S_OK);
        HANDLE handle = nullptr;
        EXPECT_EQ(manager->OpenDeviceHandle(&handle), S_OK);
        EXPECT_NE(handle, nullptr);
        return handle;
    }

    static ULONG RefCount(IUnknown* object)
    {
        object->AddRef();
        return object->Release();
    }

    CComPtr<IDirect3D9Ex> d3d;
    CComPtr<IDirect3DDevice9> device;
    CComPtr<IDirect3DDeviceManager9> manager;
    UINT token = 0;
};
