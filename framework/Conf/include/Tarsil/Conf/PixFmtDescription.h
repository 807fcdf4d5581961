// SPDX-License-Identifier: BSD-2-Clause
// What a pixel format looks like in memory: its name and the size of each plane.
#pragma once

#include <Tarsil/Conf/ConfExport.h>
#include <Tarsil/Conf/PixFmt.h>

#include <string>

namespace Tarsil {

// Descriptions live for the whole process and are shared; Find never returns null.
class TARSIL_CONF_API PixFmtDescription {
public:
    // Most planes a format can have.
    static constexpr unsigned char MaxPlanes = 8;

    // The description of any value. A known format has its name and planes; any other value
    // gets a description named "PixFmt(<value>)" with no planes. Thread-safe; for values 0 to
    // 255 it neither allocates nor locks.
    static const PixFmtDescription* Find(PixFmt format);

    PixFmt GetFormat() const noexcept { return format; }
    const std::string& GetName() const noexcept { return name; }
    // Whether the format is one whose layout is known (its planes are described).
    bool IsKnown() const noexcept { return planeCount != 0; }
    unsigned char GetPlaneCount() const noexcept { return planeCount; }

    // Bytes in one row of `plane` for a picture `width` pixels wide; 0 for a plane the format
    // lacks or a width below 1. Subsampled planes round up: NV12's chroma plane of a 5-pixel row
    // holds 3 U, V pairs, 6 bytes.
    // Inline: plane access asks for it on every view.
    int GetPlanWidthSize(int width, unsigned char plane) const noexcept
    {
        return plane < planeCount ? Subsampled(width, planes[plane].shiftX) * planes[plane].pixelBytes : 0;
    }
    // Rows of `plane` for a picture `height` rows high; 0 for a plane the format lacks or a
    // height below 1. Subsampled planes round up: NV12's chroma plane of 5 rows has 3.
    int GetPlanHeight(int height, unsigned char plane) const noexcept
    {
        return plane < planeCount ? Subsampled(height, planes[plane].shiftY) : 0;
    }
    // Bytes of one pixel (one sample group of a subsampled plane: an NV12 U, V pair) of `plane`;
    // 0 for a plane the format lacks.
    int GetPlanePixelSize(unsigned char plane) const noexcept;
    // Horizontal and vertical subsampling of `plane` as shifts (NV12's chroma plane: 1 and 1).
    int GetPlaneShiftX(unsigned char plane) const noexcept;
    int GetPlaneShiftY(unsigned char plane) const noexcept;

    PixFmtDescription(const PixFmtDescription&) = delete;
    PixFmtDescription& operator=(const PixFmtDescription&) = delete;

    struct Plane {
        unsigned char pixelBytes;  // bytes of one sample group
        unsigned char shiftX;      // log2 of horizontal subsampling
        unsigned char shiftY;      // log2 of vertical subsampling
    };

private:
    friend struct PixFmtTable;
    PixFmtDescription(PixFmt format, std::string name, unsigned char planeCount, const Plane* planes);

    // Samples needed to cover `size` pixels at a subsampling of 2^shift, rounded up; 0 for a
    // size below 1.
    static int Subsampled(int size, unsigned char shift) noexcept
    {
        return size < 1 ? 0 : static_cast<int>((static_cast<long long>(size) + (1LL << shift) - 1) >> shift);
    }

    PixFmt format;
    std::string name;
    unsigned char planeCount = 0;
    Plane planes[MaxPlanes] = {};
};

}  // namespace Tarsil
