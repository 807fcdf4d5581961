// SPDX-License-Identifier: BSD-2-Clause
#include "BridgeRoundTrips.h"
#include "KeepOnPurpose.h"
#include <ogl/OnGL.h>

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>

#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/ShaderStorage.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace soak {

namespace {

using Tarsil::PixFmt;
using Tarsil::Ogl::Frame;

const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

using testsupport::ogl::OnGL;

// Fills an NV12 surface with mid grey (Y 126, U and V 128), which converts to RGB 128.
void FillGrey(IDirect3DSurface9* surface, unsigned height)
{
    D3DLOCKED_RECT locked{};
    // A failed lock throws before any write, and BridgeRoundTrips catches it, prints the text and
    // returns false.
    if (FAILED(surface->LockRect(&locked, nullptr, 0)))
        throw std::runtime_error("the NV12 surface cannot be locked");
    // Sizes go by Pitch, not width, because rows may be padded. The luma plane takes height rows
    // and the interleaved chroma plane follows directly with half as many: at 1080 rows, chroma
    // starts at Pitch * 1080 and fills 540 rows.
    std::memset(locked.pBits, 126, static_cast<size_t>(locked.Pitch) * height);
    std::memset(
        static_cast<unsigned char*>(locked.pBits) + static_cast<size_t>(locked.Pitch) * height, 128,
        static_cast<size_t>(locked.Pitch) * (height / 2));
    surface->UnlockRect();
}

uint32_t FirstPixel(IDirect3DSurface9* surface)
{
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        throw std::runtime_error("the 32-bit surface cannot be locked");
    uint32_t pixel = 0;
    // Copies the top-left pixel out while the lock still holds, since pBits is not valid after
    // UnlockRect.
    std::memcpy(&pixel, locked.pBits, sizeof(pixel));
    surface->UnlockRect();
    return pixel;
}

}  // namespace

bool BridgeRoundTrips(unsigned count, const Leaks& leaks, const std::function<void(unsigned)>& afterEach)
{
    struct Size {
        unsigned width, height;
    };
    const Size sizes[] = {{1920, 1080}, {1280, 720}, {720, 576}};
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    // A plain pointer that lives with the device, so it must not be used once device is reset
    // below.
    Tarsil::Proc::ConnectD3D92OpenGL* bridge = device->GetConnection();
    if (!bridge) {
        std::printf("soak: no bridge on the default machine\n");
        return false;
    }
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
    // The shaders are made and destroyed in OnGL tasks, as they belong to the OpenGL thread.
    OnGL([&] { shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>(); });
    bool ok = true;
    try {
        for (unsigned i = 0; i < count && ok; ++i) {
            const Size& size = sizes[i % 3];
            {
                // Both surfaces are scoped to this inner block, so they are released before
                // afterEach runs.
                CComPtr<IDirect3DSurface9> source = device->CreateRenderTargetSurface(size.width, size.height, nv12);
                CComPtr<IDirect3DSurface9> target =
                    device->CreateRenderTargetSurface(size.width, size.height, D3DFMT_X8R8G8B8);
                FillGrey(source, size.height);
                boost::intrusive_ptr<Frame> rgb;
                OnGL([&] {
                    rgb = Frame::Create();
                    rgb->Allocate(bridge->PixFmtD3D92Ogl(PixFmt::NV12), size.width, size.height);
                    bridge->MoveData2OGL(source, rgb, *shaders);
                    bridge->MoveData2D3D(target, rgb, *shaders);
                    // rgb is declared outside the task, so without this reset the frame would be
                    // released on the calling thread.
                    rgb.reset();
                    if (Due(leaks.bytesEvery, i))
                        KeepOnPurpose(size_t{size.width} * size.height * 3 / 2);
                    if (Due(leaks.texturesEvery, i))
                        KeepTextureOnPurpose();
                });
                const uint32_t pixel = FirstPixel(target);
                // In X8R8G8B8 red sits in bits 16 to 23: 0xFF808080 gives 0x80, or 128. The check
                // allows 3 either way for rounding in the conversions.
                const int red = static_cast<int>((pixel >> 16) & 0xFF);
                if (red < 125 || red > 131) {
                    std::printf("soak: round trip %u reads back 0x%08X, not grey\n", i, pixel);
                    ok = false;
                }
            }
            // Also called after a wrong colour, before ok ends the loop, but not after an
            // exception.
            afterEach(i);
        }
    } catch (const std::exception& error) {
        std::printf("soak: round trip failed: %s\n", error.what());
        ok = false;
    }
    // Reached after failures too; the shaders go while the device and its bridge still exist.
    OnGL([&] { shaders.reset(); });
    device.reset();
    // The device's last release queued its bridge's close.
    testsupport::ogl::AwaitQueuedOpenGLTasks();
    return ok;
}

}  // namespace soak
