// SPDX-License-Identifier: BSD-2-Clause
// A surface of the software GPU: pixels in 64-byte aligned CPU memory with a driver-like pitch
// (kept for reuse once the surface is released: SurfaceMemoryPool),
// one lock at a time (by the CPU through LockRect, or by the OpenGL interop).
#pragma once

#include "Common.h"
#include "Device.h"
#include "Formats.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace sim::d3d9 {

class Surface final
    : public ComObject<IDirect3DSurface9, Object::Surface, IID_IDirect3DResource9, IID_IDirect3DSurface9> {
public:
    // Allocates the memory; returns null when it cannot. The surface takes a reference to `device`.
    static Surface* Create(
        Device* device, const FormatInfo& format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
        Device::SurfaceKind kind, HANDLE shareHandle);

    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Device* GetOwner() const { return device; }
    const FormatInfo& Format() const { return format; }
    UINT Width() const { return width; }
    UINT Height() const { return height; }
    D3DPOOL Pool() const { return pool; }
    DWORD Usage() const { return usage; }
    Device::SurfaceKind Kind() const { return kind; }
    uint8_t* Bits() const { return bits; }
    INT Pitch() const { return pitch; }
    size_t Size() const { return size; }
    HANDLE ShareHandle() const { return shareHandle; }
    // A render target created with Lockable = FALSE refuses LockRect.
    void SetLockable(bool value) { lockable = value; }
    // This surface, a DXVA2 front buffer, takes a reference to `backBuffer` and keeps it until it
    // is destroyed itself.
    void HoldBackBuffer(IDirect3DSurface9* backBuffer)
    {
        backBuffer->AddRef();
        heldBackBuffers.push_back(backBuffer);
    }

    // Lock state: free, locked by the CPU (LockRect) or by the OpenGL interop.
    enum LockState : int { Free = 0, CpuLocked = 1, InteropLocked = 2 };
    bool IsFree() const { return lockState.load(std::memory_order_acquire) == Free; }
    bool IsCpuLocked() const { return lockState.load(std::memory_order_acquire) == CpuLocked; }
    bool IsInteropLocked() const { return lockState.load(std::memory_order_acquire) == InteropLocked; }
    bool SetInteropLocked(bool locked);
    unsigned long ReadOnlyLockWrites() const { return readOnlyWrites.load(); }
    static unsigned long TotalReadOnlyLockWrites();
    static void SetReadOnlyLockChecks(bool on);

    // IUnknown: QueryInterface is traced; AddRef and Release come from ComObject.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    // IDirect3DResource9
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) override;
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override;
    DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override;
    DWORD STDMETHODCALLTYPE GetPriority() override;
    void STDMETHODCALLTYPE PreLoad() override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override;

    // IDirect3DSurface9
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect() override;
    D3D9SIM_UNSUPPORTED("IDirect3DSurface9", HRESULT, GetDC, (HDC*), D3DERR_INVALIDCALL)
    D3D9SIM_UNSUPPORTED("IDirect3DSurface9", HRESULT, ReleaseDC, (HDC), D3DERR_INVALIDCALL)

private:
    Surface(
        Device* device, const FormatInfo& format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
        Device::SurfaceKind kind, HANDLE shareHandle, uint8_t* bits, INT pitch, size_t size);
    ~Surface() override;

    uint64_t Checksum() const;

    struct PrivateData {
        GUID guid;
        std::vector<uint8_t> bytes;
        IUnknown* object;  // data stored with D3DSPD_IUNKNOWN: the object, holding a reference
        bool isObject;
    };
    void ErasePrivateData(std::vector<PrivateData>::iterator entry);
    // Erases the entry named `guid`; false when there is none.
    bool FreeEntry(REFGUID guid);

    Device* const device;  // one reference
    const FormatInfo& format;
    const UINT width;
    const UINT height;
    const D3DPOOL pool;
    const DWORD usage;
    const Device::SurfaceKind kind;
    const HANDLE shareHandle;
    bool lockable = true;
    uint8_t* const bits;
    const INT pitch;
    const size_t size;

    std::atomic<int> lockState{Free};
    DWORD lockFlags = 0;
    bool readOnlyChecked = false;  // the current lock's checksum was taken
    uint64_t readOnlyChecksum = 0;
    std::atomic<unsigned long> readOnlyWrites{0};
    DWORD priority = 0;
    std::vector<PrivateData> privateData;
    std::vector<IDirect3DSurface9*> heldBackBuffers;  // one reference each
};

}  // namespace sim::d3d9
