// The pixel work of StretchRect and ColorFill, done with libyuv.
#pragma once

#include "Surface.h"

namespace sim::d3d9 {

// Whether StretchRect converts `source` into `dest` at all, and whether it can also stretch.
bool ConversionAllowed(const FormatInfo& source, const FormatInfo& dest, bool stretching);

// Copies `sourceRect` of `source` into `destRect` of `dest`, converting the format and scaling
// with point (D3DTEXF_NONE, D3DTEXF_POINT) or bilinear (D3DTEXF_LINEAR) sampling. The caller has
// validated surfaces, rectangles, filter and ConversionAllowed. YUV converts with BT.601 limited
// range; the alpha of a destination with alpha is 0xFF unless the source has alpha.
HRESULT Blit(
    const Surface& source, const RECT& sourceRect, Surface& dest, const RECT& destRect, D3DTEXTUREFILTERTYPE filter);

// Fills `rect` of a 32-bit RGB surface with `color` (A8R8G8B8 order).
HRESULT Fill(Surface& surface, const RECT& rect, D3DCOLOR color);

}  // namespace sim::d3d9
