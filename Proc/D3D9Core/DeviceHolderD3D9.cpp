// SPDX-License-Identifier: BSD-2-Clause
#include "DeviceHolderD3D9Internal.h"

#include "D3D9ApiLoader.h"
#include "DeviceD3D9Internal.h"
#include "Errors.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace Tarsil::Proc {

namespace {

// Guards the registry and serialises the three exported functions. std::mutex has a constexpr
// constructor, so this object is constant-initialised: it is usable before any constructor of
// the library has run (even from another library's start-up code) and has no destructor that
// could run before a late device's removal.
std::mutex registryMutex;

// Owner of the holder; constant-initialised too (null until the first Instance()).
std::unique_ptr<DeviceHolderD3D9> holder;

// EnumAdapters counts every answer but DXGI_ERROR_NOT_FOUND as an adapter, so a factory that
// fails for every ordinal would be counted for ever. No machine has this many adapters: counting
// stops there.
constexpr unsigned int adapterOrdinalLimit = 64;

std::string DriverVersionText(const LARGE_INTEGER& version)
{
    const auto value = static_cast<uint64_t>(version.QuadPart);
    std::string text;
    for (int shift = 48; shift >= 0; shift -= 16) {
        text += std::to_string(static_cast<unsigned int>((value >> shift) & 0xFFFF));
        if (shift != 0)
            text += '.';
    }
    return text;
}

}  // namespace

boost::intrusive_ptr<DeviceD3D9> OpenDeviceD3D9(unsigned int adapter)
{
    std::lock_guard<std::mutex> lock(registryMutex);
    return DeviceHolderD3D9::Instance().FindOrCreate(adapter);
}

unsigned int GetD3D9AdaptersCount()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    return DeviceHolderD3D9::Instance().GetAdaptersCount();
}

std::vector<D3D9AdapterDescription> GetD3D9AdapterDescriptions()
{
    std::lock_guard<std::mutex> lock(registryMutex);
    std::vector<D3D9AdapterDescription> descriptions;
    try {
        CComPtr<IDirect3D9> d3d = LoadDirect3D9(nullptr);
        if (!d3d)
            return descriptions;
        const unsigned int count = DeviceHolderD3D9::Instance().GetAdaptersCount();
        for (unsigned int i = 0; i < count; ++i) {
            D3DADAPTER_IDENTIFIER9 identifier;
            std::memset(&identifier, 0, sizeof(identifier));
            if (FAILED(d3d->GetAdapterIdentifier(i, 0, &identifier)))
                continue;
            D3D9AdapterDescription record;
            record.adapter = i;
            record.description.assign(
                identifier.Description, strnlen(identifier.Description, sizeof(identifier.Description)));
            record.driverVersion = DriverVersionText(identifier.DriverVersion);
            record.vendorId = identifier.VendorId;
            record.deviceId = identifier.DeviceId;
            descriptions.push_back(std::move(record));
        }
    } catch (...) {
        // Enumeration failures are not reported: the caller gets the records gathered so far.
    }
    return descriptions;
}

DeviceHolderD3D9& DeviceHolderD3D9::Instance()
{
    if (!holder)
        holder.reset(new DeviceHolderD3D9);
    return *holder;
}

boost::intrusive_ptr<DeviceD3D9> DeviceHolderD3D9::FindOrCreate(unsigned int adapter)
{
    const auto found = devices.find(adapter);
    // A device whose count already reached 0 is being destroyed, and a lost device is of no use:
    // either counts as no entry. The new device overwrites the entry, and the old one, searching
    // by value when it dies, leaves the new one in place. (A dying device's members are intact
    // while this runs: its destructor first waits for the registry's mutex, held here.)
    // The plain runtime's loss shows only when asked for; the extended runtime's devices are not
    // asked (their calls answer the loss).
    if (found != devices.end() && !found->second->IsLost() &&
        (found->second->isWddm || !found->second->NoticePlainRuntimeLoss()) && found->second->refCount.TryAddRefImpl())
        return boost::intrusive_ptr<DeviceD3D9>(found->second, false);

    boost::intrusive_ptr<DeviceD3D9> device = DeviceD3D9::Create(adapter, &DeviceHolderD3D9::OnDeviceDestroyed);
    devices[adapter] = device.get();
    device->registered.store(true, std::memory_order_release);
    return device;
}

void DeviceHolderD3D9::OnDeviceDestroyed(DeviceD3D9* device)
{
    // A device that was never entered (its creation failed, possibly on a thread that holds the
    // mutex right now) has nothing to remove.
    if (!device->registered.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(registryMutex);
    // By value: the adapter's entry may already point to a newer device.
    auto& devices = Instance().devices;
    for (auto it = devices.begin(); it != devices.end(); ++it) {
        if (it->second == device) {
            devices.erase(it);
            break;
        }
    }
}

CComPtr<IDXGIFactory> DeviceHolderD3D9::GetFactory() const
{
    CComPtr<IDXGIFactory> factory;
    const long hr =
        D3D9ApiLoader::Instance().CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
    // A success without a factory is a failure too: the count would call through null.
    if (hr != S_OK || !factory)
        D3D9CORE_THROW_EXCEPTION("Failed to created DXGI factory");
    return factory;
}

unsigned int DeviceHolderD3D9::GetAdaptersCount() const
{
    CComPtr<IDXGIFactory> factory = GetFactory();
    unsigned int count = 0;
    while (count < adapterOrdinalLimit) {
        CComPtr<IDXGIAdapter> adapter;
        if (factory->EnumAdapters(count, &adapter) == DXGI_ERROR_NOT_FOUND)
            break;
        ++count;
    }
    return count;
}

}  // namespace Tarsil::Proc
