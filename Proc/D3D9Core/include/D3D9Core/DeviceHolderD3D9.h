// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// The exported functions that open the device of a display adapter and describe the adapters.
///
/// OpenDeviceD3D9 hands every caller of one adapter the same DeviceD3D9 while it lives; the
/// callers' handles own it, the registry only points to it, and the device leaves the registry
/// when its last handle goes. All three exported functions are serialised by one process-wide
/// mutex. Every device must be released before the library is unloaded.
#pragma once

#include <D3D9Core/D3D9CoreExport.h>
#include <D3D9Core/DeviceD3D9.h>

#include <boost/intrusive_ptr.hpp>

#include <string>
#include <vector>

namespace Tarsil::Proc {

/// One display adapter as Direct3D 9 describes it (IDirect3D9::GetAdapterIdentifier), a plain
/// value.
struct D3D9AdapterDescription {
    unsigned int adapter;       ///< The adapter ordinal, as OpenDeviceD3D9 takes it.
    std::string description;    ///< The adapter's description text, as the driver gives it.
    std::string driverVersion;  ///< Four decimal words joined with ".", most significant first.
    unsigned int vendorId;      ///< The PCI vendor identifier (0x10DE for NVIDIA, for example).
    unsigned int deviceId;      ///< The PCI device identifier.
};

/// A new reference to the device of display adapter `adapter` (an ordinal of Direct3D 9),
/// created when the adapter has no live one; a live device that is lost (DeviceD3D9::IsLost) is
/// not handed out: a new one is made.
///
/// Any thread; serialised with the other two functions of this file by one process-wide mutex,
/// held during the device's creation too. The caller's handle owns a reference; the device lives
/// until its last handle and its last frame go.
///
/// @throws std::logic_error what device creation throws: no Direct3D 9 runtime, an adapter out
/// of range or a refused device, DXVA2 failures. The registry is then unchanged and the next
/// call tries again.
/// @throws Tarsil::Exception "No supported pixel formats were found" when the adapter converts
/// none of the candidate formats for display.
D3D9CORE_API boost::intrusive_ptr<DeviceD3D9> OpenDeviceD3D9(unsigned int adapter);

/// The number of adapters that DXGI enumerates (dxgi.dll is loaded at the first call and kept).
///
/// Any thread; serialised with the other two functions of this file.
///
/// @throws Tarsil::Exception when DXGI is not available ("D3D9ApiLoader has not initialized") or
/// gives no factory ("Failed to created DXGI factory").
D3D9CORE_API unsigned int GetD3D9AdaptersCount();

/// A record for each of the DXGI adapters that Direct3D 9 can describe, in ordinal order.
///
/// Any thread; serialised with the other two functions of this file. Never throws on
/// enumeration failures (no DXGI, no Direct3D 9 runtime, a refused description): it returns what
/// it gathered before the failure, possibly nothing.
D3D9CORE_API std::vector<D3D9AdapterDescription> GetD3D9AdapterDescriptions();

}  // namespace Tarsil::Proc
