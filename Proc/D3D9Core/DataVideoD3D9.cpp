// SPDX-License-Identifier: BSD-2-Clause
#include <D3D9Core/DataVideoD3D9.h>

#include "Errors.h"
#include "Internal/PixFmtTable.h"

#include <Tarsil/Conf/PixFmtDescription.h>
#include <Tarsil/MediaUtils/PicturePad.h>

#include <glog/logging.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Tarsil::Proc {

namespace {

constexpr long long notSet = LLONG_MIN;
constexpr unsigned char maxPlanes = 8;

// Zeroes through the C library's memset. For records of the AVFrame's size it is several times
// faster than the string instruction into which compilers expand a memset of a known size, and
// Unlock runs on every frame.
void Zero(void* target, std::size_t size)
{
    static void* (*const volatile fill)(void*, int, std::size_t) = &std::memset;
    fill(target, 0, size);
}

// Time arithmetic wraps around in two's complement, as the processor does, instead of
// overflowing: values are not checked, and the not-set value is the smallest one.
long long Plus(long long a, long long b)
{
    return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}

long long Minus(long long a, long long b)
{
    return static_cast<long long>(static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b));
}

// A plane size from PixFmtDescription, widened with sign as the plane views take it.
unsigned long long Widened(int size)
{
    return static_cast<unsigned long long>(static_cast<long long>(size));
}

using PixFmtTable::LockedPlaneCount;
using PixFmtTable::MappedRows;
using PixFmtTable::PlanesFitLock;
using PixFmtTable::SurfaceFormatFits;

}  // namespace

DataVideoD3D9::DataVideoD3D9(
    Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, const boost::intrusive_ptr<DeviceD3D9>& device,
    CComPtr<IDirect3DSurface9>&& surface)
    : DataVideoD3D9(pixFmt, info, boost::intrusive_ptr<DeviceD3D9>(device), std::move(surface))
{
}

DataVideoD3D9::DataVideoD3D9(
    Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, boost::intrusive_ptr<DeviceD3D9>&& device,
    CComPtr<IDirect3DSurface9>&& surface)
    : duration(notSet), timeStamp(notSet), pixFmt(pixFmt), frameInfo(info), lockFlags(0), writableClone(false)
{
    if (!surface)
        D3D9CORE_THROW_LOGIC_ERROR("Can't create DataVideoD3D9: the surface is null");
    std::memset(&surfaceDesc, 0, sizeof(surfaceDesc));
    // Lock and the plane views trust the surface to hold the frame: a frame that does not fit
    // would hand out views beyond the surface's memory. A format whose layout Lock does not know
    // (a 10-bit decoder format, say) is not checked: Lock refuses such a frame before any view
    // exists.
    HRESULT hr = S_OK;
    D3D9CORE_CHECKED_CALL(
        Details::NoLossToNote, hr, surface->GetDesc(&surfaceDesc), true,
        "Can't create DataVideoD3D9: the surface can't be described, hr = " << hr);
    if (LockedPlaneCount(pixFmt) != 0 && (!SurfaceFormatFits(pixFmt, surfaceDesc.Format) ||
                                          info.width > surfaceDesc.Width || info.height > surfaceDesc.Height))
        D3D9CORE_THROW_LOGIC_ERROR(
            "Can't create DataVideoD3D9: a frame of pixel format "
            << PixFmtDescription::Find(pixFmt)->GetName() << " (" << static_cast<int>(pixFmt) << "), " << info.width
            << " x " << info.height << ", does not fit a surface of format " << static_cast<int>(surfaceDesc.Format)
            << ", " << surfaceDesc.Width << " x " << surfaceDesc.Height);
    std::memset(&lockedRect, 0, sizeof(lockedRect));
    Zero(&avFrame, sizeof(avFrame));
    deviceRef = std::move(device);
    this->surface.Attach(surface.Detach());
}

DataVideoD3D9::~DataVideoD3D9()
{
    // Clones share the surface: a lock left behind would make it unlockable for them.
    Unlock();
}

unsigned int DataVideoD3D9::AddRef() const
{
    return refCount.AddRefImpl();
}

unsigned int DataVideoD3D9::GetRefCount() const
{
    return refCount.GetRefCountImpl();
}

unsigned int DataVideoD3D9::Release() const
{
    const unsigned int left = refCount.ReleaseImpl();
    if (left == 0)
        delete this;
    return left;
}

long long DataVideoD3D9::GetDuration() const
{
    return duration;
}

void DataVideoD3D9::SetDuration(long long value)
{
    duration = value;
}

long long DataVideoD3D9::GetTimeStamp() const
{
    return timeStamp;
}

void DataVideoD3D9::SetTimeStamp(long long value)
{
    timeStamp = value;
}

void DataVideoD3D9::CutFromBegin(long long value)
{
    timeStamp = Plus(timeStamp, value);
    duration = Minus(duration, value);
}

void DataVideoD3D9::CutFromCenter(long long start, long long length)
{
    if (start == timeStamp)
        CutFromBegin(length);
    else
        CutFromEnd(length);
}

void DataVideoD3D9::CutFromEnd(long long value)
{
    duration = Minus(duration, value);
}

const Tarsil::Conf::FrameInfo& DataVideoD3D9::GetFrameInfo() const
{
    return frameInfo;
}

unsigned int DataVideoD3D9::GetAlignedWidth() const
{
    return surfaceDesc.Width;
}

unsigned int DataVideoD3D9::GetAlignedHeight() const
{
    return surfaceDesc.Height;
}

Tarsil::PixFmt DataVideoD3D9::GetPixelFormat() const
{
    return pixFmt;
}

IDataVideo::InterlaceMode DataVideoD3D9::GetInterlaceMode() const
{
    return static_cast<InterlaceMode>(0);
}

void DataVideoD3D9::SetInterlaceMode(InterlaceMode) {}

void DataVideoD3D9::SetPixelAspect(int num, int den)
{
    frameInfo = Tarsil::Conf::FrameInfo{frameInfo.width, frameInfo.height, num, den};
}

const boost::intrusive_ptr<DeviceD3D9>& DataVideoD3D9::GetDevice() const
{
    return deviceRef;
}

const CComPtr<IDirect3DSurface9>& DataVideoD3D9::GetSurface() const
{
    return surface;
}

void DataVideoD3D9::Lock(unsigned int flags)
{
    // Locked into a local record: a refused second lock must leave the first one in place.
    D3DLOCKED_RECT rect{};
    // A success without an address is refused without UnlockRect: nothing says that this call
    // locked the surface, and an UnlockRect would end a lock that this frame or a clone holds,
    // leaving their views on memory that is no longer mapped.
    HRESULT hr = S_OK;
    D3D9CORE_CHECKED_CALL(
        deviceRef->NoteResult, hr, surface->LockRect(&rect, nullptr, flags), rect.pBits != nullptr,
        "Can't lock d3d surface");
    lockedRect = rect;

    const int planes = LockedPlaneCount(pixFmt);
    if (planes == 0) {
        Unlock();
        D3D9CORE_THROW_LOGIC_ERROR("Unsuported pixel format");
    }

    if (!PlanesFitLock(pixFmt, frameInfo, surfaceDesc, rect)) {
        Unlock();
        D3D9CORE_THROW_LOGIC_ERROR(
            "Can't lock d3d surface: the locked memory (pitch "
            << rect.Pitch << " x " << MappedRows(surfaceDesc)
            << " rows) can't hold the planes of a frame of pixel format " << PixFmtDescription::Find(pixFmt)->GetName()
            << ", " << frameInfo.width << " x " << frameInfo.height);
    }

    unsigned char* const bits = static_cast<unsigned char*>(rect.pBits);
    avFrame.format = static_cast<int>(pixFmt);
    avFrame.width = static_cast<int>(surfaceDesc.Width);
    avFrame.height = static_cast<int>(surfaceDesc.Height);
    avFrame.key_frame = 0;
    avFrame.sample_aspect_ratio.num = frameInfo.pixelAspectNum;
    avFrame.sample_aspect_ratio.den = frameInfo.pixelAspectDen;
    avFrame.data[0] = bits;
    avFrame.linesize[0] = rect.Pitch;
    if (planes == 2) {
        // NV12's chroma plane follows all rows of the surface, not only the visible ones.
        avFrame.data[1] = bits + static_cast<long long>(rect.Pitch) * surfaceDesc.Height;
        avFrame.linesize[1] = rect.Pitch;
    }
    lockFlags = flags;
}

void DataVideoD3D9::Unlock()
{
    if (!IsLocked())
        return;
    surface->UnlockRect();
    lockFlags = 0;
    lockedRect.Pitch = 0;
    lockedRect.pBits = nullptr;
    Zero(&avFrame, sizeof(avFrame));
}

DataVideoD3D9::AutoLock::AutoLock(DataVideoD3D9& video, unsigned int flags) : video(video)
{
    video.Lock(flags);
}

DataVideoD3D9::AutoLock::~AutoLock()
{
    video.Unlock();
}

const AVFrame& DataVideoD3D9::GetFrame() const
{
    if (!IsLocked())
        D3D9CORE_THROW_LOGIC_ERROR("Can't get AVFrame. DataVideoD3D9 isn't locked");
    return avFrame;
}

AVFrame& DataVideoD3D9::GetFrame()
{
    if (!IsLocked())
        D3D9CORE_THROW_LOGIC_ERROR("Can't get AVFrame. DataVideoD3D9 isn't locked");
    return avFrame;
}

template <class PlaneT>
PlaneT DataVideoD3D9::GetPlaneT(unsigned char plane) const
{
    if (!IsLocked())
        D3D9CORE_THROW_LOGIC_ERROR("Can't get Plane. DataVideoD3D9 isn't locked");
    const PixFmtDescription* const description = PixFmtDescription::Find(pixFmt);
    if (plane >= maxPlanes || avFrame.data[plane] == nullptr || avFrame.linesize[plane] == 0)
        D3D9CORE_THROW_EXCEPTION(
            "Invalid plane index " << static_cast<unsigned int>(plane) << " for pixel format "
                                   << description->GetName());
    if constexpr (std::is_same_v<PlaneT, Details::PlaneTemplate<0>>) {
        if (!writableClone && (lockFlags & D3DLOCK_READONLY) != 0)
            D3D9CORE_THROW_EXCEPTION("Can't get Plane, memory is read only");
    }
    return PlaneT(
        avFrame.data[plane], static_cast<long long>(avFrame.linesize[plane]),
        Widened(description->GetPlanWidthSize(static_cast<int>(frameInfo.width), plane)),
        Widened(description->GetPlanHeight(static_cast<int>(frameInfo.height), plane)), 0, false);
}

Details::PlaneTemplate<0> DataVideoD3D9::GetPlane(unsigned char plane)
{
    return GetPlaneT<Details::PlaneTemplate<0>>(plane);
}

Details::PlaneTemplate<1> DataVideoD3D9::GetPlaneConst(unsigned char plane) const
{
    return GetPlaneT<Details::PlaneTemplate<1>>(plane);
}

Details::PlaneTemplate<1> DataVideoD3D9::GetExtraPlaneConst(ExtraPlane) const
{
    D3D9CORE_THROW_LOGIC_ERROR(
        "Error: function 'Tarsil::Proc::DataVideoD3D9::GetExtraPlaneConst' does not implemented");
}

void DataVideoD3D9::SetExtraPlaneConst(ExtraPlane, const Details::PlaneTemplate<1>&)
{
    D3D9CORE_THROW_LOGIC_ERROR(
        "Error: function 'Tarsil::Proc::DataVideoD3D9::SetExtraPlaneConst' does not implemented");
}

boost::intrusive_ptr<IDataVideo> DataVideoD3D9::GetUnusedCopy() const
{
    D3D9CORE_THROW_LOGIC_ERROR("Error: function 'Tarsil::Proc::DataVideoD3D9::GetUnusedCopy' does not implemented");
}

void DataVideoD3D9::Subframe(unsigned int, unsigned int, unsigned int, unsigned int)
{
    D3D9CORE_THROW_LOGIC_ERROR("Error: function 'Tarsil::Proc::DataVideoD3D9::Subframe' does not implemented");
}

boost::intrusive_ptr<IDataVideo> DataVideoD3D9::Clone(Tarsil::CloneMode mode) const
{
    CComPtr<IDirect3DSurface9> shared = surface;
    const boost::intrusive_ptr<DataVideoD3D9> clone(new DataVideoD3D9(pixFmt, frameInfo, deviceRef, std::move(shared)));
    if (mode == Tarsil::CloneMode::ShallowWritable)
        clone->writableClone = true;
    if (mode == Tarsil::CloneMode::Deep)
        LOG(WARNING) << "DataVideoD3D9::Clone: Deep mode is disabled, Shallow copy was done! ";
    clone->duration = duration;
    clone->timeStamp = timeStamp;
    return clone;
}

void DataVideoD3D9::PicturePad(
    unsigned int left, unsigned int top, unsigned int right, unsigned int bottom, const unsigned char* const colour)
{
    const AutoLock lock(*this, D3DLOCK_DISCARD);
    const boost::intrusive_ptr<const IDataVideo> self(this);
    PictirePadCommon(self, left, top, right, bottom, colour);
}

}  // namespace Tarsil::Proc
