// SPDX-License-Identifier: BSD-2-Clause
// Helpers of the bridge tests: a fixture holding a device with its bridge and the shaders of the
// OpenGL thread, work run on the OpenGL thread, and the NV12 pictures and 32-bit pixel access of
// pictures/ under the names the bridge tests use.
#pragma once

#include <ogl/OnGL.h>
#include <pictures/Nv12Picture.h>
#include <pictures/Surface32.h>
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <sim/SimTest.h>

#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport::ogl {

using Tarsil::PixFmt;
using Tarsil::Ogl::Frame;
using Tarsil::Ogl::OglManager;
using Tarsil::Ogl::ShaderStorage;
using Tarsil::Proc::ConnectD3D92OpenGL;
using Tarsil::Proc::DeviceD3D9;
using DevicePtr = boost::intrusive_ptr<DeviceD3D9>;
using FramePtr = boost::intrusive_ptr<Frame>;

const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

using testsupport::pictures::BarsAndGradient;
using testsupport::pictures::Bt601;
using testsupport::pictures::Clamp255;
using testsupport::pictures::Fill32;
using testsupport::pictures::Nv12Picture;
using testsupport::pictures::Read32;
using testsupport::pictures::Rgb;
using testsupport::pictures::Write;

// A device with its bridge, the OpenGL thread's shader storage and the test's OpenGL frames, all
// released at the end (the OpenGL objects on the OpenGL thread) before the bridge's close is
// awaited. A test that needs another machine sets it before OpenBridge.
class BridgeTest : public testsupport::sim::SimTest {
protected:
    void SetUp() override { SimTest::SetUp(); }
    void TearDown() override
    {
        if (shaders || !frames.empty())
            OnGL([this] {
                frames.clear();
                shaders.reset();
            });
        device.reset();
        // The device's last release queued its bridge's close.
        AwaitQueuedOpenGLTasks();
        SimTest::TearDown();
    }

    // Opens the device of `adapter` and its bridge; a failure to make the bridge fails the test.
    void OpenBridge(unsigned adapter = 0)
    {
        device = Tarsil::Proc::OpenDeviceD3D9(adapter);
        bridge = device->GetConnection();
        // A fatal failure here would end only this helper: the test ends with the exception, so
        // that it never goes on with a missing bridge (on a machine whose bridge does not open).
        if (bridge == nullptr) {
            ADD_FAILURE() << "no bridge on the default machine";
            throw std::runtime_error("no bridge on this machine");
        }
        OnGL([this] { shaders = std::make_unique<ShaderStorage>(); });
        ::sim::ClearTrace();
    }

    CComPtr<IDirect3DSurface9> Surface(unsigned width, unsigned height, D3DFORMAT format)
    {
        return device->CreateRenderTargetSurface(width, height, format);
    }

    CComPtr<IDirect3DSurface9> Nv12Surface(const Nv12Picture& picture)
    {
        CComPtr<IDirect3DSurface9> surface = Surface(picture.width, picture.height, nv12);
        Write(surface, picture);
        return surface;
    }

    // A new OpenGL frame of that format and size, made on the OpenGL thread; the fixture keeps a
    // reference until the end of the test and then releases it there.
    FramePtr MakeFrame(PixFmt format, unsigned width, unsigned height)
    {
        FramePtr frame;
        OnGL([&] {
            frame = Frame::Create();
            frame->Allocate(format, width, height);
        });
        frames.push_back(frame);
        return frame;
    }

    // A frame with a picture of tight BGRA rows.
    FramePtr MakeBgraFrame(unsigned width, unsigned height, const std::vector<uint32_t>& pixels)
    {
        FramePtr frame = MakeFrame(PixFmt::BGRA, width, height);
        OnGL([&] { frame->Upload(pixels.data(), width * 4); });
        return frame;
    }

    // The tight rows of a frame's picture, `bytesPerPixel` each.
    static std::vector<uint8_t> ReadBack(const FramePtr& frame, unsigned bytesPerPixel)
    {
        std::vector<uint8_t> pixels(frame->GetWidth() * frame->GetHeight() * bytesPerPixel);
        OnGL([&] { frame->ReadBack(pixels.data(), frame->GetWidth() * bytesPerPixel); });
        return pixels;
    }

    void ToOGL(const CComPtr<IDirect3DSurface9>& source, const FramePtr& target)
    {
        OnGL([&] { bridge->MoveData2OGL(source, target, *shaders); });
    }

    void ToD3D(const CComPtr<IDirect3DSurface9>& target, const FramePtr& source)
    {
        OnGL([&] { bridge->MoveData2D3D(target, source, *shaders); });
    }

    DevicePtr device;
    ConnectD3D92OpenGL* bridge = nullptr;
    std::unique_ptr<ShaderStorage> shaders;
    std::vector<FramePtr> frames;
};

}  // namespace testsupport::ogl
