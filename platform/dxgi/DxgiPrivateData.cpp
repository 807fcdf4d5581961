// SPDX-License-Identifier: BSD-2-Clause
#include "DxgiPrivateData.h"

namespace sim::dxgi {

// Stores byte blobs and interface pointers by GUID, with one counted reference per stored
// interface. Set and SetInterface build a complete entry and pass it to Replace, which swaps it in
// under the mutex; Get copies it out under the same mutex.
DxgiPrivateData::~DxgiPrivateData()
{
    for (auto& [name, entry] : entries)
        if (entry.object)
            entry.object->Release();
}

void DxgiPrivateData::Replace(REFGUID name, Entry entry)
{
    IUnknown* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = entries.find(name);
        if (it != entries.end()) {
            old = it->second.object;
            entries.erase(it);
        }
        // An entry without bytes means removal, so null data, a zero size or a null interface just
        // deletes the name.
        if (!entry.bytes.empty())
            entries.emplace(name, std::move(entry));
    }
    // Released outside the lock: the object's destructor may call back into this object.
    if (old)
        old->Release();
}

HRESULT DxgiPrivateData::Set(REFGUID name, UINT dataSize, const void* data)
{
    if (!data && dataSize != 0)
        return DXGI_ERROR_INVALID_CALL;
    Entry entry;
    if (data)
        entry.bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + dataSize);
    Replace(name, std::move(entry));
    return S_OK;
}

HRESULT DxgiPrivateData::SetInterface(REFGUID name, const IUnknown* object)
{
    Entry entry;
    if (object) {
        entry.object = const_cast<IUnknown*>(object);
        // Taken before Replace releases the old entry, so storing the same object again cannot
        // destroy it.
        entry.object->AddRef();
        entry.bytes.resize(sizeof(IUnknown*));
        std::memcpy(entry.bytes.data(), &entry.object, sizeof(IUnknown*));
    }
    Replace(name, std::move(entry));
    return S_OK;
}

HRESULT DxgiPrivateData::Get(REFGUID name, UINT* dataSize, void* data)
{
    if (!dataSize)
        return DXGI_ERROR_INVALID_CALL;
    // Held until after the AddRef below; otherwise a concurrent Replace could release the
    // interface between the copy and the new reference.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = entries.find(name);
    if (it == entries.end()) {
        *dataSize = 0;
        return DXGI_ERROR_NOT_FOUND;
    }
    const Entry& entry = it->second;
    const UINT size = static_cast<UINT>(entry.bytes.size());
    if (!data) {
        *dataSize = size;
        return S_OK;
    }
    // Nothing is copied into a short buffer: for a 16-byte entry and a size of 8, the caller gets
    // 16 back and can retry.
    if (*dataSize < size) {
        *dataSize = size;
        return DXGI_ERROR_MORE_DATA;
    }
    std::memcpy(data, entry.bytes.data(), size);
    *dataSize = size;
    // The caller receives a reference of its own to an attached interface.
    if (entry.object)
        entry.object->AddRef();
    return S_OK;
}

}  // namespace sim::dxgi
