// SPDX-License-Identifier: BSD-2-Clause
#include "Internal/PixFmtTable.h"

#include <D3D9Core/Formats.h>

#include <Tarsil/Conf/PixFmtDescription.h>

#include <algorithm>
#include <iterator>

namespace Tarsil::Proc::PixFmtTable {

namespace {

// One framework format that the library knows.
struct Row {
    Tarsil::PixFmt pixFmt;
    D3DFORMAT d3dFormat;      // the mapping; D3DFMT_UNKNOWN: not mapped
    int lockedPlanes;         // planes that Lock maps
    bool probed;              // tested by a new device, in the table's order
    bool reportedWithBridge;  // still reported while the device has an OpenGL bridge
};

// One row per line, in the order in which a device tests its formats.
// clang-format off
const Row formatTable[] = {
    {Tarsil::PixFmt::NV12, nv12D3DFormat,   2, true,  false},
    {Tarsil::PixFmt::ARGB, D3DFMT_UNKNOWN,  1, false, false},
    {Tarsil::PixFmt::RGBA, D3DFMT_A8B8G8R8, 1, false, false},
    {Tarsil::PixFmt::ABGR, D3DFMT_UNKNOWN,  1, false, false},
    {Tarsil::PixFmt::BGRA, D3DFMT_A8R8G8B8, 1, true,  true},
    {unnamedPacked32,      D3DFMT_UNKNOWN,  1, false, false},
    {Tarsil::PixFmt::BGR0, D3DFMT_X8R8G8B8, 1, false, false},
};
// clang-format on

const Row* Find(Tarsil::PixFmt format)
{
    const auto found = std::find_if(
        std::begin(formatTable), std::end(formatTable), [format](const Row& row) { return row.pixFmt == format; });
    return found == std::end(formatTable) ? nullptr : found;
}

bool IsThirtyTwoBitSurface(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8B8G8R8 ||
           format == D3DFMT_X8B8G8R8;
}

// A plane size from PixFmtDescription, widened with sign as the plane views take it.
unsigned long long Widened(int size)
{
    return static_cast<unsigned long long>(static_cast<long long>(size));
}

}  // namespace

D3DFORMAT D3DFormatOf(Tarsil::PixFmt format)
{
    const Row* const row = Find(format);
    return row ? row->d3dFormat : D3DFMT_UNKNOWN;
}

const std::vector<Tarsil::PixFmt>& ProbedPixFmts()
{
    static const std::vector<Tarsil::PixFmt> probed = [] {
        std::vector<Tarsil::PixFmt> result;
        for (const Row& row : formatTable) {
            if (row.probed)
                result.push_back(row.pixFmt);
        }
        return result;
    }();
    return probed;
}

bool ReportedWithBridge(Tarsil::PixFmt format)
{
    const Row* const row = Find(format);
    return row && row->reportedWithBridge;
}

int LockedPlaneCount(Tarsil::PixFmt format)
{
    const Row* const row = Find(format);
    return row ? row->lockedPlanes : 0;
}

bool SurfaceFormatFits(Tarsil::PixFmt pixFmt, D3DFORMAT format)
{
    const int planes = LockedPlaneCount(pixFmt);
    if (planes == 2)
        return format == nv12D3DFormat;
    if (planes == 1)
        return IsThirtyTwoBitSurface(format);
    return false;
}

unsigned long long MappedRows(const D3DSURFACE_DESC& desc)
{
    const unsigned long long rows = desc.Height;
    return desc.Format == nv12D3DFormat ? rows + (rows + 1) / 2 : rows;
}

bool PlanesFitLock(
    Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, const D3DSURFACE_DESC& desc, const D3DLOCKED_RECT& rect)
{
    if (rect.Pitch <= 0)
        return false;
    const unsigned long long pitch = static_cast<unsigned long long>(rect.Pitch);
    const unsigned long long mappedRows = MappedRows(desc);
    const PixFmtDescription* const description = PixFmtDescription::Find(pixFmt);
    const int planes = LockedPlaneCount(pixFmt);
    for (int plane = 0; plane < planes; ++plane) {
        // The views' sizes, computed as the plane views compute them; NV12's chroma plane starts
        // after the surface's luma rows.
        const unsigned char index = static_cast<unsigned char>(plane);
        const unsigned long long rowBytes = Widened(description->GetPlanWidthSize(static_cast<int>(info.width), index));
        const unsigned long long rows = Widened(description->GetPlanHeight(static_cast<int>(info.height), index));
        const unsigned long long firstRow = plane == 0 ? 0 : desc.Height;
        if (rowBytes > pitch || rows > mappedRows || firstRow > mappedRows - rows)
            return false;
    }
    return true;
}

bool SharedFramePixFmt(D3DFORMAT format, Tarsil::PixFmt* frameFormat)
{
    switch (format) {
        case D3DFMT_A8R8G8B8:
            *frameFormat = Tarsil::PixFmt::BGRA;
            return true;
        case D3DFMT_X8R8G8B8:
            *frameFormat = Tarsil::PixFmt::BGR24;
            return true;
        default:
            return false;
    }
}

}  // namespace Tarsil::Proc::PixFmtTable
