// SPDX-License-Identifier: BSD-2-Clause
// The internal entry points of D3D9Internal.h.
#include <D3D9Sim/D3D9Internal.h>

#include "Device.h"
#include "Surface.h"
#include "SurfaceMemoryPool.h"

namespace sim::d3d9 {

namespace {

// Gives callers that hold only public Direct3D interface pointers access to the simulator's own
// device and surface state. Each pointer is first narrowed to the concrete class by one of two
// casting helpers, and the call is then forwarded to that object. A null pointer or another
// implementation's object gives a neutral answer such as false, 0, null or S_OK; only
// CreateVideoSurfaces reports it as an error. The pool and checksum functions take no object,
// because they act on state shared by the whole process.
Device* AsDevice(IUnknown* object)
{
    return object != nullptr ? dynamic_cast<Device*>(object) : nullptr;
}

// The cast goes by the object's real type, so a device passed here gives null. No reference is
// added, so the result is good only while the caller's own reference lasts.
Surface* AsSurface(IUnknown* object)
{
    return object != nullptr ? dynamic_cast<Surface*>(object) : nullptr;
}

}  // namespace

HRESULT CreateVideoSurfaces(
    IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, DWORD dxvaType,
    UINT count, IDirect3DSurface9** surfaces)
{
    if (surfaces == nullptr) {
        return E_POINTER;
    }
    Device* owner = AsDevice(device);
    // Both limits are inclusive: a side of exactly kMaxSurfaceSize passes, while 0 or one more is
    // refused.
    if (owner == nullptr || count == 0 || width == 0 || height == 0 || width > kMaxSurfaceSize ||
        height > kMaxSurfaceSize || FindFormat(format) == nullptr) {
        return E_INVALIDARG;
    }
    // The type decides which pools are allowed: D3DPOOL_SYSTEMMEM passes for
    // VideoSoftwareRenderTarget but gives E_INVALIDARG for the other two.
    switch (dxvaType) {
        case VideoDecoderRenderTarget:
        case VideoProcessorRenderTarget:
            if (pool != D3DPOOL_DEFAULT) {
                return E_INVALIDARG;
            }
            break;
        case VideoSoftwareRenderTarget:
            if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM) {
                return E_INVALIDARG;
            }
            break;
        default:
            return E_INVALIDARG;
    }
    // Needs a real device, so it follows the argument checks; it then covers both the loss check
    // and the creation.
    Device::CallGuard guard(*owner);
    if (const HRESULT lost = owner->LostAnswer(); lost != S_OK) {
        return lost;
    }
    // The description reports the caller's usage (0 from the services), not D3DUSAGE_RENDERTARGET.
    const HRESULT hr = owner->CreateSurfaces(
        width, height, format, pool, usage, Device::SurfaceKind::RenderTarget, false, count, surfaces);
    // Memory exhaustion keeps a code of its own; the other creation failures all become
    // E_INVALIDARG.
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return E_INVALIDARG;
    }
    // "The front buffer holds a reference count on each of the back buffers": they live as long
    // as it does.
    Surface* front = static_cast<Surface*>(surfaces[0]);
    // With count 3, surfaces[0] holds surfaces[1] and surfaces[2]; with count 1 the loop does
    // nothing.
    for (UINT i = 1; i < count; ++i) {
        front->HoldBackBuffer(surfaces[i]);
    }
    return hr;
}

HRESULT DeviceLossAnswer(IDirect3DDevice9* device)
{
    const Device* owner = AsDevice(device);
    return owner != nullptr ? owner->LostAnswer() : S_OK;
}

bool IsDeviceOfThisRuntime(IUnknown* object)
{
    return AsDevice(object) != nullptr;
}

bool IsExDevice(IDirect3DDevice9* device)
{
    const Device* owner = AsDevice(device);
    return owner != nullptr && owner->IsExtended();
}

bool IsSurfaceOfThisRuntime(IUnknown* object)
{
    return AsSurface(object) != nullptr;
}

// On false, the output is left untouched. The memory goes back to the pool when the surface is
// destroyed, so the caller must keep the surface alive while using it.
bool GetSurfaceMemory(IDirect3DSurface9* surface, SurfaceMemory* memory)
{
    const Surface* s = AsSurface(surface);
    if (s == nullptr || memory == nullptr) {
        return false;
    }
    *memory = SurfaceMemory{s->Bits(),   s->Pitch(), s->Format().format, s->Width(),
                            s->Height(), s->Pool(),  s->Usage(),         s->Size()};
    return true;
}

HANDLE GetShareHandle(IDirect3DSurface9* surface)
{
    const Surface* s = AsSurface(surface);
    return s != nullptr ? s->ShareHandle() : nullptr;
}

IDirect3DDevice9* GetSurfaceDevice(IDirect3DSurface9* surface)
{
    const Surface* s = AsSurface(surface);
    return s != nullptr ? s->GetOwner() : nullptr;
}

// False means either a foreign surface or a lock state that did not allow the change.
bool SetInteropLocked(IDirect3DSurface9* surface, bool locked)
{
    Surface* s = AsSurface(surface);
    return s != nullptr && s->SetInteropLocked(locked);
}

bool IsInteropLocked(IDirect3DSurface9* surface)
{
    const Surface* s = AsSurface(surface);
    return s != nullptr && s->IsInteropLocked();
}

bool IsCpuLocked(IDirect3DSurface9* surface)
{
    const Surface* s = AsSurface(surface);
    return s != nullptr && s->IsCpuLocked();
}

unsigned long ReadOnlyLockWrites(IDirect3DSurface9* surface)
{
    const Surface* s = AsSurface(surface);
    return s != nullptr ? s->ReadOnlyLockWrites() : 0;
}

void SetReadOnlyLockChecks(bool on)
{
    Surface::SetReadOnlyLockChecks(on);
}

unsigned long TotalReadOnlyLockWrites()
{
    return Surface::TotalReadOnlyLockWrites();
}

unsigned long DeviceCallOverlaps(IDirect3DDevice9* device)
{
    const Device* owner = AsDevice(device);
    return owner != nullptr ? owner->CallOverlaps() : 0;
}

unsigned long DefaultPoolSurfaces(IDirect3DDevice9* device)
{
    const Device* owner = AsDevice(device);
    return owner != nullptr ? owner->DefaultPoolSurfaces() : 0;
}

SurfaceMemoryKept KeptSurfaceMemory()
{
    const SurfaceMemoryPool& pool = SurfaceMemoryPool::Instance();
    // Where the pool keeps nothing (kKeeps is false), both limits are reported as 0.
    return SurfaceMemoryKept{
        pool.KeptBytes(), pool.KeptBlocks(), SurfaceMemoryPool::kKeeps ? SurfaceMemoryPool::kMaxBytes : 0,
        SurfaceMemoryPool::kKeeps ? SurfaceMemoryPool::kMaxBlocks : 0};
}

void ReleaseKeptSurfaceMemory()
{
    SurfaceMemoryPool::Instance().Trim();
}

bool InScene(IDirect3DDevice9* device)
{
    const Device* owner = AsDevice(device);
    return owner != nullptr && owner->InScene();
}

}  // namespace sim::d3d9
