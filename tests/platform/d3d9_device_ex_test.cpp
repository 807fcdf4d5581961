// SPDX-License-Identifier: BSD-2-Clause
// IDirect3DDevice9Ex: a device made by the extended runtime is one (the same object), a device of
// the plain runtime is not; its CheckDeviceState reports the device's loss.
#include "D3D9Test.h"

namespace {

TEST_F(D3D9Test, ExtendedRuntimesDeviceIsAnIDirect3DDevice9Ex)
{
    CComPtr<IDirect3DDevice9Ex> ex;
    ASSERT_EQ(device->QueryInterface(IID_IDirect3DDevice9Ex, reinterpret_cast<void**>(&ex)), S_OK);
    ASSERT_NE(ex, nullptr);
    CComPtr<IUnknown> fromEx, fromDevice;
    ex->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromEx));
    device->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromDevice));
    EXPECT_EQ(fromEx, fromDevice);
    CComPtr<IDirect3DDevice9> back;
    ASSERT_EQ(ex->QueryInterface(IID_IDirect3DDevice9, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, device);
    EXPECT_EQ(ex->CheckDeviceState(Desktop()), S_OK);
    // Unsupported calls are refused, and traced under the interface's name.
    sim::ClearTrace();
    UINT latency = 0;
    EXPECT_EQ(ex->GetMaximumFrameLatency(&latency), D3DERR_INVALIDCALL);
    ASSERT_FALSE(sim::Trace().empty());
    EXPECT_EQ(sim::Trace().back().operation, "IDirect3DDevice9Ex::GetMaximumFrameLatency");

    sim::LoseDevices(0, D3DERR_DEVICEHUNG);
    EXPECT_EQ(ex->CheckDeviceState(Desktop()), D3DERR_DEVICEHUNG);

    plainDevice = MakeDevice(plain);
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(plainDevice->QueryInterface(IID_IDirect3DDevice9Ex, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

}  // namespace
