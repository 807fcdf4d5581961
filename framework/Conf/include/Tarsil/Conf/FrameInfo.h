// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Geometry of a video frame.
#pragma once

namespace Tarsil::Conf {

/// Visible size in pixels and the pixel aspect ratio (numerator, denominator). A plain value:
/// FrameInfo{1920, 1080, 1, 1}.
struct FrameInfo {
    unsigned int width = 0;   ///< visible width in pixels
    unsigned int height = 0;  ///< visible height in pixels
    int pixelAspectNum = 0;   ///< pixel aspect ratio, numerator
    int pixelAspectDen = 0;   ///< pixel aspect ratio, denominator
};

/// Field by field.
inline bool operator==(const FrameInfo& a, const FrameInfo& b) noexcept
{
    return a.width == b.width && a.height == b.height && a.pixelAspectNum == b.pixelAspectNum &&
           a.pixelAspectDen == b.pixelAspectDen;
}
/// Field by field.
inline bool operator!=(const FrameInfo& a, const FrameInfo& b) noexcept
{
    return !(a == b);
}

static_assert(sizeof(FrameInfo) == 16, "FrameInfo is four 32-bit fields");

}  // namespace Tarsil::Conf
