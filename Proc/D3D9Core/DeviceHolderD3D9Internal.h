// SPDX-License-Identifier: BSD-2-Clause
// The registry of live devices, one per display adapter, behind the exported functions of
// <D3D9Core/DeviceHolderD3D9.h>. Internal to the library.
#pragma once

#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>

#include <windows.h>
#include <atlbase.h>
#include <dxgi.h>

#include <boost/intrusive_ptr.hpp>

#include <map>

namespace Tarsil::Proc {

// The process-wide registry.
class DeviceHolderD3D9 {
public:
    // The instance, made on the first call; the caller holds the registry's mutex.
    static DeviceHolderD3D9& Instance();

    // The adapter's live device with one more reference, or a newly created device; the caller
    // holds the registry's mutex.
    boost::intrusive_ptr<DeviceD3D9> FindOrCreate(unsigned int adapter);
    // Called by a dying device first thing in its destructor: removes its entry, if it has one.
    static void OnDeviceDestroyed(DeviceD3D9* device);

    // A new DXGI factory; throws Tarsil::Exception on any result but S_OK.
    CComPtr<IDXGIFactory> GetFactory() const;
    // The number of adapters that DXGI enumerates.
    unsigned int GetAdaptersCount() const;

private:
    std::map<unsigned int, DeviceD3D9*> devices;  // not owning
};

}  // namespace Tarsil::Proc
