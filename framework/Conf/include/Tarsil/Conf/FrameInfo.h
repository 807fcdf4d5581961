// SPDX-License-Identifier: BSD-2-Clause
// Geometry of a video frame.
#pragma once

namespace Tarsil::Conf {

// Visible size in pixels and the pixel aspect ratio (numerator, denominator). A plain value:
// FrameInfo{1920, 1080, 1, 1}.
struct FrameInfo {
    unsigned int width = 0;
    unsigned int height = 0;
    int pixelAspectNum = 0;
    int pixelAspectDen = 0;
};

inline bool operator==(const FrameInfo& a, const FrameInfo& b) noexcept
{
    return a.width == b.width && a.height == b.height && a.pixelAspectNum == b.pixelAspectNum &&
           a.pixelAspectDen == b.pixelAspectDen;
}
inline bool operator!=(const FrameInfo& a, const FrameInfo& b) noexcept
{
    return !(a == b);
}

static_assert(sizeof(FrameInfo) == 16, "FrameInfo is four 32-bit fields");

}  // namespace Tarsil::Conf
