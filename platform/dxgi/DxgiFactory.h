// SPDX-License-Identifier: BSD-2-Clause
// The simulated IDXGIFactory: enumerates the machine's DXGI adapters (Machine::dxgiAdapterCount of
// them, or one per Machine::adapters entry when that is -1) and keeps the window association.
// It owns nothing but its private data; each adapter it hands out holds a reference to it.
#pragma once

#include "DxgiObject.h"

#include <atomic>

namespace sim::dxgi {

class DxgiFactory final : public DxgiObject<IDXGIFactory, Object::DxgiFactory, IID_IDXGIFactory> {
public:
    // Makes a factory and returns its interface riid in *factory (null on failure).
    static HRESULT Create(REFIID riid, void** factory);

    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter, IDXGIAdapter** result) override;
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* window) override;
    HRESULT STDMETHODCALLTYPE
    CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) override;
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE module, IDXGIAdapter** adapter) override;

private:
    DxgiFactory();
    ~DxgiFactory() override = default;

    std::atomic<HWND> associatedWindow{nullptr};
};

}  // namespace sim::dxgi
