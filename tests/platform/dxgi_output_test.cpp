// SPDX-License-Identifier: BSD-2-Clause
// dxgi.dll's outputs: one per monitor, so one for each machine adapter (its desktop) and none for
// the software adapter listed after them; each output names the monitor and the desktop
// rectangle that Direct3D 9 and WindowFromPoint see for that adapter.
#include <sim/SimTest.h>

#include <atlbase.h>
#include <d3d9.h>
#include <dxgi.h>

#include <string>
#include <vector>

namespace {

using DxgiOutputTest = SimTest;

// Two desktops of different sizes and one adapter without an output go through the same loop. Each
// output is compared with what Direct3D 9 and the window lookup report for the same adapter index.
TEST_F(DxgiOutputTest, OneOutputPerAdapterDesktop)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters.push_back(sim::Adapter{});
    machine.adapters[0].desktopWidth = 2560;
    machine.adapters[0].desktopHeight = 1440;
    machine.adapters[1].desktopWidth = 1280;
    machine.adapters[1].desktopHeight = 1024;
    machine.dxgiAdapterCount = 3;  // the third is the software adapter
    sim::SetMachine(machine);

    CComPtr<IDXGIFactory> factory;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    CComPtr<IDirect3D9> d3d;
    // Direct3DCreate9 returns a pointer that already carries a reference, so Attach takes it over
    // without adding a second one.
    d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_NE(d3d, nullptr);

    struct Case {
        UINT adapter;
        bool hasOutput;
        RECT desktop;
        const char16_t* name;
    };
    // The desktops stand side by side with their tops at 0: adapter 1 starts at x = 2560, where
    // adapter 0 ends, and its right edge is 2560 + 1280 = 3840.
    const std::vector<Case> cases = {
        {0, true, {0, 0, 2560, 1440}, u"\\\\.\\DISPLAY1"},
        {1, true, {2560, 0, 3840, 1024}, u"\\\\.\\DISPLAY2"},
        {2, false, {}, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("adapter " + std::to_string(c.adapter));
        CComPtr<IDXGIAdapter> adapter;
        ASSERT_EQ(factory->EnumAdapters(c.adapter, &adapter), S_OK);
        // A non-null start value, so that the null check proves the failed call cleared the
        // pointer.
        IDXGIOutput* beyond = reinterpret_cast<IDXGIOutput*>(1);
        // The index just past the last output: 1 for an adapter that has one, 0 for the software
        // adapter.
        EXPECT_EQ(adapter->EnumOutputs(c.hasOutput ? 1 : 0, &beyond), DXGI_ERROR_NOT_FOUND);
        EXPECT_EQ(beyond, nullptr);
        // Holds for the software adapter too, which has no output 0, so the null pointer is
        // reported ahead of the missing output.
        EXPECT_EQ(adapter->EnumOutputs(0, nullptr), DXGI_ERROR_INVALID_CALL);
        if (!c.hasOutput)
            continue;

        CComPtr<IDXGIOutput> output;
        ASSERT_EQ(adapter->EnumOutputs(0, &output), S_OK);
        // One is live because the smart pointers of the previous pass released theirs at the end
        // of the loop body.
        EXPECT_EQ(sim::Live(sim::Object::DxgiOutput), 1);
        DXGI_OUTPUT_DESC desc{};
        ASSERT_EQ(output->GetDesc(&desc), S_OK);
        EXPECT_EQ(std::u16string(desc.DeviceName), c.name);
        EXPECT_EQ(desc.DesktopCoordinates.left, c.desktop.left);
        EXPECT_EQ(desc.DesktopCoordinates.top, c.desktop.top);
        EXPECT_EQ(desc.DesktopCoordinates.right, c.desktop.right);
        EXPECT_EQ(desc.DesktopCoordinates.bottom, c.desktop.bottom);
        EXPECT_TRUE(desc.AttachedToDesktop);
        EXPECT_EQ(desc.Rotation, DXGI_MODE_ROTATION_IDENTITY);
        EXPECT_EQ(desc.Monitor, d3d->GetAdapterMonitor(c.adapter));
        // One pixel in from the corner; for adapter 1 that is (2561, 1), which lies outside
        // adapter 0's desktop.
        POINT inside{c.desktop.left + 1, c.desktop.top + 1};
        EXPECT_NE(WindowFromPoint(inside), nullptr);

        // The output belongs to its adapter.
        CComPtr<IDXGIAdapter> parent;
        ASSERT_EQ(output->GetParent(IID_IDXGIAdapter, reinterpret_cast<void**>(&parent)), S_OK);
        EXPECT_EQ(parent, adapter);

        // The desktop's mode, in the formats a desktop scans out.
        UINT count = 0;
        // With a null array the call only reports the number of modes; the next call passes that
        // number back as the array's capacity.
        ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, nullptr), S_OK);
        ASSERT_EQ(count, 1u);
        DXGI_MODE_DESC mode{};
        ASSERT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, &mode), S_OK);
        EXPECT_EQ(mode.Width, static_cast<UINT>(c.desktop.right - c.desktop.left));
        EXPECT_EQ(mode.Height, static_cast<UINT>(c.desktop.bottom - c.desktop.top));
        EXPECT_EQ(mode.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
        // A capacity of 0 with a real array cannot take the one mode, which must be an error and
        // not an empty success.
        count = 0;
        EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &count, &mode), DXGI_ERROR_MORE_DATA);
        EXPECT_EQ(output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, nullptr, nullptr), DXGI_ERROR_INVALID_CALL);
    }
    EXPECT_EQ(sim::Live(sim::Object::DxgiOutput), 0);
}

}  // namespace
