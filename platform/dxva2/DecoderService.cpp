// SPDX-License-Identifier: BSD-2-Clause
#include "DecoderService.h"

#include "GuidTrace.h"

namespace sim::dxva2 {

// Answers decoder queries for a device without decoders: the list of decoder GUIDs succeeds but is
// empty, while questions about a particular GUID fail with E_INVALIDARG. Each query first passes
// its call to Enter, which can demand a failure, then checks its output pointers and clears them
// before answering. The device itself goes to the VideoService base.
DecoderService::DecoderService(IDirect3DDevice9* device)
    : VideoService(device, "IDirectXVideoDecoderService::CreateSurface")
{
}

HRESULT STDMETHODCALLTYPE DecoderService::GetDecoderDeviceGuids(UINT* count, GUID** guids)
{
    if (const auto injected =
            detail::Enter("IDirectXVideoDecoderService::GetDecoderDeviceGuids", "count=%p", (void*)count);
        injected.fail)
        return injected.hr;
    if (!count || !guids)
        return E_POINTER;
    *count = 0;
    *guids = nullptr;
    // Having no decoders is a success with a count of zero, and the null array leaves the caller
    // nothing to free.
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DecoderService::GetDecoderRenderTargets(REFGUID guid, UINT* count, D3DFORMAT** formats)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoDecoderService::GetDecoderRenderTargets", "guid=" SIM_GUID_FORMAT, SIM_GUID_ARGS(guid));
        injected.fail)
        return injected.hr;
    if (!count || !formats)
        return E_POINTER;
    *count = 0;
    *formats = nullptr;
    // No decoder device exists, so every GUID is unknown.
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE DecoderService::GetDecoderConfigurations(
    REFGUID guid, const DXVA2_VideoDesc* videoDesc, IUnknown* reserved, UINT* count,
    DXVA2_ConfigPictureDecode** configs)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoDecoderService::GetDecoderConfigurations", "guid=" SIM_GUID_FORMAT, SIM_GUID_ARGS(guid));
        injected.fail)
        return injected.hr;
    (void)videoDesc;
    (void)reserved;
    // A null output pointer is reported before the GUID is judged, so it gives E_POINTER here and
    // not E_INVALIDARG.
    if (!count || !configs)
        return E_POINTER;
    *count = 0;
    *configs = nullptr;
    return E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE DecoderService::CreateVideoDecoder(
    REFGUID guid, const DXVA2_VideoDesc* videoDesc, DXVA2_ConfigPictureDecode* config,
    IDirect3DSurface9** renderTargets, UINT renderTargetCount, IDirectXVideoDecoder** decoder)
{
    if (const auto injected = detail::Enter(
            "IDirectXVideoDecoderService::CreateVideoDecoder", "guid=" SIM_GUID_FORMAT " renderTargets=%u",
            SIM_GUID_ARGS(guid), renderTargetCount);
        injected.fail) {
        // Cleared on an injected failure too, so that a caller's cleanup code does not release an
        // old pointer.
        if (decoder)
            *decoder = nullptr;
        return injected.hr;
    }
    (void)videoDesc;
    (void)config;
    (void)renderTargets;
    if (!decoder)
        return E_POINTER;
    *decoder = nullptr;
    // No decoder matches any GUID, so the description, configuration and render targets are never
    // looked at.
    return E_INVALIDARG;
}

}  // namespace sim::dxva2
