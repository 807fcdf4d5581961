// SPDX-License-Identifier: BSD-2-Clause
// The simulated IDirectXVideoProcessorService of a device. It allocates surfaces; the simulated
// machine has no video processor device, so it lists none and makes no processor.
#pragma once

#include "VideoService.h"

namespace sim::dxva2 {

// Fills in the processor side of the acceleration service on top of VideoService, which brings the
// COM plumbing, the device reference and CreateSurface. A client can allocate surfaces through it,
// while its enumeration yields nothing that could be passed on to the capability, range and
// creation calls. The class adds no fields, so lifetime and shared state stay with the base.
class ProcessorService final
    : public VideoService<IDirectXVideoProcessorService, Object::ProcessorService, IID_IDirectXVideoProcessorService> {
public:
    // `device` must not be null: the base constructor calls AddRef on it at once and releases it
    // in its destructor.
    explicit ProcessorService(IDirect3DDevice9* device);

    HRESULT STDMETHODCALLTYPE RegisterVideoProcessorSoftwareDevice(void* callbacks) override;
    // This is the one query here that can succeed, with a count of 0 and a null array.
    HRESULT STDMETHODCALLTYPE
    GetVideoProcessorDeviceGuids(const DXVA2_VideoDesc* videoDesc, UINT* count, GUID** guids) override;
    HRESULT STDMETHODCALLTYPE GetVideoProcessorRenderTargets(
        REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, UINT* count, D3DFORMAT** formats) override;
    HRESULT STDMETHODCALLTYPE GetVideoProcessorSubStreamFormats(
        REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT* count,
        D3DFORMAT** formats) override;
    HRESULT STDMETHODCALLTYPE GetVideoProcessorCaps(
        REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat,
        DXVA2_VideoProcessorCaps* caps) override;
    HRESULT STDMETHODCALLTYPE GetProcAmpRange(
        REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT procAmpCap,
        DXVA2_ValueRange* range) override;
    HRESULT STDMETHODCALLTYPE GetFilterPropertyRange(
        REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT filterSetting,
        DXVA2_ValueRange* range) override;
    HRESULT STDMETHODCALLTYPE CreateVideoProcessor(
        REFGUID deviceGuid, const DXVA2_VideoDesc* videoDesc, D3DFORMAT renderTargetFormat, UINT maxSubStreams,
        IDirectXVideoProcessor** processor) override;
};

}  // namespace sim::dxva2
