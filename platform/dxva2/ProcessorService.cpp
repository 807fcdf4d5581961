// SPDX-License-Identifier: BSD-2-Clause
#include "ProcessorService.h"

#include "GuidTrace.h"

namespace sim::dxva2 {

// Answers video processing queries for a machine without a processor device. Each service call
// first reports to detail::Enter, which can dictate a failure, and otherwise returns a fixed
// answer, after a check of the pointers where it has results to deliver. The device list succeeds
// but is empty, so the calls that take a processor GUID end in E_INVALIDARG once their pointers
// pass. The constructor hands the device and a trace name to VideoService, which holds the
// reference and supplies CreateSurface. No method here keeps state, so the calls may come in any
// order.
ProcessorService::ProcessorService(IDirect3DDevice9* device)
    : VideoService(device, "IDirectXVideoProcessorService::CreateSurface")
{
}

HRESULT STDMETHODCALLTYPE ProcessorService::RegisterVideoProcessorSoftwareDevice(void* callbacks)
{
    // The dictated failure returns ahead of the code's own answer, and `injected` lives only as
    // long as this if statement.
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::RegisterVideoProcessorSoftwareDevice", "callbacks=%p", callbacks);
        injected.fail)
        return injected.hr;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE
ProcessorService::GetVideoProcessorDeviceGuids(const DXVA2_VideoDesc* videoDesc, UINT* count, GUID** guids)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::GetVideoProcessorDeviceGuids", "desc=%p", (const void*)videoDesc);
        injected.fail)
        return injected.hr;
    // All three pointers are checked before either output is written, so E_POINTER leaves the
    // caller's variables untouched.
    if (!videoDesc || !count || !guids)
        return E_POINTER;
    *count = 0;
    *guids = nullptr;
    // An empty list counts as success: the caller gets a count of 0 and a null array, with nothing
    // to free.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ProcessorService::GetVideoProcessorRenderTargets(
    REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, UINT* count, D3DFORMAT** formats)
{
    // SIM_GUID_FORMAT joins the neighbouring string literal, and SIM_GUID_ARGS supplies the eleven
    // values it consumes; further arguments must follow in format order.
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::GetVideoProcessorRenderTargets", "guid=" SIM_GUID_FORMAT,
            SIM_GUID_ARGS(deviceGuid));
        injected.fail)
        return injected.hr;
    if (!videoDesc || !count || !formats)
        return E_POINTER;
    *count = 0;
    *formats = nullptr;
    // No processor device exists, so every GUID is unknown.
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ProcessorService::GetVideoProcessorSubStreamFormats(
    REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT* count,
    D3DFORMAT** formats)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::GetVideoProcessorSubStreamFormats", "guid=" SIM_GUID_FORMAT " format=%u",
            SIM_GUID_ARGS(deviceGuid), static_cast<unsigned>(renderTargetFormat));
        injected.fail)
        return injected.hr;
    if (!videoDesc || !count || !formats)
        return E_POINTER;
    *count = 0;
    *formats = nullptr;
    // The outputs are already zero and null here, so a caller that ignores the error still sees an
    // empty list.
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ProcessorService::GetVideoProcessorCaps(
    REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, DXVA2_VideoProcessorCaps* caps)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::GetVideoProcessorCaps", "guid=" SIM_GUID_FORMAT " format=%u",
            SIM_GUID_ARGS(deviceGuid), static_cast<unsigned>(renderTargetFormat));
        injected.fail)
        return injected.hr;
    if (!videoDesc || !caps)
        return E_POINTER;
    // `caps` is left unwritten, so its contents mean nothing after this result.
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ProcessorService::GetProcAmpRange(
    REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT procAmpCap,
    DXVA2_ValueRange* range)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::GetProcAmpRange", "guid=" SIM_GUID_FORMAT " format=%u cap=%u",
            SIM_GUID_ARGS(deviceGuid), static_cast<unsigned>(renderTargetFormat), procAmpCap);
        injected.fail)
        return injected.hr;
    if (!videoDesc || !range)
        return E_POINTER;
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ProcessorService::GetFilterPropertyRange(
    REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT filterSetting,
    DXVA2_ValueRange* range)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::GetFilterPropertyRange", "guid=" SIM_GUID_FORMAT " format=%u filter=%u",
            SIM_GUID_ARGS(deviceGuid), static_cast<unsigned>(renderTargetFormat), filterSetting);
        injected.fail)
        return injected.hr;
    if (!videoDesc || !range)
        return E_POINTER;
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE ProcessorService::CreateVideoProcessor(
    REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT maxSubStreams,
    IDirectXVideoProcessor** processor)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoProcessorService::CreateVideoProcessor", "guid=" SIM_GUID_FORMAT " format=%u subStreams=%u",
            SIM_GUID_ARGS(deviceGuid), static_cast<unsigned>(renderTargetFormat), maxSubStreams);
        injected.fail) {
        // The argument check has not run yet, hence the null test. Clearing the result keeps a
        // caller from releasing an uninitialised pointer after a dictated failure.
        if (processor)
            *processor = nullptr;
        return injected.hr;
    }
    if (!videoDesc || !processor)
        return E_POINTER;
    *processor = nullptr;
    // The result was cleared just before, so a refused request also leaves a null processor.
    return E_INVALIDARG;
}

}  // namespace sim::dxva2
