#include "DxgiFactory.h"

#include "DxgiAdapter.h"

#include <D3D9Sim/Machine.h>

namespace sim::dxgi {

DxgiFactory::DxgiFactory()
{
    detail::Created(Object::DxgiFactory);
}

DxgiFactory::~DxgiFactory()
{
    detail::Destroyed(Object::DxgiFactory);
}

HRESULT DxgiFactory::Create(REFIID riid, void** factory)
{
    auto* created = new DxgiFactory();
    const HRESULT hr = created->QueryInterface(riid, factory);
    created->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDXGIObject || riid == IID_IDXGIFactory) {
        *object = static_cast<IDXGIFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DxgiFactory::AddRef()
{
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG STDMETHODCALLTYPE DxgiFactory::Release()
{
    const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (count == 0)
        delete this;
    return count;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::SetPrivateData(REFGUID name, UINT dataSize, const void* data)
{
    if (const auto injected = detail::Enter("IDXGIFactory::SetPrivateData", "size=%u", dataSize); injected.fail)
        return injected.hr;
    return privateData.Set(name, dataSize, data);
}

HRESULT STDMETHODCALLTYPE DxgiFactory::SetPrivateDataInterface(REFGUID name, const IUnknown* object)
{
    if (const auto injected = detail::Enter("IDXGIFactory::SetPrivateDataInterface", "object=%p", (const void*)object);
        injected.fail)
        return injected.hr;
    return privateData.SetInterface(name, object);
}

HRESULT STDMETHODCALLTYPE DxgiFactory::GetPrivateData(REFGUID name, UINT* dataSize, void* data)
{
    if (const auto injected = detail::Enter("IDXGIFactory::GetPrivateData", "size=%u", dataSize ? *dataSize : 0u);
        injected.fail)
        return injected.hr;
    return privateData.Get(name, dataSize, data);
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
    const auto machine = detail::CurrentMachine();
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
    if (flags & ~UINT{DXGI_MWA_VALID})
        return DXGI_ERROR_INVALID_CALL;
    associatedWindow = window;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::GetWindowAssociation(HWND* window)
{
    if (const auto injected = detail::Enter("IDXGIFactory::GetWindowAssociation", "window=%p", (void*)window); injected.fail)
        return injected.hr;
    if (!window)
        return DXGI_ERROR_INVALID_CALL;
    *window = associatedWindow;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DxgiFactory::CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                                       IDXGISwapChain** swapChain)
{
    if (const auto injected = detail::Enter("IDXGIFactory::CreateSwapChain", "device=%p", (void*)device);
        injected.fail) {
        if (swapChain)
            *swapChain = nullptr;
        return injected.hr;
    }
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
