// SPDX-License-Identifier: BSD-2-Clause
#include "Device.h"

#include "Blit.h"
#include "Runtime.h"
#include "Surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace sim::d3d9 {

namespace {

// Mask over the three mutually exclusive vertex processing flags. ValidateBehaviorFlags compares
// the masked value as a whole, which tells "exactly one set" apart from none or several.
constexpr DWORD kVertexProcessingFlags =
    D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING;

// Shared by all devices of the process and atomic, as devices on different threads may draw
// handles at the same time.
std::atomic<uintptr_t> nextShareHandle{0x40000002};

// fetch_add answers the value before the addition, so the first handles are 0x40000002 and
// 0x40000006. Steps of 4 from this start never reach 0, even on wrap-around; that matters because
// a null handle is what CreateSurfaces passes for a surface that is not shared.
HANDLE NewShareHandle()
{
    return reinterpret_cast<HANDLE>(nextShareHandle.fetch_add(4));
}

// Exactly one vertex processing flag must be set, and a pure device needs the hardware one.
// Software (0x20) together with hardware (0x40) masks to 0x60, which equals none of the three and
// is refused, as is 0. Flags outside these checks pass unexamined.
HRESULT ValidateBehaviorFlags(DWORD flags)
{
    const DWORD vertexProcessing = flags & kVertexProcessingFlags;
    if (vertexProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        vertexProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vertexProcessing != D3DCREATE_MIXED_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    if ((flags & D3DCREATE_PUREDEVICE) != 0 && vertexProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING) {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// The runtime's checks of presentation parameters, shared by CreateDevice and Reset. On success
// the defaults that the runtime chooses are written back into `p`, as the runtime does.
// `primary` is the first adapter, whose screen the desktop window covers.
HRESULT ValidatePresentParameters(
    D3DPRESENT_PARAMETERS& p, HWND focusWindow, bool extended, const sim::Adapter& adapter, const sim::Adapter& primary)
{
    // The plain runtime's effects are the range from DISCARD (1) to COPY (3), so a structure
    // filled with zeros fails here. OVERLAY and FLIPEX lie above that range and need the extended
    // runtime.
    const bool swapEffectOk =
        (p.SwapEffect >= D3DSWAPEFFECT_DISCARD && p.SwapEffect <= D3DSWAPEFFECT_COPY) ||
        (extended && (p.SwapEffect == D3DSWAPEFFECT_OVERLAY || p.SwapEffect == D3DSWAPEFFECT_FLIPEX));
    if (!swapEffectOk) {
        return D3DERR_INVALIDCALL;
    }
    // A count of 0 passes this test on purpose: it asks for the default and becomes 1 at the end.
    if (p.BackBufferCount > D3DPRESENT_BACK_BUFFERS_MAX) {
        return D3DERR_INVALIDCALL;
    }
    if (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount > 1) {
        return D3DERR_INVALIDCALL;
    }
    if (p.MultiSampleType < D3DMULTISAMPLE_NONE || p.MultiSampleType > D3DMULTISAMPLE_16_SAMPLES) {
        return D3DERR_INVALIDCALL;
    }
    // Multisampling needs the DISCARD effect and a back buffer that cannot be locked; either
    // condition failing refuses the parameters.
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE &&
        (p.SwapEffect != D3DSWAPEFFECT_DISCARD || (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0)) {
        return D3DERR_INVALIDCALL;
    }
    if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat == D3DFMT_UNKNOWN) {
        return D3DERR_INVALIDCALL;
    }
    // The field is compared as a whole value, so a combination of interval flags, such as ONE with
    // TWO, lands in the default case and fails. Intervals of two or more are for full screen only.
    switch (p.PresentationInterval) {
        case D3DPRESENT_INTERVAL_DEFAULT:
        case D3DPRESENT_INTERVAL_ONE:
        case D3DPRESENT_INTERVAL_IMMEDIATE:
            break;
        case D3DPRESENT_INTERVAL_TWO:
        case D3DPRESENT_INTERVAL_THREE:
        case D3DPRESENT_INTERVAL_FOUR:
            if (p.Windowed) {
                return D3DERR_INVALIDCALL;
            }
            break;
        default:
            return D3DERR_INVALIDCALL;
    }
    if (p.Windowed) {
        // In a window either handle will do, since the device window can stand in for the focus
        // window. D3DFMT_UNKNOWN is let through below because a default format replaces it later.
        if (focusWindow == nullptr && p.hDeviceWindow == nullptr) {
            return D3DERR_INVALIDCALL;
        }
        if (p.FullScreen_RefreshRateInHz != 0) {
            return D3DERR_INVALIDCALL;
        }
        if (p.BackBufferFormat != D3DFMT_UNKNOWN && p.BackBufferFormat != D3DFMT_X8R8G8B8 &&
            p.BackBufferFormat != D3DFMT_A8R8G8B8) {
            return D3DERR_INVALIDCALL;
        }
    } else {
        // Full screen demands the focus window itself and an explicit size and format. The size
        // and format defaults further down therefore take effect for windowed devices only.
        if (focusWindow == nullptr || p.BackBufferWidth == 0 || p.BackBufferHeight == 0 ||
            (p.BackBufferFormat != D3DFMT_X8R8G8B8 && p.BackBufferFormat != D3DFMT_A8R8G8B8)) {
            return D3DERR_INVALIDCALL;
        }
        // Full screen takes a display mode of the adapter: its desktop's, at 60 Hz.
        if (p.BackBufferWidth != adapter.desktopWidth || p.BackBufferHeight != adapter.desktopHeight ||
            (p.FullScreen_RefreshRateInHz != 0 && p.FullScreen_RefreshRateInHz != 60)) {
            return D3DERR_INVALIDCALL;
        }
    }
    // A windowed back buffer of size 0 takes the device window's client area. The only window
    // here is the desktop window, whose client area is the primary screen whatever the adapter.
    if (p.BackBufferWidth == 0) {
        p.BackBufferWidth = primary.desktopWidth;
    }
    if (p.BackBufferHeight == 0) {
        p.BackBufferHeight = primary.desktopHeight;
    }
    if (p.BackBufferFormat == D3DFMT_UNKNOWN) {
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    if (p.BackBufferCount == 0) {
        p.BackBufferCount = 1;
    }
    return D3D_OK;
}

// Right and bottom are exclusive, and empty or inverted rectangles are refused: on a 64 x 64
// surface (0,0,64,64) passes while (0,0,0,64) does not. The signed comparisons come first; they
// prove right and bottom positive, so the casts to UINT cannot turn a negative edge into a huge
// one.
bool RectInside(const RECT& rect, const Surface& surface)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           static_cast<UINT>(rect.right) <= surface.Width() && static_cast<UINT>(rect.bottom) <= surface.Height();
}

RECT WholeSurface(const Surface& surface)
{
    return RECT{0, 0, static_cast<LONG>(surface.Width()), static_cast<LONG>(surface.Height())};
}

}  // namespace

// Checks run from the outside in: output pointer, adapter, device type, parameters, flags, then
// presentation parameters. Once `device` itself is known to be non-null it is cleared, so each
// later failure leaves the caller with a null device.
HRESULT Device::Create(
    Runtime* runtime, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
    IDirect3DDevice9** device)
{
    if (device == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *device = nullptr;
    // `info` points into the machine's adapter list, so `machine` has to stay in scope for as long
    // as `info` is used.
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    if (info == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (type != D3DDEVTYPE_HAL) {
        return D3DERR_NOTAVAILABLE;
    }
    if (parameters == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    HRESULT hr = ValidateBehaviorFlags(flags);
    if (FAILED(hr)) {
        return hr;
    }
    // The defaults go into a copy, which reaches the caller only after the device exists; a failed
    // call leaves `*parameters` unchanged. Taking adapters.front() is valid because FindAdapter
    // has just found an entry in the list.
    D3DPRESENT_PARAMETERS filled = *parameters;
    hr = ValidatePresentParameters(filled, focusWindow, runtime->IsExtended(), *info, machine->adapters.front());
    if (FAILED(hr)) {
        return hr;
    }
    Device* created = new (std::nothrow) Device(runtime, adapter, type, focusWindow, flags, filled);
    if (created == nullptr) {
        return E_OUTOFMEMORY;
    }
    *parameters = filled;
    *device = created;
    return D3D_OK;
}

// The adapter's present loss count is the starting point, so a loss that happened before this
// device was made does not count against it. The multithreaded flag is decided once here, which
// keeps the lock and unlock of each CallGuard matched.
Device::Device(
    Runtime* runtime, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
    const D3DPRESENT_PARAMETERS& parameters)
    : runtime(runtime),
      adapter(adapter),
      type(type),
      focusWindow(focusWindow),
      flags(flags),
      multithreaded((flags & D3DCREATE_MULTITHREADED) != 0),
      presentParameters(parameters),
      lossesSeen(sim::detail::LossCount(adapter))
{
    // The device owns a reference to its runtime until its destructor runs, because IsExtended and
    // GetDirect3D use the pointer throughout the device's life.
    runtime->AddRef();
}

Device::~Device()
{
    runtime->Release();
}

bool Device::IsExtended() const
{
    return runtime->IsExtended();
}

// Asks for a loss of the adapter since the count in `lossesSeen`; S_OK means there was none. The
// acquire load pairs with the release store in Reset. This is the raw state: LostAnswer turns it
// into what a caller may be told.
HRESULT Device::Loss() const
{
    return sim::detail::LossSince(adapter, lossesSeen.load(std::memory_order_acquire));
}

// On the plain runtime a loss stays hidden (S_OK) until Present has set `lossReported`; after that
// the answer is D3DERR_DEVICELOST whatever the reason was. On the extended runtime the loss shows
// at once, with its own code unless that is D3DERR_DEVICELOST.
HRESULT Device::LostAnswer() const
{
    const HRESULT reason = Loss();
    if (reason == S_OK) {
        return S_OK;
    }
    if (IsExtended()) {
        // The extended runtime never reports the plain runtime's lost state: its devices are removed.
        return reason == D3DERR_DEVICELOST ? D3DERR_DEVICEREMOVED : reason;
    }
    return lossReported.load(std::memory_order_acquire) ? D3DERR_DEVICELOST : S_OK;
}

// True only in the plain runtime's interval between the loss and the first Present that reports
// it. LostAnswer says S_OK in that interval, so a drawing method must ask this as well, or it
// would still change pixels on a lost device.
bool Device::Discarding() const
{
    return !IsExtended() && Loss() != S_OK && !lossReported.load(std::memory_order_acquire);
}

// With a multithreaded device the lock comes before the count, so a call that merely waits its
// turn is not taken for an overlap. Without the lock, a second call that enters while the first is
// inside gets 1 back from fetch_add, and one overlap is counted.
Device::CallGuard::CallGuard(Device& device) : device(device)
{
    if (device.multithreaded) {
        device.mutex.lock();
    }
    if (device.callsInside.fetch_add(1, std::memory_order_acq_rel) != 0) {
        device.callOverlaps.fetch_add(1, std::memory_order_relaxed);
    }
}

Device::CallGuard::~CallGuard()
{
    // The count drops before the mutex is released. In the other order a waiting thread could
    // enter, still see 1 and record an overlap that never happened.
    device.callsInside.fetch_sub(1, std::memory_order_acq_rel);
    if (device.multithreaded) {
        device.mutex.unlock();
    }
}

// Keeps the count that decides whether a plain device may be reset. Surfaces in other pools
// survive a reset and are left out; SurfaceDestroyed must get the same pool, or the count drifts
// and Reset keeps failing.
void Device::SurfaceCreated(D3DPOOL pool)
{
    if (pool == D3DPOOL_DEFAULT) {
        ++defaultPoolSurfaces;
    }
}

void Device::SurfaceDestroyed(D3DPOOL pool)
{
    if (pool == D3DPOOL_DEFAULT) {
        --defaultPoolSurfaces;
    }
}

// Looks the adapter up afresh at each call, since the current machine can change during the
// device's life. If the ordinal no longer exists, the value of a default-constructed Adapter is
// used.
UINT Device::PitchAlignment() const
{
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    return info != nullptr ? info->pitchAlignment : sim::Adapter{}.pitchAlignment;
}

HRESULT STDMETHODCALLTYPE Device::QueryInterface(REFIID riid, void** object)
{
    // A device made by the extended runtime is an IDirect3DDevice9Ex; one of the plain runtime is not.
    return AnswerTraced(
        "IDirect3DDevice9::QueryInterface", "device", riid, object, IsExtended() || riid != IID_IDirect3DDevice9Ex);
}

// Shows the order the device's methods share: the guard first, then Enter, which traces the call
// and may hand back an injected failure. That failure is returned before arguments are validated
// or device state changes.
HRESULT STDMETHODCALLTYPE Device::CheckDeviceState(HWND window)
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter(
        "IDirect3DDevice9Ex::CheckDeviceState", "device=%p window=%p", static_cast<void*>(this),
        static_cast<void*>(window));
    if (injected.fail) {
        return injected.hr;
    }
    // No window is ever occluded here: the device's loss, or S_OK.
    return LostAnswer();
}

// Unlike LostAnswer this looks at Loss directly, so a plain device learns of a loss here even
// before any Present has reported it.
HRESULT STDMETHODCALLTYPE Device::TestCooperativeLevel()
{
    CallGuard guard(*this);
    const auto injected =
        sim::detail::Enter("IDirect3DDevice9::TestCooperativeLevel", "device=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    // The extended runtime always answers S_OK here (its devices report through CheckDeviceState).
    if (IsExtended()) {
        return D3D_OK;
    }
    // A lost device cannot be reset at first; once the driver is back it can.
    if (Loss() != S_OK) {
        // The first test after a loss answers DEVICELOST and raises `lostTests` to 1; the second
        // answers DEVICENOTRESET and raises it to 2, the value from which Reset lets the device
        // recover.
        return lostTests++ == 0 ? D3DERR_DEVICELOST : D3DERR_DEVICENOTRESET;
    }
    // Without any loss, a failed Reset alone keeps this answer at DEVICENOTRESET until a later
    // Reset succeeds.
    return notReset ? D3DERR_DEVICENOTRESET : D3D_OK;
}

UINT STDMETHODCALLTYPE Device::GetAvailableTextureMem()
{
    CallGuard guard(*this);
    // The return type has no room for an error code, so an injected failure shows as 0 bytes.
    if (sim::detail::Enter("IDirect3DDevice9::GetAvailableTextureMem", "device=%p", static_cast<void*>(this)).fail) {
        return 0;
    }
    return 0x80000000u;
}

HRESULT STDMETHODCALLTYPE Device::GetDirect3D(IDirect3D9** d3d)
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter("IDirect3DDevice9::GetDirect3D", "device=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (d3d == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // The caller receives a reference of its own and has to release it; the device's reference is
    // separate.
    runtime->AddRef();
    *d3d = runtime;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetDeviceCaps(D3DCAPS9* caps)
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter("IDirect3DDevice9::GetDeviceCaps", "device=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (caps == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    Runtime::FillCaps(adapter, caps);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode)
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter(
        "IDirect3DDevice9::GetDisplayMode", "device=%p swapChain=%u", static_cast<void*>(this), swapChain);
    if (injected.fail) {
        return injected.hr;
    }
    // Index 0 is the only valid one, in line with the single swap chain that GetNumberOfSwapChains
    // reports.
    if (swapChain != 0 || mode == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    // Declared outside the `if` so that `info` can still point at it below. It supplies a desktop
    // size when the adapter has vanished from the current machine.
    const sim::Adapter fallback;
    if (info == nullptr) {
        info = &fallback;
    }
    *mode = D3DDISPLAYMODE{info->desktopWidth, info->desktopHeight, 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters)
{
    CallGuard guard(*this);
    const auto injected =
        sim::detail::Enter("IDirect3DDevice9::GetCreationParameters", "device=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (parameters == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *parameters = D3DDEVICE_CREATION_PARAMETERS{adapter, type, focusWindow, flags};
    return D3D_OK;
}

UINT STDMETHODCALLTYPE Device::GetNumberOfSwapChains()
{
    CallGuard guard(*this);
    sim::detail::Enter("IDirect3DDevice9::GetNumberOfSwapChains", "device=%p", static_cast<void*>(this));
    return 1;
}

// Brings a plain device back after a loss, or applies new parameters to a working one. The
// caller's structure and `presentParameters` are written only on success. An extended device that
// has suffered a loss gets its loss code and goes no further.
HRESULT STDMETHODCALLTYPE Device::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter("IDirect3DDevice9::Reset", "device=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (parameters == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const HRESULT reason = Loss();
    if (reason != S_OK && IsExtended()) {
        return LostAnswer();
    }
    // The plain runtime's lost device: not until TestCooperativeLevel has said it can be reset.
    if (reason != S_OK && lostTests < 2) {
        return D3DERR_DEVICELOST;
    }
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    if (info == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    D3DPRESENT_PARAMETERS filled = *parameters;
    const HRESULT hr = ValidatePresentParameters(filled, focusWindow, IsExtended(), *info, machine->adapters.front());
    // After a failed reset the device waits for a successful one.
    if (FAILED(hr)) {
        notReset = true;
        return hr;
    }
    // The plain runtime cannot keep default-pool resources across a reset; the extended one can.
    if (!IsExtended() && defaultPoolSurfaces.load() != 0) {
        notReset = true;
        return D3DERR_INVALIDCALL;
    }
    notReset = false;
    // The order of the stores matters to code that reads them without the device's mutex: once
    // `lossesSeen` is current, Loss answers S_OK, so clearing `lossReported` afterwards cannot
    // make the device look as if it were discarding. Zeroing `lostTests` makes the next loss go
    // through both cooperative-level answers again.
    if (reason != S_OK) {
        // Operational again: later losses count from here.
        lossesSeen.store(sim::detail::LossCount(adapter), std::memory_order_release);
        lossReported.store(false, std::memory_order_release);
        lostTests = 0;
    }
    *parameters = filled;
    presentParameters = filled;
    // An open scene does not outlive the reset, so the next BeginScene succeeds without an
    // EndScene.
    inScene = false;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE
Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion)
{
    CallGuard guard(*this);
    const RectText source(sourceRect);
    const RectText dest(destRect);
    const auto injected = sim::detail::Enter(
        "IDirect3DDevice9::Present", "device=%p source=%s dest=%s window=%p", static_cast<void*>(this), source.text,
        dest.text, static_cast<void*>(destWindowOverride));
    (void)dirtyRegion;
    if (injected.fail) {
        return injected.hr;
    }
    // The flag has to be set before LostAnswer is asked: the same Present then already returns
    // D3DERR_DEVICELOST instead of S_OK. An extended device needs no flag.
    if (Loss() != S_OK) {
        // On the plain runtime this ends the emulation: from now on every call fails.
        if (!IsExtended()) {
            lossReported.store(true, std::memory_order_release);
        }
        return LostAnswer();
    }
    return D3D_OK;
}

// Makes `count` surfaces or none. `surfaces` must have room for all of them and is written only
// when the last one exists, so callers may rely on it being untouched after a failure. With
// `shared` set, each surface gets a handle of its own.
HRESULT Device::CreateSurfaces(
    UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, SurfaceKind kind, bool shared, UINT count,
    IDirect3DSurface9** surfaces)
{
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || width == 0 || height == 0 || width > kMaxSurfaceSize || height > kMaxSurfaceSize) {
        return D3DERR_INVALIDCALL;
    }
    // Formats that the GPU does not know exist only in the scratch pool, which it never touches.
    if (info->kind == FormatKind::Other && pool != D3DPOOL_SCRATCH) {
        return D3DERR_INVALIDCALL;
    }
    std::vector<Surface*> made;
    // Reserving up front means push_back below cannot allocate and throw, which would lose the
    // surface just created.
    made.reserve(count);
    for (UINT i = 0; i < count; ++i) {
        Surface* surface =
            Surface::Create(this, *info, width, height, pool, usage, kind, shared ? NewShareHandle() : nullptr);
        // Undoes the surfaces made so far. The error depends on the pool: default-pool surfaces
        // stand for video memory, the others for system memory.
        if (surface == nullptr) {
            for (Surface* s : made) {
                s->Release();
            }
            return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
        }
        made.push_back(surface);
    }
    std::copy(made.begin(), made.end(), surfaces);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateOffscreenPlainSurface(
    UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter(
        "IDirect3DDevice9::CreateOffscreenPlainSurface",
        "device=%p width=%u height=%u format=%d pool=%d sharedHandle=%p", static_cast<void*>(this), width, height,
        format, pool, static_cast<void*>(sharedHandle));
    if (injected.fail) {
        return injected.hr;
    }
    // Only a loss already reported stops the creation on a plain device; while the loss is still
    // hidden, surfaces can be made as usual. Returning here, or for an injected failure, leaves
    // `*surface` as the caller had it.
    if (const HRESULT lost = LostAnswer(); lost != S_OK) {
        return lost;
    }
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) {
        return D3DERR_INVALIDCALL;
    }
    // Share handles belong to the extended runtime, for new default-pool resources. Opening an
    // existing shared resource (*sharedHandle set) is not simulated.
    if (sharedHandle != nullptr && (!IsExtended() || pool != D3DPOOL_DEFAULT || *sharedHandle != nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    // The result stays in a local until everything has succeeded, so after a failure `*surface` is
    // null and `*sharedHandle` unchanged.
    IDirect3DSurface9* made = nullptr;
    const HRESULT hr =
        CreateSurfaces(width, height, format, pool, 0, SurfaceKind::OffscreenPlain, sharedHandle != nullptr, 1, &made);
    if (FAILED(hr)) {
        return hr;
    }
    if (sharedHandle != nullptr) {
        *sharedHandle = static_cast<Surface*>(made)->ShareHandle();
    }
    *surface = made;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateRenderTarget(
    UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality, BOOL lockable,
    IDirect3DSurface9** surface, HANDLE* sharedHandle)
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter(
        "IDirect3DDevice9::CreateRenderTarget",
        "device=%p width=%u height=%u format=%d multiSample=%d quality=%u lockable=%d sharedHandle=%p",
        static_cast<void*>(this), width, height, format, multiSample, multisampleQuality, lockable,
        static_cast<void*>(sharedHandle));
    if (injected.fail) {
        return injected.hr;
    }
    if (const HRESULT lost = LostAnswer(); lost != S_OK) {
        return lost;
    }
    if (surface == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *surface = nullptr;
    if (multiSample != D3DMULTISAMPLE_NONE || multisampleQuality != 0) {
        return D3DERR_INVALIDCALL;
    }
    if (sharedHandle != nullptr && (!IsExtended() || *sharedHandle != nullptr)) {
        return D3DERR_INVALIDCALL;
    }
    // CreateSurfaces would accept YUY2, which is valid for offscreen plain surfaces, so render
    // targets have to refuse it here. The remaining format and size checks are left to
    // CreateSurfaces.
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || info->kind == FormatKind::Yuy2) {
        return D3DERR_INVALIDCALL;
    }
    IDirect3DSurface9* made = nullptr;
    const HRESULT hr = CreateSurfaces(
        width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, SurfaceKind::RenderTarget,
        sharedHandle != nullptr, 1, &made);
    if (FAILED(hr)) {
        return hr;
    }
    // Lockability is a property of render targets that CreateSurfaces takes no argument for; it is
    // set before the caller gets to see the surface.
    static_cast<Surface*>(made)->SetLockable(lockable != FALSE);
    if (sharedHandle != nullptr) {
        *sharedHandle = static_cast<Surface*>(made)->ShareHandle();
    }
    *surface = made;
    return D3D_OK;
}

// Validates everything that Blit takes for granted, from ownership and pool through rectangles and
// filter to formats. The device's state is settled first: while a loss is being hidden, even
// invalid arguments are answered with D3D_OK.
HRESULT STDMETHODCALLTYPE Device::StretchRect(
    IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const RECT* destRect,
    D3DTEXTUREFILTERTYPE filter)
{
    CallGuard guard(*this);
    // The rectangles are turned into text only when a trace is being written, which spares each
    // untraced copy the formatting.
    const bool traced = sim::detail::TraceEnabled();
    const RectText sourceText(sourceRect, traced);
    const RectText destText(destRect, traced);
    const auto injected = sim::detail::Enter(
        "IDirect3DDevice9::StretchRect", "src=%p srcRect=%s dst=%p dstRect=%s filter=%d", static_cast<void*>(source),
        sourceText.text, static_cast<void*>(dest), destText.text, filter);
    if (injected.fail) {
        return injected.hr;
    }
    if (const HRESULT lost = LostAnswer(); lost != S_OK) {
        return lost;
    }
    if (Discarding()) {
        return D3D_OK;  // the lost state's rendering does nothing
    }
    // The cast gives null for a null argument and for a surface of another implementation. The
    // owner check then refuses surfaces that belong to a different device of this runtime.
    auto* from = dynamic_cast<Surface*>(source);
    auto* to = dynamic_cast<Surface*>(dest);
    if (from == nullptr || to == nullptr || from->GetOwner() != this || to->GetOwner() != this) {
        return D3DERR_INVALIDCALL;
    }
    if (from->Pool() != D3DPOOL_DEFAULT || to->Pool() != D3DPOOL_DEFAULT) {
        return D3DERR_INVALIDCALL;
    }
    const RECT s = sourceRect != nullptr ? *sourceRect : WholeSurface(*from);
    const RECT d = destRect != nullptr ? *destRect : WholeSurface(*to);
    if (!RectInside(s, *from) || !RectInside(d, *to)) {
        return D3DERR_INVALIDCALL;
    }
    // Both ends must be free; a surface held by the OpenGL interop is turned away here.
    if (!from->IsFree() || !to->IsFree()) {
        return D3DERR_INVALIDCALL;
    }
    if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) {
        return D3DERR_INVALIDCALL;
    }
    // Only sizes count, not positions: moving 1280 x 720 elsewhere is no stretch, while 1280 x 720
    // into 1920 x 1080 is one.
    const bool stretching = (s.right - s.left) != (d.right - d.left) || (s.bottom - s.top) != (d.bottom - d.top);
    // Within one surface: only disjoint rectangles of the same size.
    const bool overlapping = s.left < d.right && d.left < s.right && s.top < d.bottom && d.top < s.bottom;
    if (from == to && (stretching || overlapping)) {
        return D3DERR_INVALIDCALL;
    }
    // An offscreen plain surface can receive a stretched image only from another offscreen plain
    // surface; a render target takes one from either kind.
    if (stretching && to->Kind() == SurfaceKind::OffscreenPlain && from->Kind() != SurfaceKind::OffscreenPlain) {
        return D3DERR_INVALIDCALL;
    }
    if (!ConversionAllowed(from->Format(), to->Format(), stretching)) {
        return D3DERR_INVALIDCALL;
    }
    // ConversionAllowed applied the rules that hold for any adapter; from here on the current
    // adapter's own abilities decide. If that adapter is gone from the machine, the copy fails.
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    if (info == nullptr || !AdapterConverts(*info, from->Format(), to->Format())) {
        return D3DERR_INVALIDCALL;
    }
    // A copy that keeps its format needs no such ability and passes on any adapter; only a change
    // of format into an offscreen plain surface depends on it.
    if (from->Format().format != to->Format().format && to->Kind() == SurfaceKind::OffscreenPlain &&
        !info->convertsIntoOffscreenPlain) {
        return D3DERR_INVALIDCALL;
    }
    return Blit(*from, s, *to, d, filter);
}

HRESULT STDMETHODCALLTYPE Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color)
{
    CallGuard guard(*this);
    const RectText rectText(rect);
    const auto injected = sim::detail::Enter(
        "IDirect3DDevice9::ColorFill", "surface=%p rect=%s color=%u", static_cast<void*>(surface), rectText.text,
        color);
    if (injected.fail) {
        return injected.hr;
    }
    if (const HRESULT lost = LostAnswer(); lost != S_OK) {
        return lost;
    }
    if (Discarding()) {
        return D3D_OK;  // the lost state's rendering does nothing
    }
    auto* target = dynamic_cast<Surface*>(surface);
    // The surface's kind is not checked, so offscreen plain surfaces and render targets can both
    // be filled as long as they are in the default pool and free.
    if (target == nullptr || target->GetOwner() != this || target->Pool() != D3DPOOL_DEFAULT || !target->IsFree()) {
        return D3DERR_INVALIDCALL;
    }
    const RECT r = rect != nullptr ? *rect : WholeSurface(*target);
    if (!RectInside(r, *target)) {
        return D3DERR_INVALIDCALL;
    }
    return Fill(*target, r, color);
}

// Scenes cannot nest. Discarding is not consulted: while a loss is hidden the scene state is still
// tracked, so the application's BeginScene and EndScene calls keep matching.
HRESULT STDMETHODCALLTYPE Device::BeginScene()
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter("IDirect3DDevice9::BeginScene", "device=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    if (const HRESULT lost = LostAnswer(); lost != S_OK) {
        return lost;
    }
    if (inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::EndScene()
{
    CallGuard guard(*this);
    const auto injected = sim::detail::Enter("IDirect3DDevice9::EndScene", "device=%p", static_cast<void*>(this));
    if (injected.fail) {
        return injected.hr;
    }
    // Tested before the scene state, so if the loss is reported in the middle of a scene, EndScene
    // fails and `inScene` stays set until a successful Reset clears it.
    if (const HRESULT lost = LostAnswer(); lost != S_OK) {
        return lost;
    }
    if (!inScene) {
        return D3DERR_INVALIDCALL;
    }
    inScene = false;
    return D3D_OK;
}

}  // namespace sim::d3d9
