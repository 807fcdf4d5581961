// SPDX-License-Identifier: BSD-2-Clause
#include <D3D9Core/DeviceD3D9.h>

#include <D3D9Core/DataVideoD3D9.h>
#include "DeviceD3D9Internal.h"
#include "Errors.h"
#include "Internal/PixFmtTable.h"
#include "Internal/SystemLibrary.h"

#include <Tarsil/Conf/PixFmtDescription.h>
#include <Tarsil/Core/DyLib.h>

#include <boost/thread/lock_guard.hpp>
#include <glog/logging.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <utility>

// The printed forms of the records that the copy's error text carries. They live in the global
// namespace, beside the SDK's records, so that the message composition finds them.
static std::ostream& operator<<(std::ostream& stream, const D3DSURFACE_DESC& desc)
{
    // Enumerations go out as plain numbers, so D3DFMT_X8R8G8B8 reads as 22 in the text. A zeroed
    // record, which SurfaceCopy prints when GetDesc gives nothing, still comes out complete.
    return stream << "{Format = " << static_cast<int>(desc.Format) << ", Type = " << static_cast<int>(desc.Type)
                  << ", Usage = " << desc.Usage << ", Pool = " << static_cast<int>(desc.Pool)
                  << ", MultiSampleType = " << static_cast<int>(desc.MultiSampleType)
                  << ", MultiSampleQuality = " << desc.MultiSampleQuality << ", Width = " << desc.Width
                  << ", Height = " << desc.Height << "}";
}

static std::ostream& operator<<(std::ostream& stream, const RECT& rc)
{
    return stream << "{left = " << rc.left << ", top = " << rc.top << ", right = " << rc.right
                  << ", bottom = " << rc.bottom << "}";
}

namespace Tarsil::Proc {

namespace {

using Direct3DCreate9ExProc = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);

// Behaviour flags of the device: FPU_PRESERVE | MULTITHREADED | PUREDEVICE | HARDWARE_VERTEXPROCESSING.
constexpr DWORD deviceBehaviourFlags = 0x56;

// DXVA2 makes at most this many surfaces in one call (back buffers 0 to 255).
constexpr unsigned int maxSurfacesPerCall = 256;

// Rounds up to a multiple of 16 by stepping past the boundary and clearing the low four bits: 1080
// becomes 1095 and then 1088, while 1920 becomes 1935 and falls back to 1920.
unsigned int AlignTo16(unsigned int value)
{
    return (value + 15u) & ~15u;
}

// Closes a DXVA2 device handle unless it has been handed on. Keeps no reference to the manager,
// which must outlive the guard.
class DeviceHandleGuard {
public:
    DeviceHandleGuard(IDirect3DDeviceManager9* manager, HANDLE handle) : manager(manager), handle(handle) {}
    ~DeviceHandleGuard()
    {
        // A null handle means that Dismiss has run, or that there was nothing to close. The
        // manager is then not touched, so the guard may outlive the caller's hold on it.
        if (manager && handle)
            manager->CloseDeviceHandle(handle);
    }
    // A copy would close the same handle a second time.
    DeviceHandleGuard(const DeviceHandleGuard&) = delete;
    DeviceHandleGuard& operator=(const DeviceHandleGuard&) = delete;

    // Gives the handle to the caller, who must close it from now on, and leaves the guard with
    // nothing to do.
    HANDLE Dismiss()
    {
        HANDLE result = handle;
        handle = nullptr;
        return result;
    }

private:
    IDirect3DDeviceManager9* manager;
    HANDLE handle;
};

// Moves the reference without touching the object's count: Detach leaves `from` null, and Attach
// releases whatever `to` held before and takes the pointer as it is. It raises nothing, which
// Create relies on while it fills the new device.
template <class T>
void MoveInto(CComPtr<T>& to, CComPtr<T>& from)
{
    to.Attach(from.Detach());
}

}  // namespace

CComPtr<IDirect3D9> LoadDirect3D9(bool* isWddm)
{
    CComPtr<IDirect3D9> result;
    // Cleared first, so that the fallback and the total failure both leave false behind.
    if (isWddm)
        *isWddm = false;

    LOG(INFO) << "try load D3D9 WDDM version(Direct3DCreate9Ex)";
    {
        Tarsil::Core::DyLib library;
        if (OpenSystemLibrary(library, "d3d9.dll")) {
            // The function is looked up by name instead of being linked, so a system whose
            // d3d9.dll lacks it ends up in the fallback below and not in a failure to load this
            // library.
            auto create = reinterpret_cast<Direct3DCreate9ExProc>(library.GetProc("Direct3DCreate9Ex"));
            if (create) {
                CComPtr<IDirect3D9Ex> extended;
                if (SUCCEEDED(create(D3D_SDK_VERSION, &extended)) && extended) {
                    // The query gives `result` a reference of its own, so the object survives when
                    // `extended` goes out of scope.
                    extended->QueryInterface(__uuidof(IDirect3D9), reinterpret_cast<void**>(&result));
                    // The flag follows the object actually returned: a failed query falls back to
                    // the plain runtime below, which is not the extended one.
                    if (result && isWddm)
                        *isWddm = true;
                }
            }
        }
        // The library handle goes here; the runtime stays loaded, as it is also linked directly.
    }

    if (!result) {
        LOG(INFO) << "try load D3D9 no WDDM version(Direct3DCreate9)";
        // Direct3DCreate9 returns a pointer that already carries a reference. Attach takes that
        // one over; an assignment would add a second one that nobody releases. Null passes through
        // as the answer for "no runtime".
        result.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    }
    return result;
}

DeviceD3D9::DeviceD3D9(DestroyCallback onDestroy) : onDestroy(onDestroy) {}

DeviceD3D9::~DeviceD3D9()
{
    // Comes first, while all members are intact: FindOrCreate may be reading this device under the
    // registry's mutex, and the callback waits for that mutex. For the same reason the last
    // reference to a registered device must not be dropped by a thread that holds the mutex, as it
    // would wait for itself.
    if (onDestroy)
        onDestroy(this);
    DestroyConnection();
    // The handle belongs to the manager, so it is closed here, before the member pointers release
    // the manager and the device.
    if (deviceManager && deviceHandle)
        deviceManager->CloseDeviceHandle(deviceHandle);
}

boost::intrusive_ptr<DeviceD3D9> DeviceD3D9::Create(unsigned int adapter, DestroyCallback onDestroy)
{
    // The locals are declared in the order of acquisition, so a failure releases them in reverse,
    // and the device handle is closed before its manager goes.
    bool isWddm = false;
    CComPtr<IDirect3D9> d3d = LoadDirect3D9(&isWddm);
    if (!d3d)
        D3D9CORE_THROW_LOGIC_ERROR("Direct3DCreate9 failed");

    POINT origin;
    origin.x = 0;
    origin.y = 0;
    // No window is made for the device: whichever window covers the screen's top left point serves
    // as both the focus window and the presentation window.
    HWND window = WindowFromPoint(origin);

    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    // With a windowed device, zero sizes let the runtime take them from the window's client area.
    parameters.BackBufferWidth = 0;
    parameters.BackBufferHeight = 0;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.MultiSampleQuality = 0;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.EnableAutoDepthStencil = FALSE;
    parameters.AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    parameters.Flags = D3DPRESENTFLAG_VIDEO;
    parameters.FullScreen_RefreshRateInHz = 0;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;

    // No device exists yet whose loss a result could tell.
    using Details::NoLossToNote;
    HRESULT hr = S_OK;
    CComPtr<IDirect3DDevice9> device;
    // The call is CreateDevice on either runtime. The text still names CreateDeviceEx, and callers
    // match it exactly (see ErrorTexts.h).
    D3D9CORE_CHECKED_CALL(
        NoLossToNote, hr,
        d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, deviceBehaviourFlags, &parameters, &device),
        device != nullptr, "IDirect3D9Ex::CreateDeviceEx failed with code " << hr);

    device->Reset(&parameters);

    // The manager hands out this token when it is made and accepts a device in ResetDevice only
    // together with it, so it is kept in the finished object too.
    UINT resetToken = 0;
    CComPtr<IDirect3DDeviceManager9> deviceManager;
    D3D9CORE_CHECKED_CALL(
        NoLossToNote, hr, DXVA2CreateDirect3DDeviceManager9(&resetToken, &deviceManager), deviceManager != nullptr,
        "DXVA2CreateDirect3DDeviceManager9 failed with code " << hr);

    // The manager has no device until this call, and both the device handle and the video services
    // below depend on one.
    D3D9CORE_CHECKED_CALL(
        NoLossToNote, hr, deviceManager->ResetDevice(device, resetToken), true,
        "IDirect3DDeviceManager9::ResetDevice failed with code " << hr);

    HANDLE deviceHandle = nullptr;
    D3D9CORE_CHECKED_CALL(
        NoLossToNote, hr, deviceManager->OpenDeviceHandle(&deviceHandle), deviceHandle != nullptr,
        "IDirect3DDeviceManager9::OpenDeviceHandle failed with code " << hr);
    // Covers the stretch in which a failing service request would otherwise leave the handle open.
    // Its duty ends at Dismiss, when the new object takes the handle.
    DeviceHandleGuard handleGuard(deviceManager, deviceHandle);

    CComPtr<IDirectXVideoDecoderService> decoderService;
    D3D9CORE_CHECKED_CALL(
        NoLossToNote, hr,
        deviceManager->GetVideoService(
            deviceHandle, __uuidof(IDirectXVideoDecoderService), reinterpret_cast<void**>(&decoderService)),
        decoderService != nullptr,
        "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoDecoderService failed with code " << hr);

    CComPtr<IDirectXVideoProcessorService> processorService;
    D3D9CORE_CHECKED_CALL(
        NoLossToNote, hr,
        deviceManager->GetVideoService(
            deviceHandle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&processorService)),
        processorService != nullptr,
        "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoProcessorService failed with code " << hr);

    // From here on a failure destroys the object, whose destructor closes the handle.
    boost::intrusive_ptr<DeviceD3D9> result(new DeviceD3D9(onDestroy));
    result->isWddm = isWddm;
    result->adapter = adapter;
    result->resetToken = resetToken;
    // The handle changes owner here, and the manager that must close it follows a few lines below.
    // Nothing between the two may throw, or the destructor would find a handle without its
    // manager.
    result->deviceHandle = handleGuard.Dismiss();
    MoveInto(result->d3d, d3d);
    MoveInto(result->decoderService, decoderService);
    MoveInto(result->processorService, processorService);
    MoveInto(result->device, device);
    MoveInto(result->deviceManager, deviceManager);

    // A format is kept when the adapter's hardware can convert it to X8R8G8B8, the back buffer's
    // format. PixFmt2d3dfmt throws for a format without a Direct3D counterpart, so each probed
    // format needs one in the table, or no device can be created at all.
    for (const Tarsil::PixFmt format : PixFmtTable::ProbedPixFmts()) {
        if (SUCCEEDED(result->d3d->CheckDeviceFormatConversion(
                adapter, D3DDEVTYPE_HAL, PixFmt2d3dfmt(format), D3DFMT_X8R8G8B8)))
            result->supportedPixFmts.push_back(format);
    }
    // A subset in the same order, worked out once, so that GetSupportedPixFmts only has to choose
    // between two finished lists.
    std::copy_if(
        result->supportedPixFmts.begin(), result->supportedPixFmts.end(), std::back_inserter(result->interopPixFmts),
        PixFmtTable::ReportedWithBridge);

    // The throw drops the only reference and runs the destructor. Its callback finds the device
    // not yet registered and returns before locking, which matters because OpenDeviceD3D9 holds
    // the registry's mutex during this call.
    if (result->supportedPixFmts.empty())
        D3D9CORE_THROW_EXCEPTION("No supported pixel formats were found");

    D3D9CORE_CHECKED_CALL(
        NoLossToNote, hr, result->d3d->GetAdapterIdentifier(adapter, 0, &result->adapterIdentifier), true,
        "IDirect3D9Ex::GetAdapterIdentifier failed with code " << hr);

    return result;
}

unsigned int DeviceD3D9::AddRef() const
{
    return refCount.AddRefImpl();
}

unsigned int DeviceD3D9::GetRefCount() const
{
    return refCount.GetRefCountImpl();
}

unsigned int DeviceD3D9::Release() const
{
    // The count is kept in a local because the object may be gone by the time it is returned. Once
    // it has reached 0, FindOrCreate can't revive the device: TryAddRefImpl fails and a new device
    // is made.
    const unsigned int left = refCount.ReleaseImpl();
    if (left == 0)
        delete this;
    return left;
}

// Gives the device manager, not the device itself. The pointer is borrowed: no reference is added,
// so it is good only while this object lives.
void* DeviceD3D9::Handle() const
{
    return deviceManager.p;
}

// The Direct3D device, borrowed in the same way as the manager from Handle.
void* DeviceD3D9::DeviceHandle() const
{
    return device.p;
}

bool DeviceD3D9::IsWddm() const
{
    return isWddm;
}

unsigned int DeviceD3D9::GetAdapter() const
{
    return adapter;
}

bool DeviceD3D9::IsLost() const
{
    return lost.load(std::memory_order_acquire);
}

// Returns true for each of the four loss codes, whether or not the loss was known, and false for
// everything else, including other failures such as lack of video memory. The exchange tells the
// first report from later ones: two threads that both get D3DERR_DEVICELOST both receive true, but
// only one writes the warning.
bool DeviceD3D9::NoteResult(HRESULT hr)
{
    if (hr != D3DERR_DEVICEREMOVED && hr != D3DERR_DEVICEHUNG && hr != D3DERR_DEVICELOST && hr != D3DERR_DEVICENOTRESET)
        return false;
    if (!lost.exchange(true, std::memory_order_acq_rel))
        LOG(WARNING) << "The Direct3D 9 device of adapter " << adapter << " is lost (hr = " << hr
                     << "): the next OpenDeviceD3D9 of the adapter makes a new device";
    return true;
}

// FindOrCreate asks this before it hands out an existing device. D3DERR_DEVICENOTRESET counts as a
// loss as well, so a device that could be reset is replaced instead.
bool DeviceD3D9::NoticePlainRuntimeLoss()
{
    // The plain runtime's lost device renders nothing and answers success, so only this call
    // tells. The extended runtime's calls answer the loss themselves.
    return !isWddm && NoteResult(device->TestCooperativeLevel());
}

// While a connection exists the narrower list is given. The reference points into this object, and
// a caller that keeps it across a change of the connection goes on seeing the earlier choice.
const std::vector<Tarsil::PixFmt>& DeviceD3D9::GetSupportedPixFmts() const
{
    return connection.load(std::memory_order_acquire) ? interopPixFmts : supportedPixFmts;
}

// Never answers D3DFMT_UNKNOWN: a format missing from the table raises a logic error that names
// it.
D3DFORMAT DeviceD3D9::PixFmt2d3dfmt(const Tarsil::PixFmt format)
{
    const D3DFORMAT mapped = PixFmtTable::D3DFormatOf(format);
    if (mapped != D3DFMT_UNKNOWN)
        return mapped;
    D3D9CORE_THROW_LOGIC_ERROR(
        "pixel format " << Tarsil::PixFmtDescription::Find(format)->GetName() << " unsupported by d3d9");
}

// Makes an offscreen plain surface in the default pool, with the width and height exactly as
// given, whereas CreateSurfaces rounds them up. A loss met on the way is recorded through
// NoteResult.
CComPtr<IDirect3DSurface9> DeviceD3D9::CreateRenderTargetSurface(
    unsigned int width, unsigned int height, const D3DFORMAT format)
{
    CComPtr<IDirect3DSurface9> result;
    HRESULT hr = S_OK;
    D3D9CORE_CHECKED_CALL(
        NoteResult, hr, device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_DEFAULT, &result, nullptr),
        result != nullptr,
        "Can't create offscreen plain surface: width = " << width << ", height = " << height << ", format = "
                                                         << static_cast<int>(format) << ", hr = " << hr);
    return result;
}

std::vector<CComPtr<IDirect3DSurface9>> DeviceD3D9::CreateSurfaces(
    unsigned int width, unsigned int height, const bool target, const D3DFORMAT format, unsigned int count)
{
    static_assert(
        sizeof(CComPtr<IDirect3DSurface9>) == sizeof(IDirect3DSurface9*),
        "DXVA2 fills the vector's entries as an array of interface pointers");

    const unsigned int alignedWidth = AlignTo16(width);
    const unsigned int alignedHeight = AlignTo16(height);
    if (count == 0)
        D3D9CORE_THROW_LOGIC_ERROR("Can't create 0 surfaces: at least one surface is needed");
    // The vector is made before DXVA2 is asked: a count that no device accepts must not cost its
    // memory (a caller's -1 would be 32 GiB of pointers).
    if (count > maxSurfacesPerCall)
        D3D9CORE_THROW_LOGIC_ERROR(
            "Can't create " << count << " surfaces: at most " << maxSurfacesPerCall << " surfaces are made at once");
    if (format == D3DFMT_UNKNOWN)
        D3D9CORE_THROW_LOGIC_ERROR("Can't use D3DFMT_UNKNOWN");

    // All entries start null. The check for 0 above is needed twice over: front() requires an
    // entry, and count - 1 would wrap round to the largest unsigned value.
    std::vector<CComPtr<IDirect3DSurface9>> surfaces(count);
    const DWORD dxvaType = target ? DXVA2_VideoDecoderRenderTarget : DXVA2_VideoProcessorRenderTarget;
    // A success that leaves an entry null counts as a failure. The surfaces that were made are
    // then released with the vector.
    const auto allMade = [&surfaces] {
        return std::all_of(surfaces.begin(), surfaces.end(), [](const CComPtr<IDirect3DSurface9>& surface) {
            return surface != nullptr;
        });
    };
    HRESULT hr = S_OK;
    // DXVA2 takes the number of back buffers, which come on top of the first surface: 1 surface is
    // asked for as 0, and 256 as 255. The address of the raw pointer is passed so that the call
    // fills the entries in a row, each CComPtr then owning the reference it received.
    D3D9CORE_CHECKED_CALL(
        NoteResult, hr,
        decoderService->CreateSurface(
            alignedWidth, alignedHeight, count - 1, format, D3DPOOL_DEFAULT, 0, dxvaType, &surfaces.front().p, nullptr),
        allMade(),
        "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = "
            << alignedWidth << ", height = " << alignedHeight << ", count = " << count
            << ", format = " << static_cast<int>(format) << ", target = " << target << ", hr = " << hr);
    return surfaces;
}

boost::intrusive_ptr<DataVideoD3D9> DeviceD3D9::CreateDataVideoD3D9(
    Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info)
{
    const D3DFORMAT format = PixFmt2d3dfmt(pixFmt);
    CComPtr<IDirect3DSurface9> surface;
    {
        // The surface may be larger than the frame: for 1920x1080 it is 1920x1088, while `info`
        // goes on unchanged with 1080 lines.
        std::vector<CComPtr<IDirect3DSurface9>> surfaces = CreateSurfaces(info.width, info.height, true, format, 1);
        // Takes the only entry out of the vector, so the frame becomes the surface's sole owner
        // here.
        MoveInto(surface, surfaces.front());
    }
    return CreateDataVideoD3D9(pixFmt, info, std::move(surface));
}

// Wraps a surface that the caller already has. The frame keeps the device alive through its own
// reference, so the device can't go before its frames.
boost::intrusive_ptr<DataVideoD3D9> DeviceD3D9::CreateDataVideoD3D9(
    Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, CComPtr<IDirect3DSurface9>&& surface)
{
    if (!surface)
        D3D9CORE_THROW_LOGIC_ERROR("Can't create DataVideoD3D9: the surface is null");
    // The frame takes over this reference to the device.
    return boost::intrusive_ptr<DataVideoD3D9>(
        new DataVideoD3D9(pixFmt, info, boost::intrusive_ptr<DeviceD3D9>(this), std::move(surface)));
}

boost::intrusive_ptr<IDataVideo> DeviceD3D9::CreateData(
    Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info) const
{
    // Making a surface may mark the device as lost, and the frame holds a non-const device, so the
    // const of the interface is dropped here.
    return const_cast<DeviceD3D9*>(this)->CreateDataVideoD3D9(pixFmt, info);
}

void DeviceD3D9::SurfaceCopy(
    const RECT& rc, const CComPtr<IDirect3DSurface9>& src, const CComPtr<IDirect3DSurface9>& dst)
{
    if (!src)
        D3D9CORE_THROW_LOGIC_ERROR("Can't copy surfaces: the source surface is null");
    if (!dst)
        D3D9CORE_THROW_LOGIC_ERROR("Can't copy surfaces: the destination surface is null");

    // The device is created multithreaded, but that protects single calls only. The mutex keeps
    // one copy's BeginScene, StretchRect and EndScene together, so that another thread's copy
    // can't open a scene inside this one.
    const boost::lock_guard<boost::mutex> lock(deviceMutex);
    HRESULT hr = S_OK;
    D3D9CORE_CHECKED_CALL(NoteResult, hr, device->BeginScene(), true, "BeginScene failed with hr = " << hr);

    // The same rectangle serves both sides, so the pixels keep their position and size and no
    // filter is needed. The result is checked by hand and not by the macro, because the scene has
    // to be closed before anything is thrown.
    hr = device->StretchRect(src, &rc, dst, &rc, D3DTEXF_NONE);
    NoteResult(hr);
    if (FAILED(hr)) {
        D3DSURFACE_DESC inDesc;
        D3DSURFACE_DESC outDesc;
        // Zeroed so that a GetDesc that fails as well, as it may on a lost device, prints zeros
        // and not stray memory.
        std::memset(&inDesc, 0, sizeof(inDesc));
        std::memset(&outDesc, 0, sizeof(outDesc));
        src->GetDesc(&inDesc);
        dst->GetDesc(&outDesc);
        // Close the scene, or every later copy on this device would fail to open one.
        device->EndScene();
        // `hr` still holds StretchRect's result here, since the one from EndScene above is not
        // stored.
        D3D9CORE_THROW_LOGIC_ERROR(
            "StretchRect failed with hr = " << hr << ", rc = " << rc << ", in surface description = " << inDesc
                                            << ", out surface description = " << outDesc);
    }

    D3D9CORE_CHECKED_CALL(NoteResult, hr, device->EndScene(), true, "EndScene failed with hr = " << hr);

    // On the plain runtime a lost device's scene answers success and copies nothing.
    if (!isWddm)
        D3D9CORE_CHECKED_CALL(
            NoteResult, hr, device->TestCooperativeLevel(), true, "TestCooperativeLevel failed with hr = " << hr);
}

}  // namespace Tarsil::Proc
