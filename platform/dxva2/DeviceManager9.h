// SPDX-License-Identifier: BSD-2-Clause
// The simulated IDirect3DDeviceManager9. It holds one reference to the device given to
// ResetDevice. Handles are opaque values, never reused, that name an open handle of this manager;
// a handle opened before ResetDevice switched to another device is stale: TestDevice, LockDevice
// and GetVideoService report DXVA2_E_NEW_VIDEO_DEVICE for it until it is closed. One handle at a
// time holds the device lock (nested locks by the same handle count). A handle keeps the service
// it was given for each interface (one reference) and gives it again when asked for the same
// interface, until it is closed. Thread-safe.
#pragma once

#include <dxva2api.h>

#include <D3D9Sim/ComObject.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <unordered_map>

namespace sim::dxva2 {

class DeviceManager9 final
    : public ComObject<IDirect3DDeviceManager9, Object::DeviceManager, IID_IDirect3DDeviceManager9> {
public:
    // The new manager starts with one reference.
    explicit DeviceManager9(UINT resetToken);

    HRESULT STDMETHODCALLTYPE ResetDevice(IDirect3DDevice9* device, UINT resetToken) override;
    HRESULT STDMETHODCALLTYPE OpenDeviceHandle(HANDLE* handle) override;
    HRESULT STDMETHODCALLTYPE CloseDeviceHandle(HANDLE handle) override;
    HRESULT STDMETHODCALLTYPE TestDevice(HANDLE handle) override;
    HRESULT STDMETHODCALLTYPE LockDevice(HANDLE handle, IDirect3DDevice9** device, BOOL block) override;
    HRESULT STDMETHODCALLTYPE UnlockDevice(HANDLE handle, BOOL saveState) override;
    HRESULT STDMETHODCALLTYPE GetVideoService(HANDLE handle, REFIID riid, void** service) override;

private:
    ~DeviceManager9() override;

    // An open handle: the generation it was opened in, and the service it was given for each
    // service interface (one reference each, or null).
    struct Handle {
        unsigned generation;
        std::array<IUnknown*, 3> services{};
    };

    // The result of using `handle` now: S_OK, E_HANDLE or DXVA2_E_NEW_VIDEO_DEVICE. Needs `mutex`.
    HRESULT CheckHandle(HANDLE handle) const;
    // Frees the device lock, however deep, and wakes the callers waiting for it. Needs `mutex`.
    void ReleaseLock();

    const UINT resetToken;

    mutable std::mutex mutex;
    std::condition_variable lockReleased;
    IDirect3DDevice9* device = nullptr;  // one reference; null until the first ResetDevice
    unsigned generation = 0;             // counts the devices set so far
    std::unordered_map<HANDLE, Handle> handles;
    HANDLE lockOwner = nullptr;
    unsigned lockDepth = 0;
};

}  // namespace sim::dxva2
