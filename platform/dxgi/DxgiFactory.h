// The simulated IDXGIFactory: enumerates the machine's DXGI adapters (Machine::dxgiAdapterCount of
// them, or one per Machine::adapters entry when that is -1) and keeps the window association.
// It owns nothing but its private data; each adapter it hands out holds a reference to it.
#pragma once

#include "DxgiPrivateData.h"

#include <atomic>

namespace sim::dxgi {

class DxgiFactory final : public IDXGIFactory {
public:
    // Makes a factory and returns its interface riid in *factory (null on failure).
    static HRESULT Create(REFIID riid, void** factory);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID name, UINT dataSize, const void* data) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID name, const IUnknown* object) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID name, UINT* dataSize, void* data) override;
    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;

    HRESULT STDMETHODCALLTYPE EnumAdapters(UINT adapter, IDXGIAdapter** result) override;
    HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND window, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* window) override;
    HRESULT STDMETHODCALLTYPE CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                              IDXGISwapChain** swapChain) override;
    HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE module, IDXGIAdapter** adapter) override;

private:
    DxgiFactory();
    ~DxgiFactory();

    std::atomic<ULONG> refCount{1};
    std::atomic<HWND> associatedWindow{nullptr};
    DxgiPrivateData privateData;
};

}  // namespace sim::dxgi
