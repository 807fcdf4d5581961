// SPDX-License-Identifier: BSD-2-Clause
// NV12 test pictures and their reference colours (BT.601 limited range, as Direct3D drivers convert
// NV12), and writing one into an NV12 surface.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace testsupport::pictures {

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

}  // namespace testsupport::pictures
