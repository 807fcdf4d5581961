// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// A video frame of the processing graph. Its pixels are reached through plane views or an
/// FFmpeg AVFrame description; an implementation says when those are available (for example
/// only while the frame is locked) and how long they stay valid.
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

/// A video frame of the processing graph. Its pixels are reached through plane views or an
/// FFmpeg AVFrame description; an implementation says when those are available (for example
/// only while the frame is locked) and how long they stay valid.
class TARSIL_PROC_API IDataVideo : public IDataMedia {
public:
    /// How the frame's rows were scanned.
    enum class InterlaceMode : int {
        Progressive = 0,       ///< one picture, all rows at once
        TopFieldFirst = 1,     ///< two fields, the one of the first row first
        BottomFieldFirst = 2,  ///< two fields, the one of the second row first
    };
    /// Planes that some frames carry beside their format's planes.
    enum class ExtraPlane : int {
        Alpha = 0,  ///< a plane of alpha values
    };

    /// Made only as the base of a frame.
    IDataVideo();

    /// Visible size and pixel aspect.
    virtual const Tarsil::Conf::FrameInfo& GetFrameInfo() const = 0;
    /// The width of the memory that holds the picture, at least the visible width.
    virtual unsigned int GetAlignedWidth() const = 0;
    /// The height of the memory that holds the picture, at least the visible height.
    virtual unsigned int GetAlignedHeight() const = 0;
    /// The frame's pixel format.
    virtual Tarsil::PixFmt GetPixelFormat() const = 0;
    /// How the rows were scanned.
    virtual InterlaceMode GetInterlaceMode() const = 0;
    /// Sets how the rows were scanned.
    virtual void SetInterlaceMode(InterlaceMode mode) = 0;
    // Declared in this order so that Visual C++, which lays the overloads of one name in
    // reverse order of declaration, puts the const one first (slots 17 and 18).
    /// The FFmpeg description of the pixels, which the caller may change.
    virtual AVFrame& GetFrame() = 0;
    /// The FFmpeg description of the pixels, read-only.
    virtual const AVFrame& GetFrame() const = 0;
    /// Sets the pixel aspect ratio `num` : `den`.
    virtual void SetPixelAspect(int num, int den) = 0;
    /// Writable and read-only views of one plane of the visible picture.
    virtual Details::PlaneTemplate<0> GetPlane(unsigned char plane) = 0;
    /// A read-only view of one plane of the visible picture.
    virtual Details::PlaneTemplate<1> GetPlaneConst(unsigned char plane) const = 0;
    /// A read-only view of an extra plane.
    virtual Details::PlaneTemplate<1> GetExtraPlaneConst(ExtraPlane plane) const = 0;
    /// Gives the frame an extra plane that `data` views.
    virtual void SetExtraPlaneConst(ExtraPlane plane, const Details::PlaneTemplate<1>& data) = 0;
    /// A new frame of the same format and geometry, with contents of its own.
    virtual boost::intrusive_ptr<IDataVideo> GetUnusedCopy() const = 0;
    /// A new frame that shares (or with CloneMode::Deep, copies) this frame's pixels.
    virtual boost::intrusive_ptr<IDataVideo> Clone(Tarsil::CloneMode mode) const = 0;
    /// Narrows the visible picture to the rectangle (left, top, width, height).
    virtual void Subframe(unsigned int left, unsigned int top, unsigned int width, unsigned int height) = 0;
    /// Fills borders of the picture with a colour (see PictirePadCommon).
    virtual void PicturePad(
        unsigned int left, unsigned int top, unsigned int right, unsigned int bottom,
        const unsigned char* const colour) = 0;

protected:
    ~IDataVideo() override;
};

static_assert(sizeof(IDataVideo::InterlaceMode) == 4, "InterlaceMode is 32 bits wide");
static_assert(sizeof(IDataVideo::ExtraPlane) == 4, "ExtraPlane is 32 bits wide");

}  // namespace Tarsil::Proc
