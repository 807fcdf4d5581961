// SPDX-License-Identifier: BSD-2-Clause
// Entry points of the simulated d3d9.dll for the other simulated DLLs (dxva2.dll, the OpenGL
// interop) and for tests. Applications never see these: they talk to d3d9.dll through d3d9.h.
//
// Every function accepts any pointer, including null and objects that this runtime did not make,
// and answers false / an error for those instead of touching them.
#pragma once

#include <windows.h>
#include <d3d9.h>

#if defined(D3D9SIM_D3D9_BUILD)
#define D3D9SIM_D3D9_API __attribute__((visibility("default")))
#else
#define D3D9SIM_D3D9_API
#endif

namespace sim {
namespace d3d9 {

// DXVA2 surface types, as the `dxvaType` argument below takes them.
enum : DWORD {
    VideoDecoderRenderTarget = 0,
    VideoProcessorRenderTarget = 1,
    VideoSoftwareRenderTarget = 2,
};

// Makes `count` render-target surfaces of `device` (a device of this runtime) for DXVA2:
// `width` x `height`, `format`, in `pool` (D3DPOOL_DEFAULT, or D3DPOOL_SYSTEMMEM for software
// render targets). Their description reports Usage = `usage`. Each surface holds one reference,
// owned by the caller, and keeps the device alive; the first (the front buffer) also holds one
// reference to each of the others (the back buffers) until it is destroyed.
// Errors, with nothing written to `surfaces` and nothing created (all or nothing):
//   E_POINTER     `surfaces` is null
//   E_INVALIDARG  `device` is null or not of this runtime, `count` is 0, a size is 0 or above
//                 16384, `format` is not a surface format of this runtime, `dxvaType` is not one
//                 of the three types, or the pool does not suit the type
//   E_OUTOFMEMORY the memory could not be allocated
//   the loss's code when the device is lost (DeviceLossAnswer)
// Not traced and not subject to fault injection: the DXVA2 call that uses it is.
D3D9SIM_D3D9_API HRESULT CreateVideoSurfaces(
    IDirect3DDevice9* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, DWORD dxvaType,
    UINT count, IDirect3DSurface9** surfaces);

// What a call of DXVA2 or of the OpenGL interop that reaches the driver of `device` answers now:
// S_OK while the device works (and while the plain runtime still emulates its lost state), the
// loss's code once it is lost (see sim::LoseDevices and Device::LostAnswer). S_OK for null and
// for objects that are not devices of this runtime.
D3D9SIM_D3D9_API HRESULT DeviceLossAnswer(IDirect3DDevice9* device);

// True when `object` is a device made by this runtime (whichever interface of it is passed).
D3D9SIM_D3D9_API bool IsDeviceOfThisRuntime(IUnknown* object);
// True when `device` is a device of this runtime created through Direct3DCreate9Ex's object.
D3D9SIM_D3D9_API bool IsExDevice(IDirect3DDevice9* device);
// True when `object` is a surface made by this runtime.
D3D9SIM_D3D9_API bool IsSurfaceOfThisRuntime(IUnknown* object);

// Where a surface keeps its pixels. `bits` stays valid as long as the surface lives; for NV12 the
// interleaved UV rows start `pitch * height` bytes after `bits`.
struct SurfaceMemory {
    void* bits;
    INT pitch;
    D3DFORMAT format;
    UINT width;
    UINT height;
    D3DPOOL pool;
    DWORD usage;
    size_t size;  // bytes allocated at `bits`
};
// Fills `memory` and returns true for a surface of this runtime; false otherwise (then `memory`
// is left as it was). Reading or writing the memory bypasses every lock rule: the OpenGL interop
// does that while it holds the surface (see SetInteropLocked).
D3D9SIM_D3D9_API bool GetSurfaceMemory(IDirect3DSurface9* surface, SurfaceMemory* memory);

// The share handle that CreateOffscreenPlainSurface returned for the surface, or null.
D3D9SIM_D3D9_API HANDLE GetShareHandle(IDirect3DSurface9* surface);

// The device that made the surface, without a reference of the caller's; null for a surface that
// is not of this runtime. Not traced, unlike IDirect3DSurface9::GetDevice.
D3D9SIM_D3D9_API IDirect3DDevice9* GetSurfaceDevice(IDirect3DSurface9* surface);

// The "locked by interop" state: while it is set, Direct3D refuses the surface (LockRect and
// StretchRect fail with D3DERR_INVALIDCALL), as it would for a resource that OpenGL holds.
// Returns false (and changes nothing) for a surface that is not of this runtime, for setting it
// on a surface that the CPU has locked, and for setting it twice or clearing it when not set.
D3D9SIM_D3D9_API bool SetInteropLocked(IDirect3DSurface9* surface, bool locked);
D3D9SIM_D3D9_API bool IsInteropLocked(IDirect3DSurface9* surface);
// True while the CPU holds a LockRect lock on the surface.
D3D9SIM_D3D9_API bool IsCpuLocked(IDirect3DSurface9* surface);

// Writes made under D3DLOCK_READONLY, counted only while SetReadOnlyLockChecks has switched the
// check on (off by default: it passes over the whole surface at LockRect and at UnlockRect):
// at UnlockRect of a read-only lock the runtime compares a checksum of the surface's memory with
// the one taken at LockRect; a difference counts as one write (the written data stays). Per
// surface, and in total since the process started. A lock taken while the check was off is not
// checked.
D3D9SIM_D3D9_API void SetReadOnlyLockChecks(bool on);
D3D9SIM_D3D9_API unsigned long ReadOnlyLockWrites(IDirect3DSurface9* surface);
D3D9SIM_D3D9_API unsigned long TotalReadOnlyLockWrites();

// How often a call on the device started while another call on the same device was still
// running. Always 0 for a device created with D3DCREATE_MULTITHREADED, which serialises calls.
D3D9SIM_D3D9_API unsigned long DeviceCallOverlaps(IDirect3DDevice9* device);

// The number of default-pool surfaces of the device that are alive.
D3D9SIM_D3D9_API unsigned long DefaultPoolSurfaces(IDirect3DDevice9* device);

// The memory of released surfaces that the runtime keeps, as a driver's pool does, for new
// surfaces whose memory has the same size: at most `maxBytes` (256 MiB) in at most `maxBlocks`
// (32) blocks, the longest unused given back first. A released surface is still released (its
// object is gone and counted so); only its memory is kept. Nothing is kept under AddressSanitizer,
// so that a use of a released surface's memory is reported.
struct SurfaceMemoryKept {
    size_t bytes;
    size_t blocks;
    size_t maxBytes;
    size_t maxBlocks;
};
D3D9SIM_D3D9_API SurfaceMemoryKept KeptSurfaceMemory();
// Gives all kept memory back to the system, as a driver trims its pool.
D3D9SIM_D3D9_API void ReleaseKeptSurfaceMemory();

// True while the device is between BeginScene and EndScene.
D3D9SIM_D3D9_API bool InScene(IDirect3DDevice9* device);

}  // namespace d3d9
}  // namespace sim
