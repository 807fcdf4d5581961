// SPDX-License-Identifier: BSD-2-Clause
// What the decoder and processor services share: the COM plumbing (QueryInterface for IUnknown,
// IDirectXVideoAccelerationService and the service's own interface), the device reference and
// CreateSurface. Interface is IDirectXVideoDecoderService or IDirectXVideoProcessorService.
#pragma once

#include "ServiceSurfaces.h"

#include <D3D9Sim/ComObject.h>

namespace sim::dxva2 {

template <class Interface, Object kind, const IID& ownIid>
class VideoService : public ComObject<Interface, kind, IID_IDirectXVideoAccelerationService, ownIid> {
public:
    HRESULT STDMETHODCALLTYPE CreateSurface(
        UINT width, UINT height, UINT backBuffers, D3DFORMAT format, D3DPOOL pool, DWORD usage, DWORD dxvaType,
        IDirect3DSurface9** surfaces, HANDLE* sharedHandle) override
    {
        return CreateServiceSurfaces(
            createSurfaceOperation, device, width, height, backBuffers, format, pool, usage, dxvaType, surfaces,
            sharedHandle, kind == Object::DecoderService);
    }

protected:
    // Takes a reference to device; the new service starts with one reference.
    VideoService(IDirect3DDevice9* device, const char* createSurfaceOperation)
        : device(device), createSurfaceOperation(createSurfaceOperation)
    {
        device->AddRef();
    }

    ~VideoService() override { device->Release(); }

    IDirect3DDevice9* const device;

private:
    const char* const createSurfaceOperation;
};

}  // namespace sim::dxva2
