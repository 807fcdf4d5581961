// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// The framework's pixel formats. Values without a name here are valid values too (for example
/// 120, a 32-bit packed format); PixFmtDescription::Find describes any value.
#pragma once

namespace Tarsil {

/// A pixel format of the framework; the names below are the ones the library handles.
enum class PixFmt : int {
    RGB24 = 2,   ///< packed, bytes R, G, B
    BGR24 = 3,   ///< packed, bytes B, G, R
    NV12 = 23,   ///< 4:2:0, a luma plane and one interleaved U, V plane
    ARGB = 25,   ///< packed, bytes A, R, G, B
    RGBA = 26,   ///< packed, bytes R, G, B, A
    ABGR = 27,   ///< packed, bytes A, B, G, R
    BGRA = 28,   ///< packed, bytes B, G, R, A
    BGR0 = 121,  ///< packed, bytes B, G, R, X (X ignored)
};

static_assert(sizeof(PixFmt) == 4, "PixFmt is 32 bits wide");

}  // namespace Tarsil
