// SPDX-License-Identifier: BSD-2-Clause
// Devices and adapters through the library, compared with what the platform's runtime reports.
#include "InterfaceFixture.h"
#include <platform/PlatformUnderTest.h>

#include <D3D9Core/DeviceHolderD3D9.h>

#include <gmock/gmock.h>

#include <sstream>

using Tarsil::PixFmt;
using testing::HasSubstr;

namespace {

std::string DriverVersionText(const LARGE_INTEGER& version)
{
    std::ostringstream text;
    text << HIWORD(version.HighPart) << '.' << LOWORD(version.HighPart) << '.' << HIWORD(version.LowPart) << '.'
         << LOWORD(version.LowPart);
    return text.str();
}

}  // namespace

TEST_F(InterfaceTest, DeviceOpensWithTheExtendedRuntimeAndVideoFormats)
{
    EXPECT_TRUE(device->IsWddm());
    EXPECT_THAT(device->GetSupportedPixFmts(), testing::IsSupersetOf({PixFmt::NV12, PixFmt::BGRA}));
    EXPECT_EQ(device->GetSupportedPixFmts().front(), PixFmt::NV12);
    EXPECT_EQ(Tarsil::Proc::OpenDeviceD3D9(0), device) << "one device per adapter";

    // The list promises a conversion into the render-target format: every listed format must
    // StretchRect into it on this device. (Wine's CheckDeviceFormatConversion answers yes to
    // every pair, so there only the device itself can refute the list.)
    auto* d3dDevice = static_cast<IDirect3DDevice9*>(device->DeviceHandle());
    CComPtr<IDirect3DSurface9> target;
    ASSERT_EQ(
        d3dDevice->CreateRenderTarget(64, 64, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE, &target, nullptr), S_OK);
    for (const PixFmt format : device->GetSupportedPixFmts()) {
        SCOPED_TRACE(static_cast<int>(format));
        CComPtr<IDirect3DSurface9> source;
        ASSERT_EQ(
            d3dDevice->CreateOffscreenPlainSurface(
                64, 64, Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(format), D3DPOOL_DEFAULT, &source, nullptr),
            S_OK);
        EXPECT_EQ(d3dDevice->StretchRect(source, nullptr, target, nullptr, D3DTEXF_NONE), S_OK);
    }
}

TEST(Adapters, CountAndDescriptionsMatchTheRuntime)
{
    CComPtr<IDirect3D9> d3d;
    d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_NE(d3d, nullptr);
    const UINT count = d3d->GetAdapterCount();
    EXPECT_EQ(Tarsil::Proc::GetD3D9AdaptersCount(), count);

    const auto descriptions = Tarsil::Proc::GetD3D9AdapterDescriptions();
    ASSERT_EQ(descriptions.size(), count);
    for (const auto& description : descriptions) {
        D3DADAPTER_IDENTIFIER9 identifier{};
        ASSERT_EQ(d3d->GetAdapterIdentifier(description.adapter, 0, &identifier), D3D_OK);
        EXPECT_EQ(description.description, identifier.Description);
        EXPECT_EQ(description.vendorId, identifier.VendorId);
        EXPECT_EQ(description.deviceId, identifier.DeviceId);
        EXPECT_EQ(description.driverVersion, DriverVersionText(identifier.DriverVersion));
    }
}

// On Wine the decoder service cannot make surfaces: the library's failure path runs for real.
TEST_F(InterfaceTest, DecoderSurfacesOrTheDecoderServicesFailure)
{
    if (!testsupport::platform::OnWine()) {
        EXPECT_EQ(device->CreateSurfaces(64, 48, true, nv12Format, 2).size(), 2u);
        return;
    }
    try {
        device->CreateSurfaces(64, 48, true, nv12Format, 2);
        FAIL() << "the decoder service made surfaces";
    } catch (const std::logic_error& error) {
        EXPECT_THAT(
            error.what(), HasSubstr("IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 64, "
                                    "height = 48, count = 2, format = 842094158, target = 1, hr = -2147467263"));
        EXPECT_THAT(CallStackOf(error), HasSubstr("DecoderSurfacesOrTheDecoderServicesFailure"));
    }
}
