// SPDX-License-Identifier: BSD-2-Clause
#include "Blit.h"

#include <libyuv.h>

#include <algorithm>
#include <array>
#include <vector>

namespace sim::d3d9 {

namespace {

// One row of opaque alpha, the source of ARGBCopyYToAlpha when a destination gains alpha.
const std::array<uint8_t, kMaxSurfaceSize>& OpaqueRow()
{
    // Built once, on the first call, and then kept for the rest of the process. Its length of
    // kMaxSurfaceSize is what lets a single row serve a region of any width up to that limit.
    static const auto row = [] {
        std::array<uint8_t, kMaxSurfaceSize> bytes{};
        bytes.fill(0xFF);
        return bytes;
    }();
    return row;
}

// Pointers borrowed from a surface's memory, so a Region owns nothing. Width and height are in
// pixels, stride is in bytes and holds for both planes, and plane1 stays null unless the format is
// NV12.
struct Region {
    uint8_t* plane0;
    uint8_t* plane1;  // NV12: the UV sample of the region's first pixel pair
    int stride;
    int width;
    int height;
};

// Does no bounds check: the rectangle must already lie inside the surface, since negative edges
// would wrap in the size_t arithmetic.
Region RegionOf(const Surface& surface, const RECT& rect)
{
    const FormatInfo& format = surface.Format();
    uint8_t* bits = surface.Bits();
    const size_t pitch = static_cast<size_t>(surface.Pitch());
    Region region{};
    region.stride = surface.Pitch();
    region.width = rect.right - rect.left;
    region.height = rect.bottom - rect.top;
    region.plane0 = bits + rect.top * pitch + static_cast<size_t>(rect.left) * format.bytesPerPixel;
    if (format.kind == FormatKind::Nv12) {
        // The UV plane starts after Height() luma rows and has the same pitch. Odd edges round
        // down to the pair they fall in: with pitch 64, height 16, top 3 and left 5 the offset is
        // 1024 + 64 + 4 = 1092.
        region.plane1 = bits + pitch * surface.Height() + static_cast<size_t>(rect.top / 2) * pitch +
                        static_cast<size_t>(rect.left / 2) * 2;
    }
    return region;
}

// Both D3DTEXF_NONE and D3DTEXF_POINT end up as kFilterNone, libyuv's point sampling.
libyuv::FilterMode FilterOf(D3DTEXTUREFILTERTYPE filter)
{
    return filter == D3DTEXF_LINEAR ? libyuv::kFilterBilinear : libyuv::kFilterNone;
}

HRESULT Result(int libyuvResult)
{
    return libyuvResult == 0 ? D3D_OK : D3DERR_INVALIDCALL;
}

// Puts a B,G,R,A region into the destination's channel order and alpha rule, in place.
HRESULT FinishRgb(const FormatInfo& produced, const FormatInfo& dest, const Region& region)
{
    // Swapping the first and third byte of a pixel is its own inverse, so the one libyuv call
    // serves both directions.
    if (produced.abgr != dest.abgr) {
        if (libyuv::ARGBToABGR(
                region.plane0, region.stride, region.plane0, region.stride, region.width, region.height) != 0) {
            return D3DERR_INVALIDCALL;
        }
    }
    // The source stride of 0 makes libyuv read the same 0xFF row again for each line. A source
    // that has alpha keeps its own values, and a destination without alpha keeps whatever its
    // fourth byte holds.
    if (dest.hasAlpha && !produced.hasAlpha) {
        return Result(
            libyuv::ARGBCopyYToAlpha(OpaqueRow().data(), 0, region.plane0, region.stride, region.width, region.height));
    }
    return D3D_OK;
}

// YUV source into 32-bit pixels of the given order, same size.
HRESULT ConvertYuv(const Surface& source, const Region& from, bool abgr, uint8_t* to, int toStride)
{
    switch (source.Format().kind) {
        case FormatKind::Nv12:
            return Result(
                abgr ? libyuv::NV12ToABGR(
                           from.plane0, from.stride, from.plane1, from.stride, to, toStride, from.width, from.height)
                     : libyuv::NV12ToARGB(
                           from.plane0, from.stride, from.plane1, from.stride, to, toStride, from.width, from.height));
        case FormatKind::Yuy2: {
            // Converts into the target first and swaps channels there, which spares a second
            // buffer. The swap is skipped when the conversion fails.
            HRESULT hr = Result(libyuv::YUY2ToARGB(from.plane0, from.stride, to, toStride, from.width, from.height));
            if (hr == D3D_OK && abgr) {
                hr = Result(libyuv::ARGBToABGR(to, toStride, to, toStride, from.width, from.height));
            }
            return hr;
        }
        case FormatKind::Rgb32:
        case FormatKind::Other:
            break;
    }
    return D3DERR_INVALIDCALL;
}

// BT.601 limited-range Y, U and V of an A8R8G8B8 colour, as drivers fill YUV surfaces.
struct Yuv {
    uint8_t y, u, v;
};

// Integer weights scaled by 256, with 128 added to round; the colour's alpha is ignored. White
// gives Y = (56100 + 128 >> 8) + 16 = 235 with U = V = 128. Pure red gives 82, 90, 240.
Yuv ToYuv(D3DCOLOR color)
{
    const int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    const auto clamp = [](int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); };
    return Yuv{
        clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16), clamp(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
        clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

}  // namespace

bool AdapterConverts(const sim::Adapter& adapter, const FormatInfo& source, const FormatInfo& dest)
{
    // Asks about the unstretched case only, so a caller that scales must also call
    // ConversionAllowed with the real answer, as StretchRect does.
    if (!ConversionAllowed(source, dest, false)) {
        return false;
    }
    if (source.format == dest.format) {
        return true;
    }
    const auto& list = adapter.convertsToX8R8G8B8;
    return std::find(list.begin(), list.end(), static_cast<uint32_t>(source.format)) != list.end();
}

bool ConversionAllowed(const FormatInfo& source, const FormatInfo& dest, bool stretching)
{
    if (source.format == dest.format) {
        // YUY2 can be copied but not scaled: Blit handles equal YUY2 formats with a plain row copy
        // that uses the source size and ignores the destination's.
        return !stretching || source.kind != FormatKind::Yuy2;
    }
    // Between different formats the hardware writes 32-bit RGB only.
    return dest.kind == FormatKind::Rgb32;
}

HRESULT Blit(
    const Surface& source, const RECT& sourceRect, Surface& dest, const RECT& destRect, D3DTEXTUREFILTERTYPE filter)
{
    const FormatInfo& from = source.Format();
    const FormatInfo& to = dest.Format();
    const Region s = RegionOf(source, sourceRect);
    const Region d = RegionOf(dest, destRect);
    const bool stretching = s.width != d.width || s.height != d.height;

    // Equal formats outside 32-bit RGB move as raw samples, with no colour conversion. RGB is left
    // to the next branch, where FinishRgb has nothing to change if the formats match.
    if (from.format == to.format && from.kind != FormatKind::Rgb32) {
        if (from.kind == FormatKind::Nv12) {
            if (stretching) {
                return Result(libyuv::NV12Scale(
                    s.plane0, s.stride, s.plane1, s.stride, s.width, s.height, d.plane0, d.stride, d.plane1, d.stride,
                    d.width, d.height, FilterOf(filter)));
            }
            return Result(libyuv::NV12Copy(
                s.plane0, s.stride, s.plane1, s.stride, d.plane0, d.stride, d.plane1, d.stride, s.width, s.height));
        }
        // CopyPlane counts bytes, not pixels, hence the multiplication: 8 pixels of 2 bytes are 16
        // bytes a row.
        libyuv::CopyPlane(
            s.plane0, s.stride, d.plane0, d.stride, s.width * static_cast<int>(from.bytesPerPixel), s.height);
        return D3D_OK;
    }

    if (from.kind == FormatKind::Rgb32) {
        // Pixels arrive in the source's channel order and are corrected afterwards in the
        // destination. Scaling treats the four channels alike, so the order does not affect it,
        // and the source is left untouched.
        HRESULT hr;
        if (stretching) {
            hr = Result(libyuv::ARGBScale(
                s.plane0, s.stride, s.width, s.height, d.plane0, d.stride, d.width, d.height, FilterOf(filter)));
        } else {
            hr = Result(libyuv::ARGBCopy(s.plane0, s.stride, d.plane0, d.stride, s.width, s.height));
        }
        return hr == D3D_OK ? FinishRgb(from, to, d) : hr;
    }

    // YUV to RGB.
    if (!stretching) {
        // No FinishRgb is needed on the YUV paths: the channel order is chosen in ConvertYuv, and
        // libyuv writes opaque alpha when it converts from YUV.
        return ConvertYuv(source, s, to.abgr, d.plane0, d.stride);
    }
    // Scaling works on RGB, so the source region is first converted at its own size into a tightly
    // packed buffer. A 1920x1080 region takes a stride of 7680 and 8294400 bytes.
    const int tempStride = s.width * 4;
    std::vector<uint8_t> temp(static_cast<size_t>(tempStride) * s.height);
    HRESULT hr = ConvertYuv(source, s, to.abgr, temp.data(), tempStride);
    if (hr != D3D_OK) {
        return hr;
    }
    return Result(libyuv::ARGBScale(
        temp.data(), tempStride, s.width, s.height, d.plane0, d.stride, d.width, d.height, FilterOf(filter)));
}

HRESULT Fill(Surface& surface, const RECT& rect, D3DCOLOR color)
{
    const FormatInfo& format = surface.Format();
    if (format.kind == FormatKind::Nv12 || format.kind == FormatKind::Yuy2) {
        // Whole pixel pairs (and, for NV12, row pairs) of the rectangle, rounded outwards.
        const Yuv yuv = ToYuv(color);
        // Clearing the lowest bit moves left down to an even pixel, and adding 1 first moves right
        // up: 3 to 5 becomes 2 to 6. Luma rows are not rounded and follow the rectangle exactly.
        const LONG left = rect.left & ~1L, right = std::min<LONG>((rect.right + 1) & ~1L, surface.Width());
        uint8_t* bits = surface.Bits();
        const INT pitch = surface.Pitch();
        for (LONG y = rect.top; y < rect.bottom; ++y) {
            uint8_t* row = bits + static_cast<size_t>(y) * pitch;
            for (LONG x = left; x < right; x += 2) {
                if (format.kind == FormatKind::Yuy2) {
                    // Two pixels share four bytes in the order Y, U, Y, V, so pixel x starts at
                    // byte 2x. An even x keeps each write on a pair boundary.
                    uint8_t* pair = row + x * 2;
                    pair[0] = yuv.y;
                    pair[1] = yuv.u;
                    pair[2] = yuv.y;
                    pair[3] = yuv.v;
                } else {
                    row[x] = yuv.y;
                    row[x + 1] = yuv.y;
                }
            }
        }
        if (format.kind == FormatKind::Nv12) {
            uint8_t* chroma = bits + static_cast<size_t>(surface.Height()) * pitch;
            // One chroma row serves two picture rows. Rows 3 and 4 (top 3, bottom 5) touch chroma
            // rows 1 and 2, which also colour the neighbouring rows 2 and 5.
            for (LONG y = rect.top / 2; y < (rect.bottom + 1) / 2; ++y) {
                for (LONG x = left; x < right; x += 2) {
                    chroma[static_cast<size_t>(y) * pitch + x] = yuv.u;
                    chroma[static_cast<size_t>(y) * pitch + x + 1] = yuv.v;
                }
            }
        }
        return D3D_OK;
    }
    if (format.kind != FormatKind::Rgb32) {
        return D3DERR_INVALIDCALL;
    }
    uint32_t value = color;
    if (format.abgr) {
        // Keeps alpha and green in place and exchanges red and blue: 0x80112233 becomes
        // 0x80332211.
        value = (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
    }
    // Takes the surface's base address along with the offsets, unlike the Region-based calls. The
    // colour's alpha byte is written as given, whether or not the format has alpha.
    return Result(libyuv::ARGBRect(
        surface.Bits(), surface.Pitch(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, value));
}

}  // namespace sim::d3d9
