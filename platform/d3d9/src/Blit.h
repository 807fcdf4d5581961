// SPDX-License-Identifier: BSD-2-Clause
// The pixel work of StretchRect and ColorFill, done with libyuv.
#pragma once

#include "Surface.h"

#include <D3D9Sim/Machine.h>

namespace sim::d3d9 {

// Whether StretchRect converts `source` into `dest` at all, and whether it can also stretch.
bool ConversionAllowed(const FormatInfo& source, const FormatInfo& dest, bool stretching);

// Whether the adapter's StretchRect converts `source` into `dest` without stretching: what
// CheckDeviceFormatConversion answers. Between two formats, the source must be one the adapter
// converts (its convertsToX8R8G8B8 list) and the target any 32-bit RGB format.
bool AdapterConverts(const sim::Adapter& adapter, const FormatInfo& source, const FormatInfo& dest);

// Copies `sourceRect` of `source` into `destRect` of `dest`, converting the format and scaling
// with point (D3DTEXF_NONE, D3DTEXF_POINT) or bilinear (D3DTEXF_LINEAR) sampling. The caller has
// validated surfaces, rectangles, filter and ConversionAllowed. YUV converts with BT.601 limited
// range; the alpha of a destination with alpha is 0xFF unless the source has alpha.
HRESULT Blit(
    const Surface& source, const RECT& sourceRect, Surface& dest, const RECT& destRect, D3DTEXTUREFILTERTYPE filter);

// Fills `rect` of a 32-bit RGB, NV12 or YUY2 surface with `color` (A8R8G8B8 order; YUV
// surfaces get its BT.601 limited-range value, in whole pixel pairs).
HRESULT Fill(Surface& surface, const RECT& rect, D3DCOLOR color);

}  // namespace sim::d3d9
