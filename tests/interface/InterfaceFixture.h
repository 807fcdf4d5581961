// SPDX-License-Identifier: BSD-2-Clause
// Fixture of the interface suite: the device of adapter 0, opened through the library, and
// frames made on the surfaces that every platform here makes (offscreen plain surfaces and
// video-processor render targets), so that the same tests run on the stand-in and on Wine.
#pragma once

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>

#include <dxva2api.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

constexpr D3DFORMAT nv12Format = Tarsil::Proc::nv12D3DFormat;

class InterfaceTest : public testing::Test {
protected:
    void SetUp() override { device = Tarsil::Proc::OpenDeviceD3D9(0); }
    void TearDown() override { device.reset(); }

    // A video-processor render target made through the device's own DXVA2 device manager.
    CComPtr<IDirect3DSurface9> ProcessorSurface(unsigned int width, unsigned int height, D3DFORMAT format)
    {
        auto* manager = static_cast<IDirect3DDeviceManager9*>(device->Handle());
        HANDLE handle = nullptr;
        CComPtr<IDirectXVideoProcessorService> service;
        CComPtr<IDirect3DSurface9> surface;
        EXPECT_EQ(manager->OpenDeviceHandle(&handle), S_OK);
        EXPECT_EQ(
            manager->GetVideoService(
                handle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&service)),
            S_OK);
        if (service) {
            EXPECT_EQ(
                service->CreateSurface(
                    width, height, 0, format, D3DPOOL_DEFAULT, 0, DXVA2_VideoProcessorRenderTarget, &surface.p,
                    nullptr),
                S_OK);
        }
        manager->CloseDeviceHandle(handle);
        return surface;
    }

    // A frame on a new surface: a processor-service render target for NV12, an offscreen
    // plain surface of the library's otherwise.
    boost::intrusive_ptr<Tarsil::Proc::DataVideoD3D9> MakeFrame(
        Tarsil::PixFmt format, unsigned int width, unsigned int height)
    {
        const D3DFORMAT d3dFormat = Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(format);
        CComPtr<IDirect3DSurface9> surface = format == Tarsil::PixFmt::NV12
                                                 ? ProcessorSurface(width, height, d3dFormat)
                                                 : device->CreateRenderTargetSurface(width, height, d3dFormat);
        const Tarsil::Conf::FrameInfo info{width, height, 1, 1};
        return device->CreateDataVideoD3D9(format, info, std::move(surface));
    }

    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
};

// The call stack part of a logic_error's text: everything after the first line feed.
inline std::string CallStackOf(const std::exception& error)
{
    const std::string what = error.what();
    const auto feed = what.find('\n');
    return feed == std::string::npos ? std::string() : what.substr(feed + 1);
}
