// SPDX-License-Identifier: BSD-2-Clause
// A video frame of the processing graph. Its pixels are reached through plane views or an
// FFmpeg AVFrame description; an implementation says when those are available (for example
// only while the frame is locked) and how long they stay valid.
#pragma once

#include <Tarsil/Conf/FrameInfo.h>
#include <Tarsil/Conf/PixFmt.h>
#include <Tarsil/Proc/CloneMode.h>
#include <Tarsil/Proc/IDataMedia.h>
#include <Tarsil/Proc/PlaneTemplate.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace Tarsil::Proc {

class TARSIL_PROC_API IDataVideo : public IDataMedia {
public:
    enum class InterlaceMode : int {
        Progressive = 0,
        TopFieldFirst = 1,
        BottomFieldFirst = 2,
    };
    enum class ExtraPlane : int {
        Alpha = 0,
    };

    IDataVideo();

    // Visible size and pixel aspect.
    virtual const Tarsil::Conf::FrameInfo& GetFrameInfo() const = 0;
    // Size of the memory that holds the picture, at least the visible size.
    virtual unsigned int GetAlignedWidth() const = 0;
    virtual unsigned int GetAlignedHeight() const = 0;
    virtual Tarsil::PixFmt GetPixelFormat() const = 0;
    virtual InterlaceMode GetInterlaceMode() const = 0;
    virtual void SetInterlaceMode(InterlaceMode mode) = 0;
    // Declared in this order so that Visual C++, which lays the overloads of one name in
    // reverse order of declaration, puts the const one first (slots 17 and 18).
    virtual AVFrame& GetFrame() = 0;
    virtual const AVFrame& GetFrame() const = 0;
    virtual void SetPixelAspect(int num, int den) = 0;
    // Writable and read-only views of one plane of the visible picture.
    virtual Details::PlaneTemplate<0> GetPlane(unsigned char plane) = 0;
    virtual Details::PlaneTemplate<1> GetPlaneConst(unsigned char plane) const = 0;
    virtual Details::PlaneTemplate<1> GetExtraPlaneConst(ExtraPlane plane) const = 0;
    virtual void SetExtraPlaneConst(ExtraPlane plane, const Details::PlaneTemplate<1>& data) = 0;
    // A new frame of the same format and geometry, with contents of its own.
    virtual boost::intrusive_ptr<IDataVideo> GetUnusedCopy() const = 0;
    virtual boost::intrusive_ptr<IDataVideo> Clone(Tarsil::CloneMode mode) const = 0;
    // Narrows the visible picture to the rectangle (left, top, width, height).
    virtual void Subframe(unsigned int left, unsigned int top, unsigned int width, unsigned int height) = 0;
    // Fills borders of the picture with a colour (see PictirePadCommon).
    virtual void PicturePad(
        unsigned int left, unsigned int top, unsigned int right, unsigned int bottom,
        const unsigned char* const colour) = 0;

protected:
    ~IDataVideo() override;
};

static_assert(sizeof(IDataVideo::InterlaceMode) == 4, "InterlaceMode is 32 bits wide");
static_assert(sizeof(IDataVideo::ExtraPlane) == 4, "ExtraPlane is 32 bits wide");

}  // namespace Tarsil::Proc
