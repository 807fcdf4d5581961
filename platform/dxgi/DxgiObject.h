// SPDX-License-Identifier: BSD-2-Clause
// What the factory and its adapters share as IDXGIObjects: the COM plumbing (QueryInterface for
// IUnknown, IDXGIObject and the object's own interface) and the private data, whose calls are
// traced under the names the object gives.
#pragma once

#include "DxgiPrivateData.h"

#include <D3D9Sim/ComObject.h>

namespace sim::dxgi {

template <class Interface, Object kind, const IID& ownIid>
class DxgiObject : public ComObject<Interface, kind, IID_IDXGIObject, ownIid> {
public:
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID name, UINT dataSize, const void* data) override
    {
        if (const auto injected = detail::Enter(operations.setPrivateData, "size=%u", dataSize); injected.fail)
            return injected.hr;
        return privateData.Set(name, dataSize, data);
    }

    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID name, const IUnknown* object) override
    {
        if (const auto injected = detail::Enter(operations.setPrivateDataInterface, "object=%p", (const void*)object);
            injected.fail)
            return injected.hr;
        return privateData.SetInterface(name, object);
    }

    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID name, UINT* dataSize, void* data) override
    {
        if (const auto injected = detail::Enter(operations.getPrivateData, "size=%u", dataSize ? *dataSize : 0u);
            injected.fail)
            return injected.hr;
        return privateData.Get(name, dataSize, data);
    }

protected:
    // Trace names of the private-data calls, e.g. "IDXGIAdapter::SetPrivateData".
    struct Operations {
        const char* setPrivateData;
        const char* setPrivateDataInterface;
        const char* getPrivateData;
    };
    explicit DxgiObject(const Operations& operations) : operations(operations) {}

private:
    const Operations operations;
    DxgiPrivateData privateData;
};

}  // namespace sim::dxgi
