// SPDX-License-Identifier: BSD-2-Clause
// The surface formats that the software GPU stores, and how their memory is laid out.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstddef>

namespace sim::d3d9 {

enum class FormatKind {
    Rgb32,  // one plane, four bytes per pixel
    Nv12,   // a luma plane, then interleaved UV rows at half height
    Yuy2,   // one plane, Y0 U Y1 V per pixel pair
    Other,  // a format the runtime knows but the GPU does not: scratch-pool surfaces only
};

struct FormatInfo {
    D3DFORMAT format;
    FormatKind kind;
    unsigned bytesPerPixel;  // of the first plane
    bool abgr;               // Rgb32 only: bytes R, G, B, A in memory (otherwise B, G, R, A)
    bool hasAlpha;           // Rgb32 only: the fourth byte is alpha (otherwise unused)
    bool planar420 = false;  // Other only: chroma rows at half height follow the first plane
};

// The description of a format that surfaces can have, or null.
const FormatInfo* FindFormat(D3DFORMAT format);

inline bool IsYuv(const FormatInfo& info)
{
    return info.kind == FormatKind::Nv12 || info.kind == FormatKind::Yuy2;
}

// Largest width or height of a surface.
constexpr UINT kMaxSurfaceSize = 16384;

struct Layout {
    INT pitch;
    size_t size;
    // Whether the pitch fits D3DLOCKED_RECT's INT and the size 32 bits; a machine's alignment can
    // make a layout that does not, and such a surface is refused, never truncated.
    bool fits;
};
// Pitch (the row's bytes rounded up to `alignment`, a power of two or any positive number) and
// the bytes needed for a surface of that size.
Layout ComputeLayout(const FormatInfo& info, UINT width, UINT height, UINT alignment);

}  // namespace sim::d3d9
