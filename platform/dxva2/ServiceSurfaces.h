// SPDX-License-Identifier: BSD-2-Clause
// IDirectXVideoAccelerationService::CreateSurface, shared by the decoder and processor services:
// BackBuffers + 1 surfaces of the service's device, all or none.
#pragma once

#include <dxva2api.h>

namespace sim::dxva2 {

// `operation` names the call in the trace ("IDirectXVideoDecoderService::CreateSurface", ...).
// `decoder`: the call is the decoder service's, which answers the machine's decoderSurfaceResult.
HRESULT CreateServiceSurfaces(
    const char* operation, IDirect3DDevice9* device, UINT width, UINT height, UINT backBuffers, D3DFORMAT format,
    D3DPOOL pool, DWORD usage, DWORD dxvaType, IDirect3DSurface9** surfaces, HANDLE* sharedHandle,
    bool decoder = false);

// The most surfaces that one CreateSurface call makes; larger requests are refused.
constexpr UINT kMaxSurfacesPerCall = 256;

}  // namespace sim::dxva2
