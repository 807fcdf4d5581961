// SPDX-License-Identifier: BSD-2-Clause
#include "Formats.h"

#include <cstdint>
#include <limits>

namespace sim::d3d9 {

namespace {
// Looks up what is known about a surface format in a fixed table and works out the memory a
// surface of it needs. FindFormat's result feeds ComputeLayout, and neither keeps any state.
constexpr D3DFORMAT kNv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

// Bytes per pixel count the first plane only, hence 1 for NV12. FindFormat takes the first match,
// so list a format once.
constexpr FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, FormatKind::Rgb32, 4, false, true},
    {D3DFMT_X8R8G8B8, FormatKind::Rgb32, 4, false, false},
    {D3DFMT_A8B8G8R8, FormatKind::Rgb32, 4, true, true},
    {D3DFMT_X8B8G8R8, FormatKind::Rgb32, 4, true, false},
    {kNv12, FormatKind::Nv12, 1, false, false},
    {D3DFMT_YUY2, FormatKind::Yuy2, 2, false, false},
    // Known to the runtime, not to the GPU.
    {D3DFMT_R8G8B8, FormatKind::Other, 3, false, false},
    {D3DFMT_R5G6B5, FormatKind::Other, 2, false, false},
    {D3DFMT_X1R5G5B5, FormatKind::Other, 2, false, false},
    {D3DFMT_A1R5G5B5, FormatKind::Other, 2, false, false},
    {D3DFMT_A2B10G10R10, FormatKind::Other, 4, false, false},
    {D3DFMT_A2R10G10B10, FormatKind::Other, 4, false, false},
    {D3DFMT_L8, FormatKind::Other, 1, false, false},
    {static_cast<D3DFORMAT>(MAKEFOURCC('U', 'Y', 'V', 'Y')), FormatKind::Other, 2, false, false},
    {static_cast<D3DFORMAT>(MAKEFOURCC('A', 'Y', 'U', 'V')), FormatKind::Other, 4, false, false},
    {static_cast<D3DFORMAT>(MAKEFOURCC('Y', 'V', '1', '2')), FormatKind::Other, 1, false, false, true},
    {static_cast<D3DFORMAT>(MAKEFOURCC('P', '0', '1', '0')), FormatKind::Other, 2, false, false, true},
};
}  // namespace

// The pointer refers to the static table: it stays valid and must not be freed.
const FormatInfo* FindFormat(D3DFORMAT format)
{
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) {
            return &info;
        }
    }
    return nullptr;
}

Layout ComputeLayout(const FormatInfo& info, UINT width, UINT height, UINT alignment)
{
    // Zero would divide by zero below.
    if (alignment == 0) {
        alignment = 1;
    }
    // Packed 4:2:2 and planar 4:2:0 rows hold whole pixel pairs.
    const size_t pixels = info.kind == FormatKind::Rgb32 || info.kind == FormatKind::Other
                              ? (info.planar420 ? (size_t{width} + 1) / 2 * 2 : width)
                              : (size_t{width} + 1) / 2 * 2;
    // A YUY2 row 5 pixels wide is widened to 6 and takes 12 bytes.
    const size_t rowBytes = pixels * info.bytesPerPixel;
    // Division instead of a bit mask, so any positive alignment works: 20 bytes become 64 at 64,
    // and 24 at 24.
    const size_t pitch = (rowBytes + alignment - 1) / alignment * alignment;
    size_t rows = height;
    if (info.kind == FormatKind::Nv12 || info.planar420) {
        // Chroma rows round up: height 5 gives 5 + 3 = 8 rows.
        rows += (size_t{height} + 1) / 2;
    }
    const size_t size = pitch * rows;
    const bool fits =
        pitch <= static_cast<size_t>(std::numeric_limits<INT>::max()) && size <= std::numeric_limits<uint32_t>::max();
    // Test `fits`, not a zero size: a height of 0 also gives size 0, yet fits.
    return Layout{fits ? static_cast<INT>(pitch) : 0, fits ? size : 0, fits};
}

}  // namespace sim::d3d9
