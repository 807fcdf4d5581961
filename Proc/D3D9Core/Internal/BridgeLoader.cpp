// SPDX-License-Identifier: BSD-2-Clause
#include "Internal/BridgeLoader.h"

#include <D3D9Core/DeviceD3D9.h>
#include "Errors.h"

#include <windows.h>

#include <glog/logging.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Tarsil::Proc {

namespace {

bool NoteResult(DeviceD3D9* device, HRESULT hr)
{
    return device->NoteResult(hr);
}

unsigned int GetAdapter(const DeviceD3D9* device)
{
    return device->GetAdapter();
}

void SurfaceCopy(
    DeviceD3D9* device, const RECT& rc, const CComPtr<IDirect3DSurface9>& src, const CComPtr<IDirect3DSurface9>& dst)
{
    device->SurfaceCopy(rc, src, dst);
}

const BridgeHost host = {NoteResult, GetAdapter, SurfaceCopy};

// The folder of the file of this library, with its trailing separator; empty when it cannot be
// told, and the last error says why.
std::string OwnFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&host), &self))
        return {};
    // Windows' long paths reach 32767 characters; a full buffer means the name was cut.
    std::vector<char> path(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetModuleFileNameA(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() > 32768) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return {};
        }
        path.resize(path.size() * 2);
    }
    const std::string file(path.begin(), path.end());
    const size_t separator = file.find_last_of("\\/");
    if (separator == std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    return file.substr(0, separator + 1);
}

// The module's operations, or null with `reason` telling why not.
const BridgeModule* Load(std::string& reason)
{
    const std::string folder = OwnFolder();
    if (folder.empty()) {
        reason = "the library's folder is unknown: " + LastErrorText();
        return nullptr;
    }
    const std::string path = folder + D3D9CORE_BRIDGE_FILE;
    // The full path, and the module's own folder searched first for what it imports (the OpenGL
    // service, GLEW), as it is for the library.
    const HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        reason = path + ": " + LastErrorText();
        return nullptr;
    }
    const auto entry = reinterpret_cast<BridgeEntry>(reinterpret_cast<void*>(GetProcAddress(module, bridgeEntryName)));
    if (!entry) {
        reason = path + " has no entry point " + bridgeEntryName;
        FreeLibrary(module);
        return nullptr;
    }
    // Pinned for the rest of the process: bridges and the OpenGL service's tasks run its code until
    // the last device goes, which may be during the library's own unload, where freeing a library
    // is not safe. Where pinning fails, the load's own reference keeps it.
    HMODULE pinned = nullptr;
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, reinterpret_cast<LPCSTR>(entry),
            &pinned))
        FreeLibrary(module);
    const BridgeModule* operations = entry(&host);
    if (!operations || operations->size != sizeof(BridgeModule)) {
        // Pinned or not, it stays: its entry point has run.
        reason = path + " is of another build";
        return nullptr;
    }
    return operations;
}

}  // namespace

const BridgeModule* LoadBridgeModule()
{
    // A module that loaded stays for good; after a failure (which may pass: a file being
    // replaced, a short-lived lack of memory), the next caller tries again. One load at a time.
    static std::atomic<const BridgeModule*> loaded{nullptr};
    static std::mutex loading;
    if (const BridgeModule* operations = loaded.load(std::memory_order_acquire))
        return operations;
    const std::lock_guard<std::mutex> lock(loading);
    if (const BridgeModule* operations = loaded.load(std::memory_order_acquire))
        return operations;
    std::string reason;
    const BridgeModule* operations = Load(reason);
    if (!operations) {
        // A missing or broken module is a faulty installation, which the user must see.
        LOG(WARNING) << "OpenGL bridge module not loaded: " << reason;
        return nullptr;
    }
    loaded.store(operations, std::memory_order_release);
    return operations;
}

}  // namespace Tarsil::Proc
