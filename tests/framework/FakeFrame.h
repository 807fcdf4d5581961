// SPDX-License-Identifier: BSD-2-Clause
// An IDataVideo whose pixels live in an ordinary buffer, laid out as PixFmtDescription says,
// with a stride wider than the rows so that writes past a row show up.
#pragma once

#include "RefCounted.h"

#include <Tarsil/Conf/PixFmtDescription.h>
#include <Tarsil/Proc/IDataVideo.h>

#include <boost/intrusive_ptr.hpp>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

// Builds frames in plain memory for tests of code that writes through IDataVideo. The constructor
// lays out one buffer per plane from PixFmtDescription, and GetPlane and GetPlaneConst hand out
// views into these same buffers, so a test can read back through At or planes what the code under
// test wrote. The padding after each row keeps a known value that reveals stray writes. A test can
// also make one plane refuse writing or let the frame report a size that its planes do not have.
// Timing, cutting and padding calls do nothing.
class FakeFrame final : public RefCounted<Tarsil::Proc::IDataVideo> {
public:
    // Keeps stride and row length apart: an 8 pixel wide BGRA row has 32 bytes and a stride of 37,
    // so code that takes one for the other lands on wrong bytes.
    static constexpr int rowPadding = 5;
    static constexpr unsigned char untouched = 0xEE;  // fill of the padding after each row

    FakeFrame(Tarsil::PixFmt format, unsigned int width, unsigned int height)
        : format(format), info{width, height, 1, 1}
    {
        // A format without a known layout has no planes, so the loop does not run and the frame
        // stays without pixels.
        const Tarsil::PixFmtDescription* description = Tarsil::PixFmtDescription::Find(format);
        for (unsigned char plane = 0; plane < description->GetPlaneCount(); ++plane) {
            Plane p;
            p.rowBytes = description->GetPlanWidthSize(static_cast<int>(width), plane);
            p.rows = description->GetPlanHeight(static_cast<int>(height), plane);
            p.stride = p.rowBytes + rowPadding;
            // The whole buffer gets the fill, visible bytes included, until FillPattern overwrites
            // those. The cast makes the product size_t before it can overflow int.
            p.bytes.assign(static_cast<size_t>(p.stride) * p.rows, untouched);
            planes.push_back(std::move(p));
        }
    }

    // Fills the visible bytes of every plane with a pattern that differs from pixel to pixel.
    void FillPattern()
    {
        for (size_t plane = 0; plane < planes.size(); ++plane) {
            for (int y = 0; y < planes[plane].rows; ++y) {
                for (int x = 0; x < planes[plane].rowBytes; ++x) {
                    // Plane 1, row 2, byte 3 gives 100 + 14 + 9 = 123; larger sums wrap at 256.
                    At(plane, x, y) = static_cast<unsigned char>(plane * 100 + y * 7 + x * 3);
                }
            }
        }
    }

    // Takes a byte offset, not a pixel index, and checks no bounds. Offsets from rowBytes up to
    // stride - 1 reach the padding.
    unsigned char& At(size_t plane, int byteX, int y)
    {
        return planes[plane].bytes[static_cast<size_t>(y) * planes[plane].stride + byteX];
    }

    // Owns its bytes, so copying planes gives a snapshot that later writes to the frame do not
    // change.
    struct Plane {
        int rowBytes = 0;
        int rows = 0;
        int stride = 0;
        std::vector<unsigned char> bytes;
    };
    std::vector<Plane> planes;
    int refusedPlane = -1;  // GetPlane refuses this plane, as a frame locked for reading does

    // Makes the frame report a visible size that its planes need not hold.
    void ReportSize(unsigned int width, unsigned int height)
    {
        info.width = width;
        info.height = height;
    }

    long long GetDuration() const override { return 0; }
    void SetDuration(long long) override {}
    long long GetTimeStamp() const override { return 0; }
    void SetTimeStamp(long long) override {}
    void CutFromBegin(long long) override {}
    void CutFromCenter(long long, long long) override {}
    void CutFromEnd(long long) override {}
    const Tarsil::Conf::FrameInfo& GetFrameInfo() const override { return info; }
    unsigned int GetAlignedWidth() const override { return info.width; }
    unsigned int GetAlignedHeight() const override { return info.height; }
    Tarsil::PixFmt GetPixelFormat() const override { return format; }
    InterlaceMode GetInterlaceMode() const override { return InterlaceMode::Progressive; }
    void SetInterlaceMode(InterlaceMode) override {}
    const AVFrame& GetFrame() const override { return avFrame; }
    AVFrame& GetFrame() override { return avFrame; }
    void SetPixelAspect(int num, int den) override
    {
        info.pixelAspectNum = num;
        info.pixelAspectDen = den;
    }
    Tarsil::Proc::Details::PlaneTemplate<0> GetPlane(unsigned char plane) override
    {
        // The argument is promoted to int, so the default of -1 matches no plane number.
        if (plane == refusedPlane) {
            throw std::logic_error("Can't get Plane, memory is read only");
        }
        // Must come before the indexing, as operator[] of a vector does not check its range.
        CheckPlane(plane);
        Plane& p = planes[plane];
        return {p.bytes.data(),
                p.stride,
                static_cast<unsigned long long>(p.rowBytes),
                static_cast<unsigned long long>(p.rows),
                0,
                false};
    }
    // Ignores refusedPlane: a frame that refuses writing can still be read.
    Tarsil::Proc::Details::PlaneTemplate<1> GetPlaneConst(unsigned char plane) const override
    {
        CheckPlane(plane);
        const Plane& p = planes[plane];
        return {p.bytes.data(),
                p.stride,
                static_cast<unsigned long long>(p.rowBytes),
                static_cast<unsigned long long>(p.rows),
                0,
                false};
    }
    Tarsil::Proc::Details::PlaneTemplate<1> GetExtraPlaneConst(ExtraPlane) const override { return {}; }
    void SetExtraPlaneConst(ExtraPlane, const Tarsil::Proc::Details::PlaneTemplate<1>&) override {}
    boost::intrusive_ptr<IDataVideo> GetUnusedCopy() const override
    {
        // Takes the size from info, so after ReportSize the copy gets planes of the reported size.
        // Pixels, pixel aspect and refusedPlane are not carried over.
        return new FakeFrame(format, info.width, info.height);
    }
    boost::intrusive_ptr<IDataVideo> Clone(Tarsil::CloneMode) const override { return GetUnusedCopy(); }
    void Subframe(unsigned int, unsigned int, unsigned int, unsigned int) override {}
    void PicturePad(unsigned int, unsigned int, unsigned int, unsigned int, const unsigned char* const) override {}

private:
    // Private, so that a frame cannot live on the stack or be deleted directly; it goes away
    // through the last Release.
    ~FakeFrame() override = default;

    void CheckPlane(unsigned char plane) const
    {
        if (plane >= planes.size()) {
            throw std::out_of_range("no such plane");
        }
    }

    Tarsil::PixFmt format;
    Tarsil::Conf::FrameInfo info;
    // Zeroed and never linked to planes, so GetFrame gives no way to the pixels.
    AVFrame avFrame{};
};
