// What the decoder and processor services share: reference counting, QueryInterface for IUnknown,
// IDirectXVideoAccelerationService and the service's own interface, the device reference and
// CreateSurface. Interface is IDirectXVideoDecoderService or IDirectXVideoProcessorService.
#pragma once

#include "ServiceSurfaces.h"

#include <D3D9Sim/Machine.h>

#include <atomic>

namespace sim::dxva2 {

template <class Interface>
class VideoService : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDirectXVideoAccelerationService || riid == ownIid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }

    HRESULT STDMETHODCALLTYPE CreateSurface(UINT width, UINT height, UINT backBuffers, D3DFORMAT format, D3DPOOL pool,
                                            DWORD usage, DWORD dxvaType, IDirect3DSurface9** surfaces,
                                            HANDLE* sharedHandle) override
    {
        return CreateServiceSurfaces(createSurfaceOperation, device, width, height, backBuffers, format, pool, usage,
                                     dxvaType, surfaces, sharedHandle);
    }

protected:
    // Takes a reference to device; the new service starts with one reference.
    VideoService(IDirect3DDevice9* device, REFIID ownIid, Object kind, const char* createSurfaceOperation)
        : device(device), ownIid(ownIid), kind(kind), createSurfaceOperation(createSurfaceOperation)
    {
        device->AddRef();
        detail::Created(kind);
    }

    virtual ~VideoService()
    {
        detail::Destroyed(kind);
        device->Release();
    }

    IDirect3DDevice9* const device;

private:
    std::atomic<ULONG> refCount{1};
    const IID& ownIid;
    const Object kind;
    const char* const createSurfaceOperation;
};

}  // namespace sim::dxva2
