// SPDX-License-Identifier: BSD-2-Clause
// A machine set from code may give a pitch alignment no machine file can: a surface whose pitch
// does not fit D3DLOCKED_RECT's INT, or whose size does not fit 32 bits, is refused as memory that
// cannot be had, never made with a truncated pitch.
#include "D3D9Test.h"

#include <limits>

namespace {

struct LayoutCase {
    uint32_t alignment;
    UINT width, height;
    D3DFORMAT format;
    HRESULT defaultPool, systemPool;  // what CreateOffscreenPlainSurface answers in each pool
    INT pitch;                        // the locked pitch when made
};

TEST_F(D3D9Test, SurfacesWhosePitchOrSizeDoesNotFitAreRefused)
{
    const std::vector<LayoutCase> cases = {
        {4096, 1920, 1080, kNv12, D3D_OK, D3D_OK, 4096},
        {4096, 4096, 2, D3DFMT_X8R8G8B8, D3D_OK, D3D_OK, 16384},
        {1u << 31, 16, 1, D3DFMT_X8R8G8B8, D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY, 0},   // 2 GiB, pitch beyond INT
        {1u << 30, 64, 64, D3DFMT_X8R8G8B8, D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY, 0},  // 64 GiB
        {1u << 31, 1920, 1080, kNv12, D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY, 0},        // INT pitch < 0
        {0xFFFFFFFFu, 16, 16, D3DFMT_X8R8G8B8, D3DERR_OUTOFVIDEOMEMORY, E_OUTOFMEMORY, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(
            "alignment " + std::to_string(c.alignment) + ", " + std::to_string(c.width) + "x" +
            std::to_string(c.height));
        sim::Machine machine = sim::BuiltinMachine();
        machine.adapters[0].pitchAlignment = c.alignment;
        sim::SetMachine(machine);
        for (const auto& [pool, expected] :
             {std::pair{D3DPOOL_DEFAULT, c.defaultPool}, std::pair{D3DPOOL_SYSTEMMEM, c.systemPool}}) {
            CComPtr<IDirect3DSurface9> surface;
            EXPECT_EQ(
                device->CreateOffscreenPlainSurface(c.width, c.height, c.format, pool, &surface, nullptr), expected);
            EXPECT_EQ(surface == nullptr, FAILED(expected));
            if (!surface)
                continue;
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            EXPECT_EQ(locked.Pitch, c.pitch);
            surface->UnlockRect();
        }
    }
}

}  // namespace
