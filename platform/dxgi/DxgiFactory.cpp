// SPDX-License-Identifier: BSD-2-Clause
#include "DxgiFactory.h"

#include "DxgiAdapter.h"

#include <D3D9Sim/Machine.h>

namespace sim::dxgi {

// Serves as the root object from which an application reaches the simulated adapters. Each
// interface method first passes its call to Enter, which can demand a failure before any other
// work is done. EnumAdapters reads the current machine on every call and builds a new DxgiAdapter
// that refers back to this factory. The only state kept here is the associated window; swap chains
// and software adapters are refused.
DxgiFactory::DxgiFactory()
    : DxgiObject(
          {"IDXGIFactory::SetPrivateData", "IDXGIFactory::SetPrivateDataInterface", "IDXGIFactory::GetPrivateData"})
{
}

HRESULT DxgiFactory::Create(REFIID riid, void** factory)
{
    return HandOut(new DxgiFactory(), riid, factory);
}

HRESULT STDMETHODCALLTYPE DxgiFactory::GetParent(REFIID riid, void** parent)
{
    if (const auto injected = detail::Enter("IDXGIFactory::GetParent", "riid=%08x", riid.Data1); injected.fail) {
        if (parent)
            *parent = nullptr;
        return injected.hr;
    }
    // A factory is the root of DXGI's object tree.
    if (!parent)
        return DXGI_ERROR_INVALID_CALL;
    *parent = nullptr;
    // With a valid output pointer the answer is the same for every riid, because there is no
    // parent to query.
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::EnumAdapters(UINT adapter, IDXGIAdapter** result)
{
    if (const auto injected = detail::Enter("IDXGIFactory::EnumAdapters", "adapter=%u", adapter); injected.fail) {
        if (result)
            *result = nullptr;
        return injected.hr;
    }
    if (!result)
        return DXGI_ERROR_INVALID_CALL;
    // The count and the adapter's description are taken from this one machine, so they agree
    // within a call.
    const auto machine = detail::CurrentMachine();
    // A negative count means one per table entry. With two entries, -1 lists ordinals 0 and 1, 0
    // lists nothing, and 3 also lists ordinal 2, which Describe fills in as the software adapter.
    const size_t count =
        machine->dxgiAdapterCount < 0 ? machine->adapters.size() : static_cast<size_t>(machine->dxgiAdapterCount);
    if (adapter >= count) {
        *result = nullptr;
        return DXGI_ERROR_NOT_FOUND;
    }
    *result = new DxgiAdapter(this, adapter, *machine);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::MakeWindowAssociation(HWND window, UINT flags)
{
    if (const auto injected =
            detail::Enter("IDXGIFactory::MakeWindowAssociation", "window=%p flags=%u", (void*)window, flags);
        injected.fail)
        return injected.hr;
    // An unknown flag bit refuses the whole call and leaves the earlier association in place.
    if (flags & ~UINT{DXGI_MWA_VALID})
        return DXGI_ERROR_INVALID_CALL;
    // The field is atomic, so this needs no lock against GetWindowAssociation. The flags are
    // checked but not stored.
    associatedWindow = window;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::GetWindowAssociation(HWND* window)
{
    if (const auto injected = detail::Enter("IDXGIFactory::GetWindowAssociation", "window=%p", (void*)window);
        injected.fail)
        return injected.hr;
    if (!window)
        return DXGI_ERROR_INVALID_CALL;
    *window = associatedWindow;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE
DxgiFactory::CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain)
{
    if (const auto injected = detail::Enter("IDXGIFactory::CreateSwapChain", "device=%p", (void*)device);
        injected.fail) {
        if (swapChain)
            *swapChain = nullptr;
        return injected.hr;
    }
    // Clears the output before the refusal, so the caller is not left with an old pointer.
    if (swapChain)
        *swapChain = nullptr;
    // Swap chains need a Direct3D 10/11 device, which the simulated machine does not offer.
    (void)desc;
    return DXGI_ERROR_INVALID_CALL;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::CreateSoftwareAdapter(HMODULE module, IDXGIAdapter** adapter)
{
    if (const auto injected = detail::Enter("IDXGIFactory::CreateSoftwareAdapter", "module=%p", (void*)module);
        injected.fail) {
        if (adapter)
            *adapter = nullptr;
        return injected.hr;
    }
    if (adapter)
        *adapter = nullptr;
    // No software rasteriser module can be loaded into the simulated machine.
    return DXGI_ERROR_INVALID_CALL;
}

}  // namespace sim::dxgi
