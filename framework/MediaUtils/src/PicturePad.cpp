// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/MediaUtils/PicturePad.h>

#include <Tarsil/Conf/PixFmtDescription.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace Tarsil::Proc {

namespace {

// The span [begin, end) of samples of a plane subsampled by 2^shift that a border touches.
struct Span {
    unsigned long long begin;
    unsigned long long end;
};

unsigned long long CeilShift(unsigned long long value, int shift)
{
    return (value + (1ULL << shift) - 1) >> shift;
}

// Samples of the leading border: every sample that covers one of the first `border` pixels.
Span Leading(unsigned long long border, int shift)
{
    return {0, CeilShift(border, shift)};
}

// Samples of the trailing border: every sample that covers one of the last `border` pixels.
Span Trailing(unsigned long long size, unsigned long long border, int shift)
{
    return {(size - border) >> shift, CeilShift(size, shift)};
}

void FillSamples(unsigned char* row, Span span, const unsigned char* pixel, int pixelBytes)
{
    if (span.begin >= span.end) {
        return;
    }
    unsigned char* out = row + span.begin * pixelBytes;
    const unsigned long long count = span.end - span.begin;
    if (pixelBytes == 1) {
        std::memset(out, pixel[0], count);
        return;
    }
    for (unsigned long long i = 0; i < count; ++i, out += pixelBytes) {
        std::memcpy(out, pixel, pixelBytes);
    }
}

[[noreturn]] void Invalid(const std::string& text)
{
    throw std::invalid_argument("PictirePadCommon: " + text);
}

}  // namespace

void PictirePadCommon(
    const boost::intrusive_ptr<const IDataVideo>& frame, unsigned int left, unsigned int top, unsigned int right,
    unsigned int bottom, const unsigned char* const colour)
{
    if (!frame) {
        Invalid("null frame");
    }
    if (colour == nullptr) {
        Invalid("null colour");
    }
    const Conf::FrameInfo& info = frame->GetFrameInfo();
    const unsigned long long width = info.width;
    const unsigned long long height = info.height;
    if (static_cast<unsigned long long>(left) + right > width ||
        static_cast<unsigned long long>(top) + bottom > height) {
        std::ostringstream text;
        text << "borders left = " << left << ", top = " << top << ", right = " << right << ", bottom = " << bottom
             << " exceed the picture of " << width << " x " << height;
        Invalid(text.str());
    }
    const PixFmtDescription* description = PixFmtDescription::Find(frame->GetPixelFormat());
    if (!description->IsKnown()) {
        Invalid("unknown layout of pixel format " + description->GetName());
    }
    if (width == 0 || height == 0 || (left | top | right | bottom) == 0) {
        return;
    }

    // The frame stays the caller's: it was made writable (locked for writing) for this call, so
    // its writable views are taken rather than casting the read-only ones.
    IDataVideo& writable = const_cast<IDataVideo&>(*frame);
    const unsigned char planeCount = description->GetPlaneCount();
    Details::PlaneTemplate<0> planes[PixFmtDescription::MaxPlanes];
    for (unsigned char plane = 0; plane < planeCount; ++plane) {
        planes[plane] = writable.GetPlane(plane);
        // In the unsigned sizes that the fill below uses: the description's int sizes would turn
        // a width above INT_MAX into nothing to check.
        const unsigned long long rowBytes = CeilShift(width, description->GetPlaneShiftX(plane)) *
                                            static_cast<unsigned long long>(description->GetPlanePixelSize(plane));
        const unsigned long long rows = CeilShift(height, description->GetPlaneShiftY(plane));
        if (planes[plane].data() == nullptr || planes[plane].rowBytes() < rowBytes || planes[plane].rows() < rows) {
            std::ostringstream text;
            text << "PictirePadCommon: plane " << static_cast<int>(plane) << " of " << description->GetName()
                 << " holds " << planes[plane].rowBytes() << " x " << planes[plane].rows() << " bytes, " << rowBytes
                 << " x " << rows << " needed";
            throw std::logic_error(text.str());
        }
    }

    const unsigned char* pixel = colour;
    for (unsigned char plane = 0; plane < planeCount; ++plane) {
        const int pixelBytes = description->GetPlanePixelSize(plane);
        const int shiftX = description->GetPlaneShiftX(plane);
        const int shiftY = description->GetPlaneShiftY(plane);
        const Span columns{0, CeilShift(width, shiftX)};
        const Span leftSpan = Leading(left, shiftX);
        const Span rightSpan = Trailing(width, right, shiftX);
        const Span topSpan = Leading(top, shiftY);
        const Span bottomSpan = Trailing(height, bottom, shiftY);
        const unsigned long long rows = CeilShift(height, shiftY);
        for (unsigned long long y = 0; y < rows; ++y) {
            unsigned char* row = planes[plane].row(y);
            const bool wholeRow = (top != 0 && y < topSpan.end) || (bottom != 0 && y >= bottomSpan.begin);
            if (wholeRow) {
                FillSamples(row, columns, pixel, pixelBytes);
                continue;
            }
            if (left != 0) {
                FillSamples(row, leftSpan, pixel, pixelBytes);
            }
            if (right != 0) {
                FillSamples(row, rightSpan, pixel, pixelBytes);
            }
        }
        pixel += pixelBytes;
    }
}

}  // namespace Tarsil::Proc
