// SPDX-License-Identifier: BSD-2-Clause
#include "ServiceSurfaces.h"

#include <D3D9Sim/D3D9Internal.h>
#include <D3D9Sim/Machine.h>

namespace sim::dxva2 {

// Failures are decided in order: an injected result first, then the machine's decoder answer, then
// the argument checks, so a call with a null `surfaces` can still return either of the first two.
HRESULT CreateServiceSurfaces(
    const char* operation, IDirect3DDevice9* device, UINT width, UINT height, UINT backBuffers, D3DFORMAT format,
    D3DPOOL pool, DWORD usage, DWORD dxvaType, IDirect3DSurface9** surfaces, HANDLE* sharedHandle, bool decoder)
{
    const auto injected = detail::Enter(
        operation, "width=%u height=%u backBuffers=%u format=%u pool=%u usage=%u type=%u", width, height, backBuffers,
        static_cast<unsigned>(format), static_cast<unsigned>(pool), usage, dxvaType);
    if (injected.fail)
        return injected.hr;
    // Any answer other than S_OK, even a success code, ends the call before `surfaces` is looked
    // at or written.
    if (decoder) {
        const HRESULT answer = detail::CurrentMachine()->decoderSurfaceResult;
        if (answer != S_OK)
            return answer;
    }
    if (!surfaces)
        return E_POINTER;
    // DXVA2 surfaces cannot be shared across processes: the parameter is reserved.
    if (sharedHandle)
        return E_INVALIDARG;
    if (dxvaType != DXVA2_VideoDecoderRenderTarget && dxvaType != DXVA2_VideoProcessorRenderTarget &&
        dxvaType != DXVA2_VideoSoftwareRenderTarget)
        return E_INVALIDARG;
    // Also catches BackBuffers = 0xFFFFFFFF, whose count would wrap to zero.
    if (backBuffers >= kMaxSurfacesPerCall)
        return E_INVALIDARG;
    // The count adds the front surface: backBuffers 0 asks for 1 surface and 255, the largest
    // accepted, asks for 256, so `surfaces` needs backBuffers + 1 slots.
    return d3d9::CreateVideoSurfaces(device, width, height, format, pool, usage, dxvaType, backBuffers + 1, surfaces);
}

}  // namespace sim::dxva2
