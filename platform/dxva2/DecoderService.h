// SPDX-License-Identifier: BSD-2-Clause
// The simulated IDirectXVideoDecoderService of a device. It allocates surfaces; the simulated
// machine has no hardware decoder, so it lists no decoder devices and makes no decoder.
#pragma once

#include "VideoService.h"

namespace sim::dxva2 {

class DecoderService final
    : public VideoService<IDirectXVideoDecoderService, Object::DecoderService, IID_IDirectXVideoDecoderService> {
public:
    explicit DecoderService(IDirect3DDevice9* device);

    HRESULT STDMETHODCALLTYPE GetDecoderDeviceGuids(UINT* count, GUID** guids) override;
    HRESULT STDMETHODCALLTYPE GetDecoderRenderTargets(REFGUID guid, UINT* count, D3DFORMAT** formats) override;
    HRESULT STDMETHODCALLTYPE GetDecoderConfigurations(
        REFGUID guid, const DXVA2_VideoDesc* videoDesc, IUnknown* reserved, UINT* count,
        DXVA2_ConfigPictureDecode** configs) override;
    HRESULT STDMETHODCALLTYPE CreateVideoDecoder(
        REFGUID guid, const DXVA2_VideoDesc* videoDesc, DXVA2_ConfigPictureDecode* config,
        IDirect3DSurface9** renderTargets, UINT renderTargetCount, IDirectXVideoDecoder** decoder) override;
};

}  // namespace sim::dxva2
