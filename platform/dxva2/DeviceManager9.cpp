// SPDX-License-Identifier: BSD-2-Clause
#include "DeviceManager9.h"

#include "DecoderService.h"
#include "GuidTrace.h"
#include "ProcessorService.h"

#include <D3D9Sim/D3D9Internal.h>
#include <D3D9Sim/Machine.h>

#include <cstdint>

namespace sim::dxva2 {

namespace {

// Shared by all managers, so that a handle of one manager is unknown to every other.
std::atomic<uintptr_t> nextHandle{0x10};

// The services interfaces a handle keeps one of, by slot.
int ServiceSlot(REFIID riid)
{
    if (riid == IID_IDirectXVideoDecoderService)
        return 0;
    if (riid == IID_IDirectXVideoProcessorService)
        return 1;
    if (riid == IID_IDirectXVideoAccelerationService)
        return 2;
    return -1;
}

void ReleaseServices(const std::array<IUnknown*, 3>& services)
{
    for (IUnknown* service : services)
        if (service)
            service->Release();
}

}  // namespace

DeviceManager9::DeviceManager9(UINT resetToken) : resetToken(resetToken) {}

DeviceManager9::~DeviceManager9()
{
    for (auto& [handle, open] : handles)
        ReleaseServices(open.services);
    if (device)
        device->Release();
}

HRESULT DeviceManager9::CheckHandle(HANDLE handle) const
{
    const auto it = handles.find(handle);
    if (it == handles.end())
        return E_HANDLE;
    if (it->second.generation != generation)
        return DXVA2_E_NEW_VIDEO_DEVICE;
    return S_OK;
}

// The caller must hold the mutex. All waiters are woken because the one that wakes first may find
// its own handle closed or stale and return without taking the lock, which would leave the others
// asleep.
void DeviceManager9::ReleaseLock()
{
    lockOwner = nullptr;
    lockDepth = 0;
    lockReleased.notify_all();
}

HRESULT STDMETHODCALLTYPE DeviceManager9::ResetDevice(IDirect3DDevice9* newDevice, UINT token)
{
    if (const auto injected =
            detail::Enter("IDirect3DDeviceManager9::ResetDevice", "device=%p token=%u", (void*)newDevice, token);
        injected.fail)
        return injected.hr;
    if (!newDevice || token != resetToken || !d3d9::IsDeviceOfThisRuntime(newDevice))
        return E_INVALIDARG;
    IDirect3DDevice9* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Even for the same device, every handle opened before is stale from now on.
        ++generation;
        if (newDevice == device)
            return S_OK;
        // The manager holds one reference to its current device. When the same device is set
        // again, the return above leaves that reference as it is.
        newDevice->AddRef();
        old = device;
        device = newDevice;
    }
    // Released after the mutex is free, since the last reference may run the device's destructor.
    if (old)
        old->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceManager9::OpenDeviceHandle(HANDLE* handle)
{
    if (const auto injected = detail::Enter("IDirect3DDeviceManager9::OpenDeviceHandle", "out=%p", (void*)handle);
        injected.fail) {
        if (handle)
            *handle = nullptr;
        return injected.hr;
    }
    if (!handle)
        return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex);
    if (!device) {
        *handle = nullptr;
        return DXVA2_E_NOT_INITIALIZED;
    }
    HANDLE opened = reinterpret_cast<HANDLE>(nextHandle.fetch_add(1, std::memory_order_relaxed));
    handles.emplace(opened, Handle{generation, {}});
    *handle = opened;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceManager9::CloseDeviceHandle(HANDLE handle)
{
    if (const auto injected = detail::Enter("IDirect3DDeviceManager9::CloseDeviceHandle", "handle=%p", handle);
        injected.fail)
        return injected.hr;
    std::array<IUnknown*, 3> services{};
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = handles.find(handle);
        if (it == handles.end())
            return E_HANDLE;
        services = it->second.services;
        handles.erase(it);
        if (lockOwner == handle)
            ReleaseLock();
    }
    ReleaseServices(services);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceManager9::TestDevice(HANDLE handle)
{
    if (const auto injected = detail::Enter("IDirect3DDeviceManager9::TestDevice", "handle=%p", handle); injected.fail)
        return injected.hr;
    std::lock_guard<std::mutex> lock(mutex);
    // Checks only the handle: it neither waits for the device lock nor reports a lost device.
    return CheckHandle(handle);
}

HRESULT STDMETHODCALLTYPE DeviceManager9::LockDevice(HANDLE handle, IDirect3DDevice9** result, BOOL block)
{
    if (const auto injected =
            detail::Enter("IDirect3DDeviceManager9::LockDevice", "handle=%p block=%d", handle, (int)block);
        injected.fail) {
        if (result)
            *result = nullptr;
        return injected.hr;
    }
    if (!result)
        return E_POINTER;
    *result = nullptr;
    std::unique_lock<std::mutex> lock(mutex);
    // Before the first ResetDevice no handle can exist: the manager says why.
    if (!device)
        return DXVA2_E_NOT_INITIALIZED;
    for (;;) {
        if (const HRESULT hr = CheckHandle(handle); hr != S_OK)
            return hr;
        if (!lockOwner)
            break;
        // A handle that holds the lock cannot take it again: Windows answers so without blocking
        // (and would wait forever when blocking; here that is refused as well).
        if (!block || lockOwner == handle)
            return DXVA2_E_VIDEO_DEVICE_LOCKED;
        lockReleased.wait(lock);
    }
    // A lost device is not handed out: the caller learns of the loss here.
    if (const HRESULT lost = d3d9::DeviceLossAnswer(device); lost != S_OK)
        return lost;
    lockOwner = handle;
    ++lockDepth;
    device->AddRef();
    *result = device;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceManager9::UnlockDevice(HANDLE handle, BOOL saveState)
{
    if (const auto injected =
            detail::Enter("IDirect3DDeviceManager9::UnlockDevice", "handle=%p saveState=%d", handle, (int)saveState);
        injected.fail)
        return injected.hr;
    std::lock_guard<std::mutex> lock(mutex);
    // A handle that holds no lock, open or not (never opened, closed, another manager's), is
    // refused alike, as Windows documents; only a null handle is no handle at all.
    if (!handle)
        return E_HANDLE;
    // The generation is not checked, so an owner whose handle went stale through ResetDevice can
    // still unlock and let waiters go on.
    if (handles.find(handle) == handles.end() || lockOwner != handle)
        return E_INVALIDARG;
    if (--lockDepth == 0)
        ReleaseLock();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DeviceManager9::GetVideoService(HANDLE handle, REFIID riid, void** service)
{
    if (const auto injected = detail::Enter(
            "IDirect3DDeviceManager9::GetVideoService", "handle=%p riid=" SIM_GUID_FORMAT, handle, SIM_GUID_ARGS(riid));
        injected.fail) {
        if (service)
            *service = nullptr;
        return injected.hr;
    }
    if (!service)
        return E_POINTER;
    *service = nullptr;
    const int slot = ServiceSlot(riid);
    std::lock_guard<std::mutex> lock(mutex);
    if (!device)
        return DXVA2_E_NOT_INITIALIZED;
    if (const HRESULT hr = CheckHandle(handle); hr != S_OK)
        return hr;
    if (const HRESULT lost = d3d9::DeviceLossAnswer(device); lost != S_OK)
        return lost;
    if (slot < 0)
        return E_NOINTERFACE;
    // Asked again for the same interface through the same handle: the same service.
    IUnknown*& kept = handles.at(handle).services[static_cast<size_t>(slot)];
    if (!kept) {
        if (slot == 1)
            kept = static_cast<IDirectXVideoProcessorService*>(new ProcessorService(device));
        else
            kept = static_cast<IDirectXVideoDecoderService*>(new DecoderService(device));
    }
    return kept->QueryInterface(riid, service);
}

}  // namespace sim::dxva2
