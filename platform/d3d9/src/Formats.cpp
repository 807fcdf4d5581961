#include "Formats.h"

namespace sim::d3d9 {

namespace {
constexpr D3DFORMAT kNv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

constexpr FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, FormatKind::Rgb32, 4, false, true}, {D3DFMT_X8R8G8B8, FormatKind::Rgb32, 4, false, false},
    {D3DFMT_A8B8G8R8, FormatKind::Rgb32, 4, true, true},  {D3DFMT_X8B8G8R8, FormatKind::Rgb32, 4, true, false},
    {kNv12, FormatKind::Nv12, 1, false, false},           {D3DFMT_YUY2, FormatKind::Yuy2, 2, false, false},
};
}  // namespace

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
    if (alignment == 0) {
        alignment = 1;
    }
    // Packed 4:2:2 and planar 4:2:0 rows hold whole pixel pairs.
    const size_t pixels = info.kind == FormatKind::Rgb32 ? width : (size_t{width} + 1) / 2 * 2;
    const size_t rowBytes = pixels * info.bytesPerPixel;
    const size_t pitch = (rowBytes + alignment - 1) / alignment * alignment;
    size_t rows = height;
    if (info.kind == FormatKind::Nv12) {
        rows += (size_t{height} + 1) / 2;
    }
    return Layout{static_cast<INT>(pitch), pitch * rows};
}

}  // namespace sim::d3d9
