// SPDX-License-Identifier: BSD-2-Clause
// Pixel access to 32-bit surfaces through a lock of their own.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport::pictures {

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

}  // namespace testsupport::pictures
