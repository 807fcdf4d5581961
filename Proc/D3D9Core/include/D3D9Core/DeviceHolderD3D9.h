// The exported functions that open the device of a display adapter and describe the adapters.
//
// OpenDeviceD3D9 hands every caller of one adapter the same DeviceD3D9 while it lives; the
// callers' handles own it, the registry only points to it, and the device leaves the registry
// when its last handle goes. All three exported functions are serialised by one process-wide
// mutex. Every device must be released before the library is unloaded.
#pragma once

#include <D3D9Core/D3D9CoreExport.h>
#include <D3D9Core/DeviceD3D9.h>

#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

namespace Tarsil::Proc {

// One display adapter as Direct3D 9 describes it.
struct D3D9AdapterDescription {
    unsigned int adapter;  // the adapter ordinal
    std::string description;
    std::string driverVersion;  // four decimal words joined with ".", most significant first
    unsigned int vendorId;      // PCI identifiers
    unsigned int deviceId;
};

// A new reference to the adapter's device, created when the adapter has no live one. Throws what
// device creation throws; the registry is then unchanged and the next call tries again.
D3D9CORE_API boost::intrusive_ptr<DeviceD3D9> OpenDeviceD3D9(unsigned int adapter);

// The number of adapters that DXGI enumerates. Throws Tarsil::Exception when DXGI is not
// available or gives no factory.
D3D9CORE_API unsigned int GetD3D9AdaptersCount();

// A record for each of the DXGI adapters that Direct3D 9 can describe, in ordinal order. Never
// throws on enumeration failures: it returns what it gathered before the failure.
D3D9CORE_API std::vector<D3D9AdapterDescription> GetD3D9AdapterDescriptions();

}  // namespace Tarsil::Proc
