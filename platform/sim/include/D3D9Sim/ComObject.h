// SPDX-License-Identifier: BSD-2-Clause
// The IUnknown part of the stand-in's COM objects: an exact reference count (AddRef and Release
// return the new count; the last Release deletes the object), the live count of the object's kind
// from construction to destruction, and QueryInterface for IUnknown and the listed interface IDs.
// A new object holds one reference, owned by whoever made it.
#pragma once

#include <D3D9Sim/Machine.h>

#include <atomic>

namespace sim {

template <class Interface, Object kind, const IID&... iids>
class ComObject : public Interface {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override { return Answer(riid, object); }

    ULONG STDMETHODCALLTYPE AddRef() override { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG count = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    ComObject() { detail::Created(kind); }
    virtual ~ComObject() { detail::Destroyed(kind); }

    // QueryInterface without a trace: E_POINTER for a null `object`; otherwise *object is this
    // object with a new reference (S_OK), or null (E_NOINTERFACE).
    HRESULT Answer(REFIID riid, void** object)
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || ((riid == iids) || ...)) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // QueryInterface as a traced platform call: recorded as `operation` with the argument text
    // "<name>=<this object's address>", and failed with *object null when a fault is injected.
    // `available` false refuses a listed interface that this particular object lacks.
    HRESULT AnswerTraced(const char* operation, const char* name, REFIID riid, void** object, bool available = true)
    {
        const auto injected = detail::Enter(operation, "%s=%p", name, static_cast<void*>(this));
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (injected.fail)
            return injected.hr;
        return available ? Answer(riid, object) : E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> refCount{1};
};

// Hands out interface `riid` of an object just made and gives up the maker's reference: on
// success *object holds the object's only reference; on failure the object is gone.
inline HRESULT HandOut(IUnknown* created, REFIID riid, void** object)
{
    const HRESULT hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

}  // namespace sim
