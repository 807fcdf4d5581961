// SPDX-License-Identifier: BSD-2-Clause
// The library's one table of pixel formats: how framework formats map to Direct3D formats, which
// ones a device probes and reports, how Lock lays out a frame of each in its surface's memory,
// and which 32-bit surfaces the OpenGL bridge shares. Internal to the library; keeps no state.
#pragma once

#include <Tarsil/Conf/FrameInfo.h>
#include <Tarsil/Conf/PixFmt.h>

#include <windows.h>
#include <d3d9.h>

#include <vector>

namespace Tarsil::Proc::PixFmtTable {

// The framework's 32-bit packed format that has no name of its own: Lock maps it as one plane,
// like the named ones, but the mapping has no Direct3D format for it.
constexpr Tarsil::PixFmt unnamedPacked32 = static_cast<Tarsil::PixFmt>(120);

// The Direct3D format of `format`: NV12, RGBA, BGRA and BGR0 are mapped; D3DFMT_UNKNOWN for
// every other value.
D3DFORMAT D3DFormatOf(Tarsil::PixFmt format);

// The formats that a new device tests for conversion to X8R8G8B8, in test order (NV12 first).
const std::vector<Tarsil::PixFmt>& ProbedPixFmts();

// Whether a device with an OpenGL bridge still reports `format` among its supported formats.
bool ReportedWithBridge(Tarsil::PixFmt format);

// Planes that Lock maps for a frame of `format`: 2 for NV12, 1 for the single-plane 32-bit
// formats (unnamedPacked32 and BGR0 among them), 0 for a format whose layout is not known.
int LockedPlaneCount(Tarsil::PixFmt format);

// Whether a surface of `format` has the layout that Lock describes for frames of `pixFmt`. The
// single-plane 32-bit formats are all locked alike, so any 32-bit RGB surface holds them.
bool SurfaceFormatFits(Tarsil::PixFmt pixFmt, D3DFORMAT format);

// Rows of memory that a lock of the surface maps: NV12 keeps its chroma rows after all luma rows.
unsigned long long MappedRows(const D3DSURFACE_DESC& desc);

// Whether the memory that `rect` maps of a surface described by `desc` holds every plane view of
// a frame of `pixFmt` and `info`'s size, as Lock and the plane views lay them out.
bool PlanesFitLock(
    Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, const D3DSURFACE_DESC& desc,
    const D3DLOCKED_RECT& rect);

// The format of the OpenGL frame that shares a bridge surface of `format` (A8R8G8B8 gives BGRA,
// X8R8G8B8 gives BGR24); false for a format that the bridge does not share.
bool SharedFramePixFmt(D3DFORMAT format, Tarsil::PixFmt* frameFormat);

}  // namespace Tarsil::Proc::PixFmtTable
