// SPDX-License-Identifier: BSD-2-Clause
// The simulated IDXGIAdapter: one adapter of the factory's enumeration. Its description comes
// from the machine's adapter of the same ordinal; ordinals beyond Machine::adapters (a DXGI count
// larger than Direct3D's) describe the software adapter that DXGI lists after the hardware ones.
// Holds a reference to the factory that made it. A machine adapter has one output (its desktop's
// monitor); the software adapter has none.
#pragma once

#include "DxgiObject.h"

namespace sim::dxgi {

class DxgiAdapter final : public DxgiObject<IDXGIAdapter, Object::DxgiAdapter, IID_IDXGIAdapter> {
public:
    // Takes a reference to parent; the new adapter starts with one reference.
    DxgiAdapter(IDXGIFactory* parent, UINT ordinal, const Machine& machine);

    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;

    HRESULT STDMETHODCALLTYPE EnumOutputs(UINT output, IDXGIOutput** result) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID interfaceName, LARGE_INTEGER* umdVersion) override;

private:
    ~DxgiAdapter() override;

    IDXGIFactory* const parent;
    const UINT ordinal;
    DXGI_ADAPTER_DESC desc;
};

}  // namespace sim::dxgi
