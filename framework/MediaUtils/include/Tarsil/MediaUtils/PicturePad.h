// SPDX-License-Identifier: BSD-2-Clause
// Filling the borders of a video frame with one colour.
#pragma once

#include <Tarsil/MediaUtils/MediaUtilsExport.h>
#include <Tarsil/Proc/IDataVideo.h>

#include <boost/intrusive_ptr.hpp>

namespace Tarsil::Proc {

// Paints the `left` leftmost columns, the `top` topmost rows, the `right` rightmost columns and
// the `bottom` bottom rows of the visible picture (GetFrameInfo's size, in pixels) with one
// colour, in every plane of the frame's pixel format, and leaves every other pixel as it was.
//
// `colour` holds one pixel of each plane, plane after plane, in the plane's own byte order:
// for a packed format its bytes (BGRA: B, G, R, A), for NV12 three bytes Y, U, V. A sample of a
// subsampled plane (an NV12 U, V pair covers 2 x 2 pixels) is painted when any pixel it covers
// is in a border, so that no border pixel keeps the old colour.
//
// The frame must make its planes available for writing for the whole call (for example by
// being locked for writing); they are reached through the frame's own writable plane views
// (IDataVideo::GetPlane), so a frame that refuses them refuses this operation with its own
// error and nothing is written. Borders of 0 are allowed; borders that together cover the
// whole width or height paint the whole picture.
//
// Throws std::invalid_argument, before writing anything, for a null frame or colour, for
// left + right above the width or top + bottom above the height, and for a pixel format whose
// layout is unknown; std::logic_error when a plane view is smaller than the format's plane.
TARSIL_MEDIAUTILS_API void PictirePadCommon(
    const boost::intrusive_ptr<const IDataVideo>& frame, unsigned int left, unsigned int top, unsigned int right,
    unsigned int bottom, const unsigned char* const colour);

}  // namespace Tarsil::Proc
