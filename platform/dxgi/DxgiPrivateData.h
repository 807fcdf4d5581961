// SPDX-License-Identifier: BSD-2-Clause
// The application data that IDXGIObject::SetPrivateData / SetPrivateDataInterface attach to a
// DXGI object, keyed by GUID. An attached interface is held with one reference until it is
// replaced, removed or the store is destroyed. Thread-safe.
#pragma once

#include <dxgi.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace sim::dxgi {

class DxgiPrivateData {
public:
    DxgiPrivateData() = default;
    DxgiPrivateData(const DxgiPrivateData&) = delete;
    DxgiPrivateData& operator=(const DxgiPrivateData&) = delete;
    ~DxgiPrivateData();

    HRESULT Set(REFGUID name, UINT dataSize, const void* data);
    HRESULT SetInterface(REFGUID name, const IUnknown* object);
    HRESULT Get(REFGUID name, UINT* dataSize, void* data);

private:
    struct Entry {
        std::vector<unsigned char> bytes;
        IUnknown* object = nullptr;  // set for SetInterface entries; bytes then hold the pointer
    };
    struct GuidLess {
        bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
    };
    void Replace(REFGUID name, Entry entry);

    std::mutex mutex;
    std::map<GUID, Entry, GuidLess> entries;
};

}  // namespace sim::dxgi
