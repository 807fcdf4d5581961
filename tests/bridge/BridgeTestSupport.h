// Helpers of the bridge tests: a fixture holding a device with its bridge and the shaders of the
// OpenGL thread, work run on the OpenGL thread, NV12 pictures with their BT.601 reference colours,
// and pixel access to 32-bit surfaces.
#pragma once

#include "DeviceTestSupport.h"
#include "OnGL.h"

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <SimTest.h>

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
#include <thread>
#include <vector>

namespace bridgetest {

using Tarsil::PixFmt;
using Tarsil::Ogl::Frame;
using Tarsil::Ogl::OglManager;
using Tarsil::Ogl::ShaderStorage;
using Tarsil::Proc::ConnectD3D92OpenGL;
using Tarsil::Proc::DeviceD3D9;
using DevicePtr = boost::intrusive_ptr<DeviceD3D9>;
using FramePtr = boost::intrusive_ptr<Frame>;

const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

struct Rgb {
    int r, g, b;
};

inline int Clamp255(double value)
{
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

// BT.601 limited range, as Direct3D drivers convert NV12.
inline Rgb Bt601(int y, int u, int v)
{
    const double c = 1.164 * (y - 16);
    return {
        Clamp255(c + 1.596 * (v - 128)), Clamp255(c - 0.813 * (v - 128) - 0.391 * (u - 128)),
        Clamp255(c + 2.018 * (u - 128))};
}

// An NV12 picture in tight planes: width x height luma, then interleaved U, V per 2x2 block.
struct Nv12Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> y;
    std::vector<uint8_t> uv;

    int Y(unsigned x, unsigned row) const { return y[row * width + x]; }
    int U(unsigned x, unsigned row) const { return uv[(row / 2) * width + (x / 2) * 2]; }
    int V(unsigned x, unsigned row) const { return uv[(row / 2) * width + (x / 2) * 2 + 1]; }
    Rgb Reference(unsigned x, unsigned row) const { return Bt601(Y(x, row), U(x, row), V(x, row)); }
};

// Colour bars across the top half; below, a luma gradient that differs in every row and column
// over changing chroma, so that a flipped, shifted or mirrored picture cannot match.
inline Nv12Picture BarsAndGradient(unsigned width, unsigned height)
{
    // White, yellow, cyan, green, magenta, red, blue, black (Y, U, V).
    static const int bars[8][3] = {{235, 128, 128}, {210, 16, 146}, {170, 166, 16}, {145, 54, 34},
                                   {106, 202, 222}, {81, 90, 240},  {41, 240, 110}, {16, 128, 128}};
    Nv12Picture picture;
    picture.width = width;
    picture.height = height;
    picture.y.resize(width * height);
    picture.uv.resize(width * height / 2);
    for (unsigned row = 0; row < height; ++row) {
        for (unsigned x = 0; x < width; ++x) {
            const bool top = row < height / 2;
            const int* bar = bars[x * 8 / width];
            picture.y[row * width + x] = static_cast<uint8_t>(top ? bar[0] : 16 + (x * 3 + row * 7) % 220);
            if (row % 2 == 0 && x % 2 == 0) {
                uint8_t* uv = &picture.uv[(row / 2) * width + x];
                uv[0] = static_cast<uint8_t>(top ? bar[1] : 64 + (x * 5) % 128);
                uv[1] = static_cast<uint8_t>(top ? bar[2] : 64 + (row * 3) % 128);
            }
        }
    }
    return picture;
}

// Writes `picture` into an NV12 surface of its size.
inline void Write(IDirect3DSurface9* surface, const Nv12Picture& picture)
{
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), S_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    auto* bits = static_cast<uint8_t*>(locked.pBits);
    for (unsigned row = 0; row < picture.height; ++row)
        std::memcpy(bits + row * locked.Pitch, &picture.y[row * picture.width], picture.width);
    uint8_t* uvPlane = bits + static_cast<size_t>(locked.Pitch) * desc.Height;
    for (unsigned row = 0; row < picture.height / 2; ++row)
        std::memcpy(uvPlane + row * locked.Pitch, &picture.uv[row * picture.width], picture.width);
    surface->UnlockRect();
}

// The B, G, R, A bytes of a 32-bit surface, as one value 0xAARRGGBB per pixel, row by row.
inline std::vector<uint32_t> Read32(IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(surface->GetDesc(&desc), S_OK);
    std::vector<uint32_t> pixels(desc.Width * desc.Height);
    D3DLOCKED_RECT locked{};
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK) << "the surface is locked";
    if (!locked.pBits)
        return pixels;
    for (unsigned row = 0; row < desc.Height; ++row)
        std::memcpy(
            &pixels[row * desc.Width], static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch, desc.Width * 4);
    surface->UnlockRect();
    return pixels;
}

// Fills a 32-bit surface with one value.
inline void Fill32(IDirect3DSurface9* surface, uint32_t value)
{
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(surface->GetDesc(&desc), S_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), S_OK);
    for (unsigned row = 0; row < desc.Height; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch);
        std::fill(line, line + desc.Width, value);
    }
    surface->UnlockRect();
}

// A device with its bridge, the OpenGL thread's shader storage and the test's OpenGL frames, all
// released at the end (the OpenGL objects on the OpenGL thread). A test that needs another
// machine sets it before OpenBridge.
class BridgeTest : public SimTest {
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
        SimTest::TearDown();
    }

    // Opens the device of `adapter` and its bridge; a failure to make the bridge fails the test.
    void OpenBridge(unsigned adapter = 0)
    {
        device = Tarsil::Proc::OpenDeviceD3D9(adapter);
        bridge = device->GetConnection();
        ASSERT_NE(bridge, nullptr) << "no bridge on the default machine";
        OnGL([this] { shaders = std::make_unique<ShaderStorage>(); });
        sim::ClearTrace();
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

}  // namespace bridgetest
