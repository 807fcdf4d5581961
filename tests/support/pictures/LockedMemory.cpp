// SPDX-License-Identifier: BSD-2-Clause
#include <pictures/LockedMemory.h>

#include <D3D9Core/Formats.h>

#include <Tarsil/Conf/PixFmtDescription.h>

#include <exception>
#include <sstream>

namespace testsupport::pictures {

namespace {

// Works out the mapped byte range from the surface's description and the first plane's pointer and
// pitch, then holds each plane view against it and describes the first that does not fit.
const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;

}  // namespace

std::string ViewsOutsideLock(Tarsil::Proc::DataVideoD3D9& frame)
{
    D3DSURFACE_DESC desc{};
    if (FAILED(frame.GetSurface()->GetDesc(&desc)) || desc.Width == 0)
        return "";
    Tarsil::Proc::IDataVideo& video = frame;
    const AVFrame& av = video.GetFrame();
    const unsigned char* const begin = av.data[0];
    // The chroma rows are half the height, rounded up: an NV12 height of 5 gives 5 + 3 = 8 rows.
    const unsigned long long rows = desc.Format == nv12 ? desc.Height + (desc.Height + 1ull) / 2 : desc.Height;
    const unsigned char* const end = begin + static_cast<unsigned long long>(av.linesize[0]) * rows;
    for (unsigned char plane = 0; plane < Tarsil::PixFmtDescription::MaxPlanes; ++plane) {
        Tarsil::Proc::Details::PlaneTemplate<1> view;
        try {
            view = video.GetPlaneConst(plane);
        } catch (const std::exception&) {
            // The loop tries every possible plane index whatever the format, so a plane that
            // throws is skipped.
            continue;
        }
        if (view.rows() == 0 || view.rowBytes() == 0)
            continue;
        const unsigned char* const first = view.data();
        // The end is that of the last row's own bytes, so padding after it does not count.
        const unsigned char* const last = view.row(view.rows() - 1) + view.rowBytes();
        // A stride shorter than a row fails too, since the rows would overlap even inside the
        // range.
        if (first < begin || last > end || view.stride() < static_cast<long long>(view.rowBytes())) {
            std::ostringstream text;
            text << "plane " << static_cast<int>(plane) << " of " << view.rowBytes() << " x " << view.rows()
                 << " bytes, stride " << view.stride() << ", spans [" << static_cast<long long>(first - begin) << ", "
                 << static_cast<long long>(last - begin) << ") of " << static_cast<long long>(end - begin)
                 << " mapped bytes";
            return text.str();
        }
    }
    return "";
}

}  // namespace testsupport::pictures
