// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// DataVideoD3D9: a video frame of the processing graph whose pixels live in one Direct3D 9
/// surface.
#pragma once

#include <D3D9Core/D3D9CoreExport.h>
#include <D3D9Core/DeviceD3D9.h>

#include <Tarsil/Conf/FrameInfo.h>
#include <Tarsil/Conf/PixFmt.h>
#include <Tarsil/Core/RefCount.h>
#include <Tarsil/Proc/IDataVideo.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <boost/intrusive_ptr.hpp>

namespace Tarsil::Proc {

/// A video frame of the processing graph whose pixels live in one Direct3D 9 surface.
///
/// A frame holds its pixel format, its visible geometry, a time stamp and a duration, a reference
/// to the DeviceD3D9 that made it and a COM reference to its surface. Only the device and Clone
/// make frames; a frame dies with its last handle, and a frame that still holds its lock then
/// unlocks the surface. Clones share the surface, and with it the surface's single lock.
///
/// The pixels are reachable only while the frame is locked: Lock maps the whole surface and
/// describes it as an AVFrame (aligned size). Every view points into the mapped memory and is
/// valid until Unlock. Locks do not nest.
///
/// These IDataVideo operations are private here and reached through the interface
/// (`static_cast<IDataVideo&>(*frame).GetPlane(0)`):
/// - GetFrame: the AVFrame of the current lock, which the caller may change until Unlock; throws
///   std::logic_error "Can't get AVFrame. DataVideoD3D9 isn't locked" while unlocked.
/// - GetPlane, GetPlaneConst: a writable or read-only view of one plane of the visible picture
///   (visible size, the lock's pitch as stride). While unlocked they throw std::logic_error
///   "Can't get Plane. DataVideoD3D9 isn't locked"; for a plane the format lacks,
///   Tarsil::Exception "Invalid plane index N for pixel format NAME"; the writable view under a
///   read-only lock, unless the frame is a writable clone, Tarsil::Exception "Can't get Plane,
///   memory is read only".
/// - Clone: a new frame on the same surface with this frame's format, geometry and time values,
///   unlocked; CloneMode::ShallowWritable makes a clone whose writable view works under a
///   read-only lock. A deep copy is not offered: it is logged and a shared clone is made instead.
/// - PicturePad: fills the borders around the picture with a colour, under a lock of its own;
///   the frame is unlocked afterwards, also when it fails.
/// - GetUnusedCopy, Subframe, GetExtraPlaneConst and SetExtraPlaneConst are not offered: each
///   throws std::logic_error.
///
/// Threads: frames have no lock of their own. Callers that share a frame, or frames sharing a
/// surface, between threads serialise their calls; only the reference count is thread-safe. A
/// lock may be taken on one thread and ended on another.
///
/// Errors are raised as std::logic_error whose what() text is the message, a line feed and the
/// call stack, except for the plane views' Tarsil::Exception named there.
class D3D9CORE_API DataVideoD3D9 : public IDataVideo {
public:
    /// Holds a lock of a frame for a scope: locks in the constructor (a failure leaves nothing to
    /// undo) and unlocks in the destructor, also when the scope is left by an exception. The
    /// frame must outlive the AutoLock.
    class D3D9CORE_API AutoLock {
    public:
        /// Locks `video` with `flags`, as DataVideoD3D9::Lock does.
        /// @throws std::logic_error what Lock throws; nothing is held then.
        AutoLock(DataVideoD3D9& video, unsigned int flags);
        /// Unlocks the frame, as DataVideoD3D9::Unlock does. Never throws.
        ~AutoLock();
        /// Not copyable: one lock, ended once.
        AutoLock(const AutoLock&) = delete;
        /// Not assignable.
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        DataVideoD3D9& video;
    };

    /// Not copyable: frames are shared through their handles, or cloned with Clone.
    DataVideoD3D9(const DataVideoD3D9&) = delete;
    /// Not assignable.
    DataVideoD3D9& operator=(const DataVideoD3D9&) = delete;

    /// Adds a reference and returns the new count. Any thread.
    unsigned int AddRef() const override;
    /// The current reference count, for diagnostics. Any thread.
    unsigned int GetRefCount() const override;
    /// Drops a reference and returns the new count; at 0 the frame is destroyed on the calling
    /// thread, releasing its surface and its device reference (which may destroy the device).
    /// Any thread.
    unsigned int Release() const override;

    /// The duration, a signed 64-bit count; the smallest 64-bit value means "not set", as a new
    /// frame has it.
    long long GetDuration() const override;
    /// Sets the duration, unchecked.
    void SetDuration(long long value) override;
    /// The time stamp, a signed 64-bit count; the smallest 64-bit value means "not set", as a
    /// new frame has it.
    long long GetTimeStamp() const override;
    /// Sets the time stamp, unchecked.
    void SetTimeStamp(long long value) override;
    /// Moves the start later by `value` and shortens the duration by as much (plain arithmetic,
    /// no check of sign, range or the not-set value: a negative value moves the start back).
    void CutFromBegin(long long value) override;
    /// Acts as CutFromBegin(length) when `start` is the time stamp, as CutFromEnd(length)
    /// otherwise.
    void CutFromCenter(long long start, long long length) override;
    /// Shortens the duration by `value` (plain arithmetic, unchecked).
    void CutFromEnd(long long value) override;

    /// The visible width and height and the pixel aspect pair; the reference stays valid while
    /// the frame lives, and shows the next SetPixelAspect.
    const Tarsil::Conf::FrameInfo& GetFrameInfo() const override;
    /// The surface's width (the visible width rounded up by the device), at least the visible
    /// width.
    unsigned int GetAlignedWidth() const override;
    /// The surface's height (the visible height rounded up by the device), at least the visible
    /// height.
    unsigned int GetAlignedHeight() const override;
    /// The frame's pixel format, as it was made.
    Tarsil::PixFmt GetPixelFormat() const override;
    /// Always progressive (0).
    InterlaceMode GetInterlaceMode() const override;
    /// Ignored: frames of this library are progressive.
    void SetInterlaceMode(InterlaceMode mode) override;
    /// Stores the pair as given (not reduced, not checked: a zero denominator is stored too); the
    /// AVFrame shows it from the next Lock.
    void SetPixelAspect(int num, int den) override;

    /// The device that made the frame; the frame keeps it alive.
    const boost::intrusive_ptr<DeviceD3D9>& GetDevice() const;
    /// The frame's surface, shared with its clones; valid while the frame lives. Copy the
    /// CComPtr to keep the surface longer.
    const CComPtr<IDirect3DSurface9>& GetSurface() const;

    /// Locks the whole surface with D3DLOCK flags (passed unchanged; D3DLOCK_READONLY makes the
    /// writable plane view refuse) and fills the AVFrame view: the PixFmt value as its format,
    /// the aligned size, the pixel aspect pair, the planes' addresses and the pitch as their
    /// line size (NV12's chroma plane starts pitch x aligned height after the luma plane).
    /// @throws std::logic_error "Can't lock d3d surface" when Direct3D refuses the lock (the
    /// surface is already locked, by this frame or a clone: an earlier lock stays in place; also
    /// when it answers success without an address, and the surface is then left as it is).
    /// @throws std::logic_error "Unsuported pixel format" for a format without a known layout.
    /// @throws std::logic_error naming the pitch, the rows and the frame, when the lock's memory
    /// (pitch x the surface's rows) cannot hold every plane view. After either of the last two
    /// refusals the frame is unlocked.
    void Lock(unsigned int flags);
    /// Ends this frame's lock; every view of it becomes invalid. A frame that holds no lock
    /// leaves the surface alone, so that a lock held by a clone is not ended. The result of
    /// UnlockRect is not looked at: should Direct3D refuse it (real drivers do not refuse it for
    /// a locked surface), the frame counts as unlocked while the surface may stay locked, and
    /// later locks of it fail. Never throws.
    void Unlock();

private:
    friend class DeviceD3D9;

    // Throws std::logic_error, before taking anything, for a null surface, a surface whose
    // description cannot be read, and a surface that does not hold the frame: its format must
    // have the frame format's layout (NV12 for NV12, any 32-bit RGB format for the single-plane
    // 32-bit formats) and its size must be at least the frame's.
    DataVideoD3D9(
        Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, const boost::intrusive_ptr<DeviceD3D9>& device,
        CComPtr<IDirect3DSurface9>&& surface);
    // The same, taking over the caller's device reference (left in `device` when it throws).
    DataVideoD3D9(
        Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, boost::intrusive_ptr<DeviceD3D9>&& device,
        CComPtr<IDirect3DSurface9>&& surface);
    // A frame that still holds the lock unlocks the surface first.
    ~DataVideoD3D9() override;

    /// The AVFrame of the current lock; throws std::logic_error while unlocked.
    const AVFrame& GetFrame() const override;
    AVFrame& GetFrame() override;
    /// Views of one plane of the visible picture; throw std::logic_error while unlocked, then
    /// Tarsil::Exception for a plane the format lacks and, for the writable view, under a
    /// read-only lock (unless this is a writable clone).
    Details::PlaneTemplate<0> GetPlane(unsigned char plane) override;
    Details::PlaneTemplate<1> GetPlaneConst(unsigned char plane) const override;
    /// Not offered: each throws std::logic_error.
    Details::PlaneTemplate<1> GetExtraPlaneConst(ExtraPlane plane) const override;
    void SetExtraPlaneConst(ExtraPlane plane, const Details::PlaneTemplate<1>& data) override;
    boost::intrusive_ptr<IDataVideo> GetUnusedCopy() const override;
    void Subframe(unsigned int left, unsigned int top, unsigned int width, unsigned int height) override;
    /// A new frame on the same surface with this frame's format, geometry and time values,
    /// unlocked. A deep copy is not offered: it is logged and a shared clone is made instead.
    /// Throws std::logic_error, as the frame's constructor does, when the surface can no longer be
    /// described.
    boost::intrusive_ptr<IDataVideo> Clone(Tarsil::CloneMode mode) const override;
    /// PictirePadCommon on this frame under a lock of its own (D3DLOCK_DISCARD); the frame is
    /// unlocked afterwards, also when the operation fails.
    void PicturePad(
        unsigned int left, unsigned int top, unsigned int right, unsigned int bottom,
        const unsigned char* const colour) override;

    template <class PlaneT>
    PlaneT GetPlaneT(unsigned char plane) const;

    bool IsLocked() const { return lockedRect.pBits != nullptr; }

    Tarsil::RefCountImpl refCount;
    long long duration;
    long long timeStamp;
    Tarsil::PixFmt pixFmt;
    Tarsil::Conf::FrameInfo frameInfo;
    D3DSURFACE_DESC surfaceDesc;
    D3DLOCKED_RECT lockedRect;
    AVFrame avFrame;
    unsigned int lockFlags;
    bool writableClone;
    boost::intrusive_ptr<DeviceD3D9> deviceRef;
    CComPtr<IDirect3DSurface9> surface;
};

}  // namespace Tarsil::Proc
