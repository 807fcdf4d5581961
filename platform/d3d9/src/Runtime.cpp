// SPDX-License-Identifier: BSD-2-Clause
#include "Runtime.h"

#include "Blit.h"
#include "Device.h"
#include "Formats.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace sim::d3d9 {

namespace {

// Answers the adapter-level part of Direct3D 9: it describes the adapters of the simulated machine
// and creates devices on them. A method normally traces its call through Enter, returns an
// injected fault if there is one, looks the adapter up in the current machine and only then judges
// the other arguments. The machine is fetched anew in each query, so an answer reflects the
// machine that is current at that moment. An adapter has a single display mode, its desktop size
// in X8R8G8B8, and the counting, enumerating and checking methods must agree on that. The two
// exported functions at the end create the runtime object, whose extended flag separates plain
// from Ex behaviour.
constexpr UINT kRefreshRate = 60;

// Cuts text that is too long and always terminates it: with capacity 4, "abcdef" becomes "abc"
// with the terminator at index 3. The capacity must be at least 1, since capacity - 1 is unsigned
// and would wrap.
void CopyText(char* target, size_t capacity, const std::string& text)
{
    const size_t n = std::min(capacity - 1, text.size());
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

// A stable identifier of the driver and chip, distinct for distinct ids.
GUID DeviceIdentifierOf(const sim::Adapter& adapter)
{
    GUID id{};
    // Vendor 0x1234 with device 0x5678 gives 0x12345678. Device bits 16 to 23 do not fit here and
    // go into Data4[1].
    id.Data1 = (adapter.vendorId << 16) | (adapter.deviceId & 0xFFFF);
    id.Data2 = static_cast<unsigned short>(adapter.subSysId >> 16);
    id.Data3 = static_cast<unsigned short>(adapter.subSysId & 0xFFFF);
    id.Data4[0] = static_cast<unsigned char>(adapter.revision);
    id.Data4[1] = static_cast<unsigned char>(adapter.deviceId >> 16);
    // Bytes 2 to 7 take the driver version from its lowest byte upwards: i = 1 puts bits 8 to 15
    // into Data4[3].
    for (int i = 0; i < 6; ++i) {
        id.Data4[2 + i] = static_cast<unsigned char>(adapter.driverVersion >> (8 * i));
    }
    return id;
}

// The one place that defines an adapter's mode; the plain and Ex methods both go through it and so
// report the same values.
void FillMode(const sim::Adapter& adapter, D3DDISPLAYMODE* mode)
{
    mode->Width = adapter.desktopWidth;
    mode->Height = adapter.desktopHeight;
    mode->RefreshRate = kRefreshRate;
    mode->Format = D3DFMT_X8R8G8B8;
}

// Built from FillMode so that the two structures cannot drift apart. The first member is the
// structure's own size, as the Ex structures require.
D3DDISPLAYMODEEX FillModeEx(const sim::Adapter& adapter)
{
    D3DDISPLAYMODE plain;
    FillMode(adapter, &plain);
    return D3DDISPLAYMODEEX{sizeof(D3DDISPLAYMODEEX), plain.Width,  plain.Height,
                            plain.RefreshRate,        plain.Format, D3DSCANLINEORDERING_PROGRESSIVE};
}

// Whether the current machine has an adapter with that ordinal.
bool HasAdapter(UINT adapter)
{
    // The temporary machine pointer lives until the end of this expression, so the adapter is
    // compared while its machine still exists. Only the bool leaves; a caller that needs the
    // adapter's data must hold the machine itself.
    return FindAdapter(*sim::detail::CurrentMachine(), adapter) != nullptr;
}

// A call about one adapter, traced as `operation` with the argument text "adapter=<ordinal>":
// `injected` is the fault to answer with, if any; `info` is that adapter of the current machine
// (null when there is none), valid while the call object lives.
struct AdapterCall {
    // Members are initialised in the order of their declaration: the call is traced first, then
    // the machine is fetched, then the lookup reads it. Moving info above machine in the struct
    // would make the lookup use an unset pointer.
    AdapterCall(const char* operation, UINT adapter)
        : injected(sim::detail::Enter(operation, "adapter=%u", adapter)),
          machine(sim::detail::CurrentMachine()),
          info(FindAdapter(*machine, adapter))
    {
    }

    const sim::detail::Injected injected;
    // Shared ownership keeps the adapter data behind info alive even if another machine becomes
    // current during the call.
    const std::shared_ptr<const sim::Machine> machine;
    const sim::Adapter* const info;
};

}  // namespace

Runtime::Runtime(bool extended) : extended(extended) {}

HRESULT STDMETHODCALLTYPE Runtime::QueryInterface(REFIID riid, void** object)
{
    // The plain runtime's object is no IDirect3D9Ex.
    return AnswerTraced("IDirect3D9::QueryInterface", "object", riid, object, extended || riid != IID_IDirect3D9Ex);
}

UINT STDMETHODCALLTYPE Runtime::GetAdapterCount()
{
    // The return type has no room for an error code, so an injected fault shows up as a system
    // without adapters.
    if (sim::detail::Enter("IDirect3D9::GetAdapterCount").fail) {
        return 0;
    }
    return static_cast<UINT>(sim::detail::CurrentMachine()->adapters.size());
}

HRESULT STDMETHODCALLTYPE Runtime::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    const auto injected = sim::detail::Enter("IDirect3D9::GetAdapterIdentifier", "adapter=%u flags=%u", adapter, flags);
    if (injected.fail) {
        return injected.hr;
    }
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    // The only argument error that writes nothing. From here on the structure is cleared first, so
    // a bad ordinal or a bad flag leaves zeros, not stale data.
    if (identifier == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // "If Adapter is greater than or equal to the number of adapters in the system, this
    // structure will be zeroed."
    std::memset(identifier, 0, sizeof *identifier);
    // Masks out the one accepted flag; if another bit remains, the call is refused even for a
    // valid adapter.
    if (info == nullptr || (flags & ~static_cast<DWORD>(D3DENUM_WHQL_LEVEL)) != 0) {
        return D3DERR_INVALIDCALL;
    }
    CopyText(identifier->Driver, sizeof identifier->Driver, info->driver);
    CopyText(identifier->Description, sizeof identifier->Description, info->description);
    // Display names count from 1 while ordinals count from 0, so adapter 0 becomes \\.\DISPLAY1.
    std::snprintf(identifier->DeviceName, sizeof identifier->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
    identifier->DriverVersion.QuadPart = static_cast<LONGLONG>(info->driverVersion);
    identifier->VendorId = info->vendorId;
    identifier->DeviceId = info->deviceId;
    identifier->SubSysId = info->subSysId;
    identifier->Revision = info->revision;
    identifier->DeviceIdentifier = DeviceIdentifierOf(*info);
    // With D3DENUM_WHQL_LEVEL the runtime reports the certification: 1 stands for a certified
    // driver without a known date. The extended runtime answers 1 whatever the flags, without
    // checking the driver.
    identifier->WHQLLevel = extended || (flags & D3DENUM_WHQL_LEVEL) != 0 ? 1 : 0;
    return D3D_OK;
}

UINT STDMETHODCALLTYPE Runtime::GetAdapterModeCount(UINT adapter, D3DFORMAT format)
{
    // As with the adapter count, a fault can only be reported as 0 modes.
    if (sim::detail::Enter("IDirect3D9::GetAdapterModeCount", "adapter=%u format=%d", adapter, format).fail) {
        return 0;
    }
    // The condition groups as (adapter exists and format matches), then 1 or 0. An unknown adapter
    // therefore gives 0, not an error.
    return HasAdapter(adapter) && format == D3DFMT_X8R8G8B8 ? 1 : 0;
}

HRESULT STDMETHODCALLTYPE
Runtime::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode)
{
    const auto injected =
        sim::detail::Enter("IDirect3D9::EnumAdapterModes", "adapter=%u format=%d mode=%u", adapter, format, mode);
    if (injected.fail) {
        return injected.hr;
    }
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    if (info == nullptr || displayMode == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // GetAdapterModeCount reports one mode for X8R8G8B8 and none for other formats, so index 0 of
    // that format is the only valid request. A second mode would need changes in both methods and
    // their Ex counterparts.
    if (format != D3DFMT_X8R8G8B8 || mode != 0) {
        return D3DERR_INVALIDCALL;
    }
    FillMode(*info, displayMode);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Runtime::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode)
{
    const AdapterCall call("IDirect3D9::GetAdapterDisplayMode", adapter);
    if (call.injected.fail) {
        return call.injected.hr;
    }
    // A missing adapter and a null output give the same code; nothing is written in either case.
    if (call.info == nullptr || displayMode == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    FillMode(*call.info, displayMode);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Runtime::CheckDeviceType(
    UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed)
{
    const auto injected = sim::detail::Enter(
        "IDirect3D9::CheckDeviceType", "adapter=%u type=%d adapterFormat=%d backBufferFormat=%d windowed=%d", adapter,
        type, adapterFormat, backBufferFormat, windowed);
    if (injected.fail) {
        return injected.hr;
    }
    // A bad ordinal is a caller error (D3DERR_INVALIDCALL) and is tested first; a combination that
    // is merely unsupported gets D3DERR_NOTAVAILABLE below.
    if (!HasAdapter(adapter)) {
        return D3DERR_INVALIDCALL;
    }
    if (type != D3DDEVTYPE_HAL || adapterFormat != D3DFMT_X8R8G8B8) {
        return D3DERR_NOTAVAILABLE;
    }
    // D3DFMT_UNKNOWN asks for the display's own format, which makes sense only in a window: it
    // passes with windowed set and is refused in full screen. An alpha back buffer is accepted on
    // the X8R8G8B8 display.
    const bool backBufferOk = backBufferFormat == D3DFMT_X8R8G8B8 || backBufferFormat == D3DFMT_A8R8G8B8 ||
                              (windowed && backBufferFormat == D3DFMT_UNKNOWN);
    return backBufferOk ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT STDMETHODCALLTYPE Runtime::CheckDeviceFormat(
    UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
    D3DFORMAT checkFormat)
{
    const auto injected = sim::detail::Enter(
        "IDirect3D9::CheckDeviceFormat", "adapter=%u type=%d adapterFormat=%d usage=%u resourceType=%d format=%d",
        adapter, type, adapterFormat, usage, resourceType, checkFormat);
    if (injected.fail) {
        return injected.hr;
    }
    if (!HasAdapter(adapter)) {
        return D3DERR_INVALIDCALL;
    }
    // Only plain surfaces are offered, so a query about textures or volumes is answered as not
    // available whatever the format.
    if (type != D3DDEVTYPE_HAL || resourceType != D3DRTYPE_SURFACE) {
        return D3DERR_NOTAVAILABLE;
    }
    // Null means that the format table has no entry for this format, so no surface could be made
    // in it.
    const FormatInfo* info = FindFormat(checkFormat);
    if (info == nullptr) {
        return D3DERR_NOTAVAILABLE;
    }
    // Formats that the GPU does not know make surfaces in the scratch pool only, which the device
    // capabilities do not limit: the check answers for the other pools, as CreateOffscreenPlainSurface does.
    if (info->kind == FormatKind::Other) {
        return D3DERR_NOTAVAILABLE;
    }
    // Render targets are made only in the formats that StretchRect can write.
    if ((usage & D3DUSAGE_RENDERTARGET) != 0 && info->kind == FormatKind::Yuy2) {
        return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Runtime::CheckDeviceMultiSampleType(
    UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE multiSample,
    DWORD* qualityLevels)
{
    const auto injected = sim::detail::Enter(
        "IDirect3D9::CheckDeviceMultiSampleType", "adapter=%u type=%d format=%d windowed=%d multiSample=%d", adapter,
        type, format, windowed, multiSample);
    if (injected.fail) {
        return injected.hr;
    }
    if (!HasAdapter(adapter)) {
        return D3DERR_INVALIDCALL;
    }
    // D3DMULTISAMPLE_NONE is the only sample type offered. The format still has to be a known one,
    // and a refusal leaves qualityLevels unwritten.
    if (type != D3DDEVTYPE_HAL || multiSample != D3DMULTISAMPLE_NONE || FindFormat(format) == nullptr) {
        return D3DERR_NOTAVAILABLE;
    }
    // The output is optional. One level means that quality 0 is the only valid choice.
    if (qualityLevels != nullptr) {
        *qualityLevels = 1;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE
Runtime::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source, D3DFORMAT target)
{
    const auto injected = sim::detail::Enter(
        "IDirect3D9::CheckDeviceFormatConversion", "adapter=%u type=%d source=%d target=%d", adapter, type, source,
        target);
    if (injected.fail) {
        return injected.hr;
    }
    // Held in a local, unlike in HasAdapter, because the conversion rule below still reads the
    // adapter's data after the lookup.
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    if (info == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    const FormatInfo* sourceInfo = FindFormat(source);
    const FormatInfo* targetInfo = FindFormat(target);
    // Both formats must be known before the rule is asked, because it takes them by reference.
    if (type != D3DDEVTYPE_HAL || sourceInfo == nullptr || targetInfo == nullptr) {
        return D3DERR_NOTAVAILABLE;
    }
    // The same rule as StretchRect's, so that the check and the copy agree.
    return AdapterConverts(*info, *sourceInfo, *targetInfo) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Checks nothing itself: the caller must pass a valid ordinal and a non-null structure, as
// GetDeviceCaps makes sure of first. Clearing comes before the assignments, so a capability that
// is not set here reads as 0, which means unsupported.
void Runtime::FillCaps(UINT adapter, D3DCAPS9* caps)
{
    std::memset(caps, 0, sizeof *caps);
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = adapter;
    caps->Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANMANAGERESOURCE | D3DCAPS2_DYNAMICTEXTURES;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    // The same limit that CreateVideoSurfaces enforces, so the advertised size and the accepted
    // size match.
    caps->MaxTextureWidth = kMaxSurfaceSize;
    caps->MaxTextureHeight = kMaxSurfaceSize;
    caps->MaxStreams = 16;
    // Each adapter forms a group of its own, so it is its own master and the group size is 1.
    caps->MasterAdapterOrdinal = adapter;
    caps->NumberOfAdaptersInGroup = 1;
    caps->NumSimultaneousRTs = 4;
    caps->StretchRectFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFLINEAR;
    caps->VertexShaderVersion = 0xFFFE0300;
    caps->PixelShaderVersion = 0xFFFF0300;
}

HRESULT STDMETHODCALLTYPE Runtime::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    const auto injected = sim::detail::Enter("IDirect3D9::GetDeviceCaps", "adapter=%u type=%d", adapter, type);
    if (injected.fail) {
        return injected.hr;
    }
    // Checked before the device type: a null caps gives D3DERR_INVALIDCALL even when the type is
    // unsupported too.
    if (!HasAdapter(adapter) || caps == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (type != D3DDEVTYPE_HAL) {
        return D3DERR_NOTAVAILABLE;
    }
    FillCaps(adapter, caps);
    return D3D_OK;
}

HMONITOR STDMETHODCALLTYPE Runtime::GetAdapterMonitor(UINT adapter)
{
    const AdapterCall call("IDirect3D9::GetAdapterMonitor", adapter);
    if (call.injected.fail || call.info == nullptr) {
        return nullptr;
    }
    // A made-up handle that is distinct per adapter and not null, because null means failure:
    // adapter 0 gives 0x10001 and adapter 2 gives 0x10003. It only serves for comparison, since no
    // monitor object is created here.
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001 + adapter));
}

HRESULT STDMETHODCALLTYPE Runtime::CreateDevice(
    UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
    IDirect3DDevice9** device)
{
    const auto injected = sim::detail::Enter(
        "IDirect3D9::CreateDevice", "adapter=%u type=%d window=%p flags=%u", adapter, type,
        static_cast<void*>(focusWindow), flags);
    if (injected.fail) {
        return injected.hr;
    }
    // Only the injected fault is handled here. The arguments, including the ordinal, are passed on
    // unchecked together with this runtime as the creator.
    return Device::Create(this, adapter, type, focusWindow, flags, parameters, device);
}

UINT STDMETHODCALLTYPE Runtime::GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter)
{
    const AdapterCall call("IDirect3D9Ex::GetAdapterModeCountEx", adapter);
    // A fault, an unknown adapter and a null filter all end as 0 modes, since a count cannot carry
    // an error.
    if (call.injected.fail || call.info == nullptr || filter == nullptr) {
        return 0;
    }
    // Of the filter, only the format decides the answer; EnumAdapterModesEx applies the same test,
    // so count and enumeration agree.
    return filter->Format == D3DFMT_X8R8G8B8 ? 1 : 0;
}

HRESULT STDMETHODCALLTYPE
Runtime::EnumAdapterModesEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter, UINT mode, D3DDISPLAYMODEEX* displayMode)
{
    const auto injected = sim::detail::Enter("IDirect3D9Ex::EnumAdapterModesEx", "adapter=%u mode=%u", adapter, mode);
    if (injected.fail) {
        return injected.hr;
    }
    const auto machine = sim::detail::CurrentMachine();
    const sim::Adapter* info = FindAdapter(*machine, adapter);
    // The format comes from the filter here, so the filter must be known to be non-null before it
    // is read; the order of these tests matters.
    if (info == nullptr || filter == nullptr || displayMode == nullptr || filter->Format != D3DFMT_X8R8G8B8 ||
        mode != 0) {
        return D3DERR_INVALIDCALL;
    }
    *displayMode = FillModeEx(*info);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE
Runtime::GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* displayMode, D3DDISPLAYROTATION* rotation)
{
    const AdapterCall call("IDirect3D9Ex::GetAdapterDisplayModeEx", adapter);
    if (call.injected.fail) {
        return call.injected.hr;
    }
    // Only the adapter is mandatory. Either output may be null and is then skipped, whereas
    // GetAdapterDisplayMode refuses a null mode.
    if (call.info == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    if (displayMode != nullptr) {
        *displayMode = FillModeEx(*call.info);
    }
    if (rotation != nullptr) {
        *rotation = D3DDISPLAYROTATION_IDENTITY;
    }
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Runtime::GetAdapterLUID(UINT adapter, LUID* luid)
{
    const AdapterCall call("IDirect3D9Ex::GetAdapterLUID", adapter);
    if (call.injected.fail) {
        return call.injected.hr;
    }
    if (call.info == nullptr || luid == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    // Derived from the ordinal alone, so repeated calls and separate runtime objects agree:
    // adapter 1 is 0x1001 each time.
    luid->LowPart = 0x1000 + adapter;
    luid->HighPart = 0;
    return D3D_OK;
}

}  // namespace sim::d3d9

extern "C" {

// Default visibility keeps the symbol exported even when the library is built with hidden symbols,
// and C linkage keeps its name unmangled so that it can be looked up by name.
__attribute__((visibility("default"))) IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion)
{
    if (sim::detail::Enter("Direct3DCreate9", "sdk=%u", SDKVersion).fail) {
        return nullptr;
    }
    // The caller must have been built against the same SDK version. This function has no error
    // code, so a mismatch looks the same as an injected fault: null.
    if (SDKVersion != D3D_SDK_VERSION) {
        return nullptr;
    }
    return new sim::d3d9::Runtime(false);
}

__attribute__((visibility("default"))) HRESULT WINAPI Direct3DCreate9Ex(UINT SDKVersion, IDirect3D9Ex** ppD3D)
{
    const auto injected = sim::detail::Enter("Direct3DCreate9Ex", "sdk=%u", SDKVersion);
    if (ppD3D == nullptr) {
        return D3DERR_INVALIDCALL;
    }
    *ppD3D = nullptr;
    // The fault is fetched at the top but applied only now, after the output has been checked and
    // cleared. A failing call thus leaves null in the caller's pointer.
    if (injected.fail) {
        return injected.hr;
    }
    // A machine can be set up without a working extended runtime. Direct3DCreate9 does not look at
    // that setting, so a caller can still fall back to the plain runtime.
    if (SDKVersion != D3D_SDK_VERSION || !sim::detail::CurrentMachine()->extendedRuntimeWorks) {
        return D3DERR_NOTAVAILABLE;
    }
    *ppD3D = new sim::d3d9::Runtime(true);
    return D3D_OK;
}

}  // extern "C"
