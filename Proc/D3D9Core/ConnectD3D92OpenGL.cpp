// SPDX-License-Identifier: BSD-2-Clause
// ConnectD3D92OpenGL, the OpenGL bridge of a device. This one source is compiled twice:
// - into the library, for the device's side: GetConnection, which refuses or opens the bridge and
//   logs why, and DestroyConnection. It loads the bridge's module only for a device that gets
//   past its own checks (Internal/BridgeLoader finds, loads and pins it), so that a program that
//   never gets a bridge loads neither OpenGL, GLEW nor the OpenGL service;
// - with D3D9CORE_BRIDGE_MODULE defined, into that module, D3D9CoreBridge: the opening of the
//   interop device on the OpenGL thread, the bridge itself with its shared surfaces and
//   transfers, and the entry point through which the library calls them
//   (Internal/BridgeInterface.h).
#include <D3D9Core/ConnectD3D92OpenGL.h>

#include "Errors.h"
#include "Internal/BridgeInterface.h"

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <glog/logging.h>

#if !defined(D3D9CORE_BRIDGE_MODULE)

#include <D3D9Core/DeviceD3D9.h>
#include "Internal/BridgeLoader.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/locks.hpp>

namespace Tarsil::Proc {

ConnectD3D92OpenGL* DeviceD3D9::GetConnection()
{
    if (ConnectD3D92OpenGL* existing = connection.load(std::memory_order_acquire))
        return existing;
    boost::unique_lock<boost::mutex> lock(connectionMutex);
    if (!connectionPending)
        return AwaitConnection(lock);
    connectionPending = false;

    if (interopPixFmts.empty()) {
        LOG(INFO) << "There is no supported pixel formats to work with NV_DX_interop";
        return nullptr;
    }
    if (!isWddm) {
        LOG(INFO) << "Is not WDDM";
        return nullptr;
    }
    // The module, and with it the OpenGL service, loads here, for the first device that gets
    // this far.
    const BridgeModule* bridge = LoadBridgeModule();
    if (!bridge)
        return nullptr;
    // No task of the service can run before it has started, so none can be waiting for this lock.
    if (!bridge->interopSupported()) {
        LOG(INFO) << "NV_DX_interop unsupported";
        return nullptr;
    }

    // The open runs without the lock. A later caller waits for connectionOpened; one on the
    // OpenGL thread runs the queued task itself first (see AwaitConnection), so a task of the
    // OpenGL thread that asks for the bridge never waits for a task queued behind it.
    connectionOpening = true;
    HANDLE handle = nullptr;
    Tarsil::Ogl::IOglTask* task = nullptr;
    ConnectD3D92OpenGL* created = nullptr;
    try {
        const unsigned int ordinal = adapter;
        if (bridge->isOpenGLThread()) {
            lock.unlock();
            handle = bridge->openDevice(this, ordinal, d3d, device);
        } else {
            // Queued under the lock: whoever sees the pending task finds it queued.
            task = bridge->queueOpenDevice(&handle, this, ordinal, d3d, device);
            connectionTask = task;
            lock.unlock();
            bridge->waitForTask(task);
        }
        lock.lock();
        if (handle) {
            LOG(INFO) << "Connection d3d9 device with OpenGL context successfully created(NV_DX_interop)";
            created = bridge->createBridge(this, handle, d3d, device);
        } else {
            LOG(INFO) << "Can't open d3d9 device with OpenGL context(NV_DX_interop)";
        }
    } catch (...) {
        // The attempt counts all the same: the waiters get no bridge.
        if (!lock.owns_lock())
            lock.lock();
        connectionTask = nullptr;
        connectionOpening = false;
        connectionOpened.notify_all();
        if (task)
            bridge->releaseTask(task);
        throw;
    }
    connection.store(created, std::memory_order_release);
    connectionTask = nullptr;
    connectionOpening = false;
    connectionOpened.notify_all();
    if (task)
        bridge->releaseTask(task);
    return created;
}

ConnectD3D92OpenGL* DeviceD3D9::AwaitConnection(boost::unique_lock<boost::mutex>& lock)
{
    // A pending task means the module is loaded.
    const BridgeModule* bridge = connectionTask ? LoadBridgeModule() : nullptr;
    if (bridge && bridge->isOpenGLThread()) {
        // The first caller waits for this task, which is queued behind the task that runs here:
        // run it now. Its outcome, or its failure, is the first caller's to report.
        Tarsil::Ogl::IOglTask* pending = connectionTask;
        bridge->retainTask(pending);
        lock.unlock();
        try {
            bridge->waitForTask(pending);
        } catch (...) {
        }
        bridge->releaseTask(pending);
        lock.lock();
    }
    connectionOpened.wait(lock, [this] { return !connectionOpening; });
    return connection.load(std::memory_order_acquire);
}

void DeviceD3D9::DestroyConnection()
{
    const boost::lock_guard<boost::mutex> lock(connectionMutex);
    ConnectD3D92OpenGL* existing = connection.load(std::memory_order_acquire);
    if (!existing)
        return;
    connection.store(nullptr, std::memory_order_release);
    // The bridge is closed on the OpenGL thread, and this does not wait for it: the releasing
    // thread cannot know that its release is the device's last, and may hold a lock that a task
    // of the OpenGL thread waits for. The bridge keeps its own references to the Direct3D device
    // and runtime, so they are released only after the interop device has closed.
    //
    // This runs in the device's destructor, which must not throw. When the OpenGL service has
    // already shut down (a device released at process exit), there is no thread left to close
    // the bridge on; its OpenGL objects went with the context, and it is left behind. A bridge
    // exists only when the module has loaded.
    try {
        LoadBridgeModule()->destroyBridge(existing);
    } catch (...) {
    }
}

}  // namespace Tarsil::Proc

#else  // D3D9CORE_BRIDGE_MODULE

#include <D3D9Core/Formats.h>
#include "Internal/PixFmtTable.h"

#include <GL/glew.h>
#include <GL/wglew.h>

#include <Tarsil/Ogl/EnableState.h>
#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/IOglTask.h>
#include <Tarsil/Ogl/OglManager.h>
#include <Tarsil/Ogl/ShaderStorage.h>
#include <Tarsil/Ogl/Surface.h>
#include <Tarsil/Ogl/Texture.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace Tarsil::Proc {

namespace {

// The library's operations on the device, given by the entry point.
const BridgeHost* host = nullptr;

bool NoteResult(DeviceD3D9* owner, HRESULT hr)
{
    return host->noteResult(owner, hr);
}

// The text of the calling thread's last error, whose code is also noted for `owner`'s loss: the
// error is read once, before the loss's log line can change it.
std::string LastErrorNoted(DeviceD3D9* owner)
{
    const DWORD error = GetLastError();
    std::string text = SystemErrorText(error);
    NoteResult(owner, static_cast<HRESULT>(error));
    return text;
}

// The most shared surfaces one bridge keeps. Each holds a surface and a texture of its size (about
// 16 MB at 1080p); without a bound, a window resized again and again would keep one per size for
// the device's lifetime.
const size_t maxSharedSurfaces = 8;

// The OpenGL service's capability that the bridge's tasks ask for.
const Tarsil::Ogl::OglCapability taskCapability = static_cast<Tarsil::Ogl::OglCapability>(1);

// PCI vendor identifier -> the lower-case word that the OpenGL vendor text of a context driven by
// that vendor's GPU holds.
const std::map<unsigned int, std::string> vendorNames = {
    {0x8086, "intel"},
    {0x10DE, "nvidia"},
};

RECT Region(unsigned int width, unsigned int height)
{
    RECT rc;
    rc.left = 0;
    rc.top = 0;
    rc.right = static_cast<LONG>(width);
    rc.bottom = static_cast<LONG>(height);
    return rc;
}

// Opens the interop device of `device` when the current OpenGL context is driven by the
// adapter's vendor; null otherwise, and `owner` is marked lost when the driver says so. Never
// throws.
void* OpenDevice(
    DeviceD3D9* owner, unsigned int adapter, const CComPtr<IDirect3D9>& d3d, const CComPtr<IDirect3DDevice9>& device)
{
    LOG(INFO) << "Trying to open d3d9 connection";
    HANDLE handle = nullptr;
    try {
        if (adapter >= d3d->GetAdapterCount())
            D3D9CORE_THROW_LOGIC_ERROR("Invalid adapter number.");

        D3DADAPTER_IDENTIFIER9 identifier;
        std::memset(&identifier, 0, sizeof(identifier));
        if (FAILED(d3d->GetAdapterIdentifier(adapter, 0, &identifier)))
            D3D9CORE_THROW_LOGIC_ERROR("Can't get adapter identifier.");

        const std::string& word = vendorNames.at(identifier.VendorId);

        const GLubyte* vendor = glGetString(GL_VENDOR);
        if (!vendor)
            D3D9CORE_THROW_LOGIC_ERROR("The OpenGL context gives no vendor text");
        std::string text(reinterpret_cast<const char*>(vendor));
        for (char& c : text)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

        if (text.find(word) != std::string::npos) {
            handle = wglDXOpenDeviceNV(device.p);
            if (handle)
                LOG(INFO) << "d3d9 connection opening succeded";
            else
                NoteResult(owner, static_cast<HRESULT>(GetLastError()));
        } else {
            LOG(INFO) << "d3d9 connection opening skipped";
        }
    } catch (...) {
        LOG(INFO) << "d3d9 connection opening failed";
        handle = nullptr;
    }
    return handle;
}

// The key of the shared-surface cache.
struct SharedInfo {
    uint32_t format;
    uint32_t width;
    uint32_t height;
};

// By format, then height, then width, each as a signed 32-bit number.
bool operator<(const SharedInfo& a, const SharedInfo& b)
{
    const auto key = [](const SharedInfo& info) {
        return std::make_tuple(
            static_cast<int32_t>(info.format), static_cast<int32_t>(info.height), static_cast<int32_t>(info.width));
    };
    return key(a) < key(b);
}

// A Direct3D offscreen plain surface whose memory is also the first texture of an OpenGL frame,
// registered with the interop device. Used on the OpenGL thread only.
class SharedSurface {
public:
    SharedSurface() = default;
    SharedSurface(
        const SharedInfo& info, void* const interopDevice, const CComPtr<IDirect3DDevice9>& device, DeviceD3D9* owner);
    ~SharedSurface();
    SharedSurface(const SharedSurface&) = delete;
    SharedSurface& operator=(const SharedSurface&) = delete;
    SharedSurface& operator=(SharedSurface&& other) noexcept;

    // Sets the access mode when it differs from the present one, then locks the object for OpenGL.
    void Lock(int mode);

    // Tells `owner` of a result that says the device is lost.
    void NoteLoss(HRESULT hr) const { NoteResult(owner, hr); }

    // Unlocks the surface's object when its scope ends, also by an exception. Armed right after a
    // successful Lock.
    class UnlockGuard {
    public:
        explicit UnlockGuard(SharedSurface& shared) : shared(shared) {}
        ~UnlockGuard()
        {
            wglDXUnlockObjectsNV(shared.interopDevice, 1, &shared.object);
            shared.locked = false;
        }
        UnlockGuard(const UnlockGuard&) = delete;
        UnlockGuard& operator=(const UnlockGuard&) = delete;

    private:
        SharedSurface& shared;
    };

    int access = 0;
    bool locked = false;
    HANDLE shareHandle = nullptr;
    HANDLE interopDevice = nullptr;
    HANDLE object = nullptr;
    CComPtr<IDirect3DSurface9> surface;
    boost::intrusive_ptr<Tarsil::Ogl::Frame> frame;
    DeviceD3D9* owner = nullptr;  // told of a lost device
};

SharedSurface::SharedSurface(
    const SharedInfo& info, void* const interopDevice, const CComPtr<IDirect3DDevice9>& device, DeviceD3D9* owner)
    : interopDevice(interopDevice), owner(owner)
{
    Tarsil::PixFmt frameFormat;
    if (!PixFmtTable::SharedFramePixFmt(static_cast<D3DFORMAT>(info.format), &frameFormat))
        D3D9CORE_THROW_LOGIC_ERROR("Unsupported texture format to binding with d3d9");

    HRESULT hr = S_OK;
    D3D9CORE_CHECKED_CALL(
        NoteLoss, hr,
        device->CreateOffscreenPlainSurface(
            info.width, info.height, static_cast<D3DFORMAT>(info.format), D3DPOOL_DEFAULT, &surface, &shareHandle),
        surface != nullptr && shareHandle != nullptr, "Can't create shared surface");

    wglDXSetResourceShareHandleNV(surface.p, shareHandle);

    frame = Tarsil::Ogl::Frame::Create();
    frame->Allocate(frameFormat, info.width, info.height);
    const GLuint name = frame->GetFirstTexture()->GetName();

    access = WGL_ACCESS_WRITE_DISCARD_NV;
    object = wglDXRegisterObjectNV(interopDevice, surface.p, name, GL_TEXTURE_2D, WGL_ACCESS_WRITE_DISCARD_NV);
    if (!object)
        D3D9CORE_THROW_LOGIC_ERROR(LastErrorNoted(owner));
}

SharedSurface::~SharedSurface()
{
    if (locked) {
        wglDXUnlockObjectsNV(interopDevice, 1, &object);
        locked = false;
    }
    if (object) {
        wglDXUnregisterObjectNV(interopDevice, object);
        object = nullptr;
    }
    shareHandle = nullptr;
    interopDevice = nullptr;
    surface.Release();
    frame.reset();
}

SharedSurface& SharedSurface::operator=(SharedSurface&& other) noexcept
{
    std::swap(access, other.access);
    std::swap(locked, other.locked);
    std::swap(shareHandle, other.shareHandle);
    std::swap(interopDevice, other.interopDevice);
    std::swap(object, other.object);
    std::swap(owner, other.owner);
    IDirect3DSurface9* const mine = surface.Detach();
    surface.Attach(other.surface.Detach());
    other.surface.Attach(mine);
    frame.swap(other.frame);
    return *this;
}

void SharedSurface::Lock(int mode)
{
    if (mode != access) {
        if (wglDXObjectAccessNV(object, static_cast<GLenum>(mode)) != TRUE)
            D3D9CORE_THROW_LOGIC_ERROR("Can't change access mode to surfase: " << LastErrorText());
        access = mode;
    }
    if (wglDXLockObjectsNV(interopDevice, 1, &object) != TRUE)
        D3D9CORE_THROW_LOGIC_ERROR(LastErrorNoted(owner));
    locked = true;
}

// The only implementation of the bridge. Made on any thread; used and destroyed on the OpenGL
// thread. Its destruction may come after its device's (the close is queued, not waited for): it
// keeps references of its own to the Direct3D objects and never touches `owner` when it goes.
class ConnectD3D92OpenGLImpl : public ConnectD3D92OpenGL {
public:
    ConnectD3D92OpenGLImpl(
        DeviceD3D9* owner, HANDLE interopDevice, const CComPtr<IDirect3D9>& d3d,
        const CComPtr<IDirect3DDevice9>& device)
        : owner(owner), interopDevice(interopDevice), d3d(d3d), device(device)
    {
    }
    ~ConnectD3D92OpenGLImpl() override
    {
        sharedSurfaces.clear();
        wglDXCloseDeviceNV(interopDevice);
        device.Release();
        d3d.Release();
    }

    void MoveData2OGL(
        const CComPtr<IDirect3DSurface9>& source, const boost::intrusive_ptr<Tarsil::Ogl::Frame>& target,
        const Tarsil::Ogl::ShaderStorage& shaders) override;
    void MoveData2D3D(
        const CComPtr<IDirect3DSurface9>& target, const boost::intrusive_ptr<Tarsil::Ogl::Frame>& source,
        const Tarsil::Ogl::ShaderStorage& shaders) override;
    Tarsil::PixFmt PixFmtD3D92Ogl(Tarsil::PixFmt format) override;

private:
    SharedSurface& GetSharedSurface(const SharedInfo& info);

    // A cache entry with the number of the transfer that used it last.
    struct CachedSurface {
        SharedSurface shared;
        uint64_t lastUse = 0;
    };

    DeviceD3D9* owner;
    HANDLE interopDevice;
    CComPtr<IDirect3D9> d3d;
    CComPtr<IDirect3DDevice9> device;
    std::map<SharedInfo, CachedSurface> sharedSurfaces;
    uint64_t uses = 0;
};

SharedSurface& ConnectD3D92OpenGLImpl::GetSharedSurface(const SharedInfo& info)
{
    const auto found = sharedSurfaces.find(info);
    if (found != sharedSurfaces.end()) {
        found->second.lastUse = ++uses;
        return found->second.shared;
    }
    SharedSurface created(info, interopDevice, device, owner);
    if (sharedSurfaces.size() >= maxSharedSurfaces) {
        // The least recently used entry goes: unlocked, unregistered and released here, on the
        // OpenGL thread, as the bridge's destructor does it. Only the transfer that asks holds a
        // reference into the cache, and that one gets the new entry.
        const auto oldest = std::min_element(
            sharedSurfaces.begin(), sharedSurfaces.end(),
            [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        sharedSurfaces.erase(oldest);
    }
    CachedSurface& entry = sharedSurfaces.try_emplace(info).first->second;
    entry.shared = std::move(created);
    entry.lastUse = ++uses;
    return entry.shared;
}

void ConnectD3D92OpenGLImpl::MoveData2OGL(
    const CComPtr<IDirect3DSurface9>& source, const boost::intrusive_ptr<Tarsil::Ogl::Frame>& target,
    const Tarsil::Ogl::ShaderStorage& shaders)
{
    // The cache and the context belong to the OpenGL thread.
    if (!Tarsil::Ogl::OglManager::GetInstance().IsOpenGLThread())
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2OGL must be called on the OpenGL thread");
    if (!source)
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2OGL: the source surface is null");
    if (!target)
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2OGL: the target frame is null");
    Tarsil::Ogl::Texture* targetTexture = target->GetFirstTexture();
    if (!targetTexture)
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2OGL: the target frame has no texture");

    D3DSURFACE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    if (FAILED(source->GetDesc(&desc)))
        D3D9CORE_THROW_LOGIC_ERROR("Can't get surface description");
    if (desc.Format != nv12D3DFormat)
        D3D9CORE_THROW_LOGIC_ERROR("Unimplemented input D3D9 surface format");
    // Asked of the adapter that makes the copy: on a machine with several adapters, adapter 0
    // may convert differently.
    if (FAILED(
            d3d->CheckDeviceFormatConversion(host->getAdapter(owner), D3DDEVTYPE_HAL, nv12D3DFormat, D3DFMT_X8R8G8B8)))
        D3D9CORE_THROW_LOGIC_ERROR("IDirect3D9::CheckDeviceFormatConversion failed, may be device lost");

    SharedSurface& shared = GetSharedSurface({static_cast<uint32_t>(D3DFMT_X8R8G8B8), desc.Width, desc.Height});
    host->surfaceCopy(owner, Region(desc.Width, desc.Height), source, shared.surface);

    shared.Lock(WGL_ACCESS_READ_ONLY_NV);
    const SharedSurface::UnlockGuard unlock(shared);
    shaders.FBO().Attach(*targetTexture);
    shared.frame->Draw(shaders.Quad(), shaders);
}

void ConnectD3D92OpenGLImpl::MoveData2D3D(
    const CComPtr<IDirect3DSurface9>& target, const boost::intrusive_ptr<Tarsil::Ogl::Frame>& source,
    const Tarsil::Ogl::ShaderStorage& shaders)
{
    if (!Tarsil::Ogl::OglManager::GetInstance().IsOpenGLThread())
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2D3D must be called on the OpenGL thread");
    if (!target)
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2D3D: the target surface is null");
    if (!source)
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2D3D: the source frame is null");
    if (!source->GetFirstTexture())
        D3D9CORE_THROW_LOGIC_ERROR("MoveData2D3D: the source frame has no texture");

    D3DSURFACE_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    if (FAILED(target->GetDesc(&desc)))
        D3D9CORE_THROW_LOGIC_ERROR("Can't get surface description");

    const SharedInfo key{static_cast<uint32_t>(desc.Format), source->GetWidth(), source->GetHeight()};
    SharedSurface& shared = GetSharedSurface(key);
    {
        shared.Lock(WGL_ACCESS_WRITE_DISCARD_NV);
        const SharedSurface::UnlockGuard unlock(shared);
        shaders.FBO().Attach(*shared.frame->GetFirstTexture());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        {
            const Tarsil::Ogl::EnableState blend(GL_BLEND);
            // Colour times alpha over opaque black; the destination keeps alpha 1.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ZERO, GL_ONE);
            source->Draw(shaders.Quad(), shaders);
        }
    }
    host->surfaceCopy(owner, Region(key.width, key.height), shared.surface, target);
}

Tarsil::PixFmt ConnectD3D92OpenGLImpl::PixFmtD3D92Ogl(Tarsil::PixFmt format)
{
    if (format == Tarsil::PixFmt::NV12)
        return Tarsil::PixFmt::RGB24;
    D3D9CORE_THROW_LOGIC_ERROR("Unsupported input D3D9 format");
}

// Opens the interop device on the OpenGL thread for a waiting caller.
class OpenDeviceTask : public Tarsil::Ogl::IOglTask {
public:
    OpenDeviceTask(
        HANDLE* result, DeviceD3D9* owner, unsigned int adapter, const CComPtr<IDirect3D9>& d3d,
        const CComPtr<IDirect3DDevice9>& device)
        : IOglTask(taskCapability, boost::intrusive_ptr<Tarsil::Ogl::TaskTimer>()),
          result(result),
          owner(owner),
          adapter(adapter),
          d3d(d3d),
          device(device)
    {
    }
    ~OpenDeviceTask() override
    {
        device.Release();
        d3d.Release();
    }

    void Run() override
    {
        *result = OpenDevice(owner, adapter, d3d, device);
        // The service may hold the task a little after the waiter goes on, and the waiter may
        // release the Direct3D objects at once: they must not live on in the task.
        device.Release();
        d3d.Release();
    }

private:
    HANDLE* result;
    DeviceD3D9* owner;  // waits for the task
    unsigned int adapter;
    CComPtr<IDirect3D9> d3d;
    CComPtr<IDirect3DDevice9> device;
};

// Deletes a bridge on the OpenGL thread, with its shared surfaces and interop device. Nobody waits
// for it; a task that never runs leaves the bridge to the process's end.
class CloseDeviceTask : public Tarsil::Ogl::IOglTask {
public:
    explicit CloseDeviceTask(ConnectD3D92OpenGLImpl* bridge)
        : IOglTask(taskCapability, boost::intrusive_ptr<Tarsil::Ogl::TaskTimer>()), bridge(bridge)
    {
    }

    void Run() override { delete bridge; }

private:
    ConnectD3D92OpenGLImpl* bridge;
};

HANDLE OpenDeviceDirect(DeviceD3D9* owner, unsigned int adapter, IDirect3D9* d3d, IDirect3DDevice9* device)
{
    return OpenDevice(owner, adapter, d3d, device);
}

Tarsil::Ogl::IOglTask* QueueOpenDevice(
    HANDLE* result, DeviceD3D9* owner, unsigned int adapter, IDirect3D9* d3d, IDirect3DDevice9* device)
{
    boost::intrusive_ptr<Tarsil::Ogl::IOglTask> task(new OpenDeviceTask(result, owner, adapter, d3d, device));
    Tarsil::Ogl::OglManager::GetInstance().DoBackgroundTask(task);
    return task.detach();
}

const BridgeModule module = {
    sizeof(BridgeModule),
    // GLEW is initialised, its WGL extensions included, when the OpenGL service starts: make
    // sure it has started before its flag is read.
    [] {
        Tarsil::Ogl::OglManager::GetInstance();
        return __WGLEW_NV_DX_interop == 1;
    },
    [] { return Tarsil::Ogl::OglManager::GetInstance().IsOpenGLThread(); },
    OpenDeviceDirect,
    QueueOpenDevice,
    [](Tarsil::Ogl::IOglTask* task) { intrusive_ptr_add_ref(task); },
    [](Tarsil::Ogl::IOglTask* task) { task->WaitForComplete(); },
    [](Tarsil::Ogl::IOglTask* task) { intrusive_ptr_release(task); },
    [](DeviceD3D9* owner, HANDLE interopDevice, IDirect3D9* d3d, IDirect3DDevice9* device) -> ConnectD3D92OpenGL* {
        return new ConnectD3D92OpenGLImpl(owner, interopDevice, d3d, device);
    },
    [](ConnectD3D92OpenGL* existing) {
        auto* bridge = dynamic_cast<ConnectD3D92OpenGLImpl*>(existing);
        Tarsil::Ogl::OglManager& manager = Tarsil::Ogl::OglManager::GetInstance();
        if (manager.IsOpenGLThread()) {
            delete bridge;
            return;
        }
        // Not waited for: the releasing thread may hold a lock that a task queued before this one
        // waits for. The bridge holds its own references to the Direct3D objects, so they go
        // only after the interop device has closed; a task that the service refuses (it has shut
        // down) leaves the bridge behind.
        manager.DoBackgroundTask(boost::intrusive_ptr<Tarsil::Ogl::IOglTask>(new CloseDeviceTask(bridge)));
    },
};

}  // namespace

}  // namespace Tarsil::Proc

extern "C" D3D9CORE_API const Tarsil::Proc::BridgeModule* D3D9CoreBridgeModule(const Tarsil::Proc::BridgeHost* host)
{
    Tarsil::Proc::host = host;
    return &Tarsil::Proc::module;
}

#endif  // D3D9CORE_BRIDGE_MODULE
