// SPDX-License-Identifier: BSD-2-Clause
// CComPtr: a smart pointer that holds one COM reference to an interface, in the form code
// written for ATL expects (usable unqualified, members p, Attach, Detach, CopyTo, ...).
// Depends only on the Windows headers, so it also serves toolchains that ship no ATL.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>

namespace ATL {

template <class T>
class CComPtr {
public:
    CComPtr() noexcept : p(nullptr) {}
    CComPtr(std::nullptr_t) noexcept : p(nullptr) {}
    CComPtr(T* raw) noexcept : p(raw)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) noexcept : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr()
    {
        if (p)
            p->Release();
    }

    CComPtr& operator=(T* raw) noexcept
    {
        if (p != raw) {
            // AddRef before Release: releasing the old one may destroy the new one.
            if (raw)
                raw->AddRef();
            T* old = p;
            p = raw;
            if (old)
                old->Release();
        }
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) noexcept { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            T* old = p;
            p = other.p;
            other.p = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }
    CComPtr& operator=(std::nullptr_t) noexcept
    {
        Release();
        return *this;
    }

    operator T*() const noexcept { return p; }
    T& operator*() const
    {
        assert(p != nullptr);
        return *p;
    }
    T* operator->() const
    {
        assert(p != nullptr);
        return p;
    }
    // For out-parameters: the pointer must be empty, or the reference it holds would leak.
    T** operator&()
    {
        assert(p == nullptr);
        return &p;
    }
    bool operator!() const noexcept { return p == nullptr; }
    bool operator<(T* other) const noexcept { return p < other; }

    // Gives up the held reference and empties the pointer.
    void Release() noexcept
    {
        T* old = p;
        if (old) {
            p = nullptr;
            old->Release();
        }
    }
    // Takes over a reference the caller owns (no AddRef), releasing the one held before.
    void Attach(T* raw) noexcept
    {
        if (p != raw) {
            T* old = p;
            p = raw;
            if (old)
                old->Release();
        }
    }
    // Hands the held reference to the caller and empties the pointer.
    T* Detach() noexcept
    {
        T* raw = p;
        p = nullptr;
        return raw;
    }
    // A new reference for the caller; E_POINTER for a null destination.
    HRESULT CopyTo(T** out) const noexcept
    {
        if (out == nullptr)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        assert(out != nullptr && *out == nullptr);
        if (p == nullptr)
            return E_POINTER;
        return p->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(out));
    }
    // Whether both point to the same COM object, compared by their IUnknown identities.
    bool IsEqualObject(IUnknown* other) const
    {
        if (p == nullptr && other == nullptr)
            return true;
        if (p == nullptr || other == nullptr)
            return false;
        IUnknown* mine = nullptr;
        IUnknown* theirs = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
        bool same = mine != nullptr && mine == theirs;
        if (mine)
            mine->Release();
        if (theirs)
            theirs->Release();
        return same;
    }

    T* p;
};

template <class T>
bool operator==(const CComPtr<T>& a, std::nullptr_t) noexcept
{
    return a.p == nullptr;
}
template <class T>
bool operator==(std::nullptr_t, const CComPtr<T>& a) noexcept
{
    return a.p == nullptr;
}
template <class T>
bool operator!=(const CComPtr<T>& a, std::nullptr_t) noexcept
{
    return a.p != nullptr;
}
template <class T>
bool operator!=(std::nullptr_t, const CComPtr<T>& a) noexcept
{
    return a.p != nullptr;
}

}  // namespace ATL

#ifndef _ATL_NO_AUTOMATIC_NAMESPACE
using ATL::CComPtr;
#endif
