// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// DeviceD3D9: the shared Direct3D 9 device of one display adapter, made for video work.
#pragma once

#include <D3D9Core/D3D9CoreExport.h>

#include <Tarsil/Conf/FrameInfo.h>
#include <Tarsil/Conf/PixFmt.h>
#include <Tarsil/Core/RefCount.h>
#include <Tarsil/Proc/IFactoryDataVideo.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>
#include <dxva2api.h>

#include <boost/intrusive_ptr.hpp>
#include <boost/thread/locks.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <condition_variable>
#include <vector>

namespace Tarsil::Ogl {
class IOglTask;
}  // namespace Tarsil::Ogl

namespace Tarsil::Proc {

class ConnectD3D92OpenGL;
class DataVideoD3D9;
class DeviceHolderD3D9;

/// The shared Direct3D 9 device of one display adapter, made for video work.
///
/// A device holds the runtime object, the Direct3D 9 device, a DXVA2 device manager with an open
/// device handle, the DXVA2 decoder and video-processor services and the pixel formats that the
/// adapter converts for display. It is the framework's frame factory: it allocates surfaces and
/// wraps them as DataVideoD3D9 frames.
///
/// Lifetime: devices are reference counted and made only by the registry (OpenDeviceD3D9 in
/// DeviceHolderD3D9.h); every caller of one adapter shares one device, and each frame keeps its
/// device alive. The last reference may go on any thread; the device then leaves the registry and
/// releases its Direct3D objects on that thread. No release of a device, a frame or a clone waits
/// for the OpenGL thread, so any of them may be made while holding any lock: a device with an
/// OpenGL bridge queues the bridge's close for the OpenGL thread and returns at once (on the
/// OpenGL thread itself the bridge is closed at once). The bridge keeps its own references to the
/// Direct3D device and runtime object, so their last references go only after the interop device
/// has closed and the shared surfaces have been unregistered and released, when the OpenGL
/// thread has run that close; a close queued after the OpenGL service has shut down (a device
/// released at process exit) never runs, and the bridge is left to the process's end. Release
/// every device before the library is unloaded.
///
/// Threads: every member may be called on any thread. The Direct3D 9 device is created
/// multithreaded (D3DCREATE_MULTITHREADED), so Direct3D serialises the calls made on it; the
/// library's own compound operations are guarded by the device: SurfaceCopy runs one copy at a
/// time, GetConnection opens the bridge once.
///
/// Errors are raised as std::logic_error whose what() text is the message, a line feed and the
/// call stack of the raising thread, unless a member says otherwise.
class D3D9CORE_API DeviceD3D9 : public IFactoryDataVideo {
public:
    /// Not copyable: a device is shared through its handles.
    DeviceD3D9(const DeviceD3D9&) = delete;
    /// Not assignable.
    DeviceD3D9& operator=(const DeviceD3D9&) = delete;

    /// Adds a reference and returns the new count. Any thread.
    unsigned int AddRef() const override;
    /// The current reference count, for diagnostics. Any thread.
    unsigned int GetRefCount() const override;
    /// Drops a reference and returns the new count; at 0 the device leaves the registry and is
    /// destroyed on the calling thread (see the class's lifetime rules). Any thread.
    unsigned int Release() const override;

    /// The DXVA2 device manager (IDirect3DDeviceManager9*), untyped and without a reference of
    /// the caller's own; valid while the device lives. Any thread.
    void* Handle() const;
    /// The Direct3D 9 device (IDirect3DDevice9*), untyped and without a reference of the caller's
    /// own; valid while the device lives. Any thread.
    void* DeviceHandle() const;
    /// Whether the runtime object is the extended one (Direct3DCreate9Ex, a WDDM driver). Any
    /// thread.
    bool IsWddm() const;
    /// The adapter ordinal the device was made for. Any thread.
    unsigned int GetAdapter() const;

    /// Whether a call on the device has answered that the driver removed, hung or lost it. A
    /// lost device stays lost: its operations keep failing with their usual errors, and
    /// OpenDeviceD3D9 no longer hands it out but makes a new device for the adapter. Frames and
    /// the bridge of a lost device release as usual. Any thread.
    ///
    /// How a loss is noticed depends on the runtime. On the extended runtime (IsWddm), every call
    /// that reaches the driver answers D3DERR_DEVICEREMOVED or D3DERR_DEVICEHUNG, so the first
    /// of the library's calls that meets the loss marks the device; nothing is asked besides. On
    /// the plain runtime a lost device renders nothing while its calls answer success, so the
    /// library asks TestCooperativeLevel at two places: when OpenDeviceD3D9 would hand the device
    /// out again (D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET mark it lost, and a new device is
    /// made), and after each SurfaceCopy's scene.
    bool IsLost() const;
    /// Marks the device lost when `hr` is D3DERR_DEVICEREMOVED, D3DERR_DEVICEHUNG,
    /// D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET, for callers that reach the device themselves
    /// (through DeviceHandle or Handle). Any thread; never throws.
    /// @param hr the result of a call on the device.
    /// @return whether `hr` was one of those codes.
    bool NoteResult(HRESULT hr);

    /// The formats this device converts for display, in test order (NV12 first); while the
    /// device has an OpenGL bridge, only those the bridge handles. The reference stays valid as
    /// long as the device lives. Any thread; never throws.
    const std::vector<Tarsil::PixFmt>& GetSupportedPixFmts() const override;

    /// The Direct3D format of a framework format: NV12 gives the FOURCC 'NV12', RGBA gives
    /// D3DFMT_A8B8G8R8, BGRA gives D3DFMT_A8R8G8B8 and BGR0 gives D3DFMT_X8R8G8B8. Any thread.
    /// @throws std::logic_error for every other value, naming it.
    static D3DFORMAT PixFmt2d3dfmt(const Tarsil::PixFmt format);

    /// One offscreen plain surface of exactly `width` x `height` in `format`, in the default
    /// pool. The caller owns the returned reference.
    /// @throws std::logic_error when Direct3D refuses it or answers success without a surface.
    CComPtr<IDirect3DSurface9> CreateRenderTargetSurface(
        unsigned int width, unsigned int height, const D3DFORMAT format);
    /// `count` (at least 1) DXVA2 surfaces of the size rounded up to a multiple of 16: decoder
    /// render targets when `target` is true, video-processor render targets otherwise. The
    /// caller owns the returned references.
    /// @throws std::logic_error on a count of 0 or above 256 (DXVA2's limit, refused before
    /// anything is allocated), D3DFMT_UNKNOWN, a DXVA2 failure or a success that left a surface
    /// out; nothing is kept then.
    std::vector<CComPtr<IDirect3DSurface9>> CreateSurfaces(
        unsigned int width, unsigned int height, const bool target, const D3DFORMAT format, unsigned int count);
    /// A new frame on a new decoder surface of the aligned size (rounded up to a multiple of 16);
    /// the frame keeps the visible size of `info` and a reference to this device.
    /// @throws std::logic_error as PixFmt2d3dfmt and CreateSurfaces do (an unmapped format, a
    /// refused surface).
    boost::intrusive_ptr<DataVideoD3D9> CreateDataVideoD3D9(Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info);
    /// A frame on the caller's surface, which the frame takes over. The surface must be of this
    /// device (not checked). A frame of a format that Lock does not map is made, and Lock
    /// refuses it.
    /// @throws std::logic_error for a null surface, one that cannot be described, or, for the
    /// formats that Lock maps, one whose format has not `pixFmt`'s layout or one smaller than
    /// `info`; the surface is not taken then.
    boost::intrusive_ptr<DataVideoD3D9> CreateDataVideoD3D9(
        Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, CComPtr<IDirect3DSurface9>&& surface);
    /// The frame factory's slot: the same as the first CreateDataVideoD3D9, with the same errors.
    boost::intrusive_ptr<IDataVideo> CreateData(
        Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info) const override;

    /// Copies `rc` of `src` into the same rectangle of `dst` (both surfaces of this device),
    /// converting the format on the way (YUV to RGB, BT.601 limited range on real drivers), in
    /// one scene. Copies on one device run one at a time; any thread.
    /// @throws std::logic_error when a surface is null or Direct3D refuses a step; the scene is
    /// closed again when the copy itself fails. A refused EndScene (real drivers do not refuse
    /// it after a scene was opened) is reported; the scene may then stay open, and later copies
    /// on the device fail to open theirs. On the plain runtime, whose lost device answers success
    /// and copies nothing, TestCooperativeLevel is asked after the scene: a failure raises
    /// "TestCooperativeLevel failed with hr = " and its code (D3DERR_DEVICELOST, for instance),
    /// and the device is lost (IsLost).
    void SurfaceCopy(const RECT& rc, const CComPtr<IDirect3DSurface9>& src, const CComPtr<IDirect3DSurface9>& dst);

    /// The device's OpenGL bridge, or null when there is none; the pointer stays valid while the
    /// device lives and belongs to the device. Only the first call tries to make it, opening the
    /// interop device on the OpenGL thread (through a task when called elsewhere), and starts the
    /// OpenGL service first if it has not started, so that GLEW reports the extension. Failures
    /// of the attempt (the plain runtime, no WGL_NV_DX_interop, an OpenGL context whose vendor
    /// is another adapter's, a refused interop device) are logged, not thrown.
    ///
    /// Safe on every thread, the OpenGL thread included, at any time: calls made while the first
    /// one is opening the bridge wait for its outcome and all get the same bridge or null, and
    /// the attempt's lines are logged once. No call waits for the OpenGL thread while holding a
    /// lock that another call needs, and a call from a task on the OpenGL thread runs the pending
    /// open itself instead of waiting for a task queued behind its own. With a bridge, the call
    /// takes no lock.
    /// @throws std::exception the OpenGL service's own failures, such as no OpenGL context, to
    /// the first caller; the attempt still counts, and later calls return null.
    ConnectD3D92OpenGL* GetConnection();

private:
    friend class DeviceHolderD3D9;

    using DestroyCallback = void (*)(DeviceD3D9*);

    static boost::intrusive_ptr<DeviceD3D9> Create(unsigned int adapter, DestroyCallback onDestroy);

    explicit DeviceD3D9(DestroyCallback onDestroy);
    ~DeviceD3D9() override;

    // The wait of a GetConnection that finds the attempt made or under way; `lock` holds
    // connectionMutex.
    ConnectD3D92OpenGL* AwaitConnection(boost::unique_lock<boost::mutex>& lock);
    void DestroyConnection();
    // On the plain runtime: asks TestCooperativeLevel and marks the device lost when it answers
    // the loss; whether it did. False at once on the extended runtime. For the registry, under
    // its mutex.
    bool NoticePlainRuntimeLoss();

    RefCountImpl refCount;
    bool connectionPending = true;
    // Owning; atomic because GetConnection and GetSupportedPixFmts read it without the mutex.
    std::atomic<ConnectD3D92OpenGL*> connection{nullptr};
    boost::mutex connectionMutex;
    // While the first GetConnection opens the bridge: set until it has published the outcome,
    // which connectionOpened announces. connectionTask is its queued open task while it waits
    // for one (not owned: the first caller holds it until it clears this); all three are guarded
    // by connectionMutex.
    bool connectionOpening = false;
    Tarsil::Ogl::IOglTask* connectionTask = nullptr;
    std::condition_variable_any connectionOpened;
    UINT resetToken = 0;
    bool isWddm = false;
    CComPtr<IDirect3D9> d3d;
    CComPtr<IDirect3DDevice9> device;
    CComPtr<IDirect3DDeviceManager9> deviceManager;
    CComPtr<IDirectXVideoDecoderService> decoderService;
    CComPtr<IDirectXVideoProcessorService> processorService;
    HANDLE deviceHandle = nullptr;
    unsigned int adapter = 0xFFFFFFFF;
    std::vector<Tarsil::PixFmt> supportedPixFmts;
    std::vector<Tarsil::PixFmt> interopPixFmts;
    D3DADAPTER_IDENTIFIER9 adapterIdentifier;
    boost::mutex deviceMutex;
    DestroyCallback onDestroy;
    // Set by the registry when it enters the device, so that the dying device knows without the
    // registry's mutex whether it has an entry to remove.
    std::atomic<bool> registered{false};
    // Set once by NoteResult; the registry reads it under its mutex.
    std::atomic<bool> lost{false};
};

}  // namespace Tarsil::Proc
