// SPDX-License-Identifier: BSD-2-Clause
#include "DxgiOutput.h"

#include <cstdio>
#include <cstring>

namespace sim::dxgi {

namespace {

// ordinal must be below machine.adapters.size(), since it indexes the list unchecked;
// DxgiAdapter::EnumOutputs makes sure of that before it creates an output.
DXGI_OUTPUT_DESC Describe(UINT ordinal, const Machine& machine)
{
    DXGI_OUTPUT_DESC desc;
    std::memset(&desc, 0, sizeof(desc));
    char name[32];
    // Display names count from 1: ordinal 0 gives \\.\DISPLAY1.
    std::snprintf(name, sizeof name, "\\\\.\\DISPLAY%u", ordinal + 1);
    // The name is plain ASCII, so widening each char is a full conversion. The loop does not copy
    // the terminator; the memset above has already supplied it.
    for (size_t i = 0; name[i] != '\0'; ++i)
        desc.DeviceName[i] = static_cast<WCHAR>(name[i]);
    // The left edge is the sum of the widths of all earlier desktops. With widths of 1920, 1280
    // and 1024, ordinal 2 starts at 3200 and its right edge is 4224; all the desktops have their
    // top at 0.
    LONG left = 0;
    for (UINT i = 0; i < ordinal; ++i)
        left += static_cast<LONG>(machine.adapters[i].desktopWidth);
    const Adapter& adapter = machine.adapters[ordinal];
    desc.DesktopCoordinates =
        RECT{left, 0, left + static_cast<LONG>(adapter.desktopWidth), static_cast<LONG>(adapter.desktopHeight)};
    desc.AttachedToDesktop = TRUE;
    desc.Rotation = DXGI_MODE_ROTATION_IDENTITY;
    // The handle is just a number, 0x10001 for ordinal 0. It has to stay equal to what Direct3D 9
    // reports for the same adapter, or callers could not match an output to its device.
    desc.Monitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001 + ordinal));
    return desc;
}

}  // namespace

// The description and the mode are both taken from the machine once, here, and do not follow a
// later change of it. The refresh rate is the fraction 60/1.
DxgiOutput::DxgiOutput(IDXGIAdapter* parent, UINT ordinal, const Machine& machine)
    : DxgiObject(
          {"IDXGIOutput::SetPrivateData", "IDXGIOutput::SetPrivateDataInterface", "IDXGIOutput::GetPrivateData"}),
      parent(parent),
      ordinal(ordinal),
      desc(Describe(ordinal, machine)),
      mode{
          machine.adapters[ordinal].desktopWidth,
          machine.adapters[ordinal].desktopHeight,
          {60, 1},
          DXGI_FORMAT_B8G8R8A8_UNORM,
          DXGI_MODE_SCANLINE_ORDER_PROGRESSIVE,
          DXGI_MODE_SCALING_UNSPECIFIED}
{
    parent->AddRef();
}

DxgiOutput::~DxgiOutput()
{
    // This may be the adapter's last reference, in which case the adapter is destroyed here and
    // releases its factory too.
    parent->Release();
}

HRESULT STDMETHODCALLTYPE DxgiOutput::GetParent(REFIID riid, void** result)
{
    if (const auto injected = detail::Enter("IDXGIOutput::GetParent", "riid=%08x", riid.Data1); injected.fail) {
        if (result)
            *result = nullptr;
        return injected.hr;
    }
    if (!result)
        return DXGI_ERROR_INVALID_CALL;
    return parent->QueryInterface(riid, result);
}

HRESULT STDMETHODCALLTYPE DxgiOutput::GetDesc(DXGI_OUTPUT_DESC* result)
{
    if (const auto injected = detail::Enter("IDXGIOutput::GetDesc", "output=%u", ordinal); injected.fail)
        return injected.hr;
    if (!result)
        return E_INVALIDARG;
    *result = desc;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE
DxgiOutput::GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes)
{
    if (const auto injected =
            detail::Enter("IDXGIOutput::GetDisplayModeList", "format=%d flags=%u", static_cast<int>(format), flags);
        injected.fail)
        return injected.hr;
    // count is needed in both uses of this call: it receives the number of modes when modes is
    // null, and otherwise gives the capacity of the array on the way in.
    if (!count)
        return DXGI_ERROR_INVALID_CALL;
    // The desktop's mode, in the two four-byte formats a desktop scans out.
    const bool listed = format == DXGI_FORMAT_B8G8R8A8_UNORM || format == DXGI_FORMAT_R8G8B8A8_UNORM;
    const UINT available = listed ? 1 : 0;
    // Asking for the size alone succeeds for an unlisted format as well, with a count of 0. The
    // flags are traced but do not change the list.
    if (!modes) {
        *count = available;
        return S_OK;
    }
    // With at most one mode to list, this happens only when a listed format is asked for with a
    // capacity of 0; modes is not written.
    if (*count < available) {
        *count = 0;
        return DXGI_ERROR_MORE_DATA;
    }
    *count = available;
    if (available != 0) {
        // The stored mode is in the B8G8R8A8 format, so the copy takes on the format asked for; a
        // request for R8G8B8A8 must not get the other one back.
        modes[0] = mode;
        modes[0].Format = format;
    }
    return S_OK;
}

// What the simulated machine has no display hardware for: not simulated.
HRESULT STDMETHODCALLTYPE DxgiOutput::FindClosestMatchingMode(const DXGI_MODE_DESC*, DXGI_MODE_DESC*, IUnknown*)
{
    // The closest mode is left unwritten, whether the refusal is injected or the usual one.
    const auto injected = detail::Enter("IDXGIOutput::FindClosestMatchingMode", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE DxgiOutput::WaitForVBlank()
{
    // Returns at once without waiting, so a caller that paces its frames by this call is not
    // slowed down.
    const auto injected = detail::Enter("IDXGIOutput::WaitForVBlank", "output=%u", ordinal);
    return injected.fail ? injected.hr : S_OK;
}

HRESULT STDMETHODCALLTYPE DxgiOutput::TakeOwnership(IUnknown*, BOOL)
{
    const auto injected = detail::Enter("IDXGIOutput::TakeOwnership", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

void STDMETHODCALLTYPE DxgiOutput::ReleaseOwnership()
{
    // There is no result to return, so an injected failure has no effect on the caller; the call
    // is still announced to Enter like the others.
    detail::Enter("IDXGIOutput::ReleaseOwnership", "output=%u", ordinal);
}

HRESULT STDMETHODCALLTYPE DxgiOutput::GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES*)
{
    const auto injected = detail::Enter("IDXGIOutput::GetGammaControlCapabilities", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE DxgiOutput::SetGammaControl(const DXGI_GAMMA_CONTROL*)
{
    const auto injected = detail::Enter("IDXGIOutput::SetGammaControl", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE DxgiOutput::GetGammaControl(DXGI_GAMMA_CONTROL*)
{
    // The caller's structure is not filled in; only the returned code says so. The same holds for
    // the capabilities and the frame statistics.
    const auto injected = detail::Enter("IDXGIOutput::GetGammaControl", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE DxgiOutput::SetDisplaySurface(IDXGISurface*)
{
    const auto injected = detail::Enter("IDXGIOutput::SetDisplaySurface", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE DxgiOutput::GetDisplaySurfaceData(IDXGISurface*)
{
    const auto injected = detail::Enter("IDXGIOutput::GetDisplaySurfaceData", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

HRESULT STDMETHODCALLTYPE DxgiOutput::GetFrameStatistics(DXGI_FRAME_STATISTICS*)
{
    const auto injected = detail::Enter("IDXGIOutput::GetFrameStatistics", "output=%u", ordinal);
    return injected.fail ? injected.hr : DXGI_ERROR_UNSUPPORTED;
}

}  // namespace sim::dxgi
