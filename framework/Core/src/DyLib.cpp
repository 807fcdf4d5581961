// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Core/DyLib.h>

#include <windows.h>

#include <utility>

namespace Tarsil {

ioPath::ioPath(const char* path) : text(path ? path : "") {}

ioPath::ioPath(std::string path) : text(std::move(path)) {}

bool ioPath::HasFolder() const noexcept
{
    return text.find_first_of("\\/:") != std::string::npos;
}

namespace Core {

DyLib::~DyLib()
{
    Close();
}

DyLib::DyLib(DyLib&& other) noexcept : module(std::exchange(other.module, nullptr)) {}

DyLib& DyLib::operator=(DyLib&& other) noexcept
{
    if (this != &other) {
        Close();
        module = std::exchange(other.module, nullptr);
    }
    return *this;
}

bool DyLib::Open(const ioPath& path)
{
    Close();
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A bare name would otherwise be searched for in the current folder and along PATH, where
    // anyone could plant a library of that name: take it from the system directory only.
    const DWORD flags = path.HasFolder() ? 0 : LOAD_LIBRARY_SEARCH_SYSTEM32;
    module = LoadLibraryExA(path.c_str(), nullptr, flags);
    return module != nullptr;
}

void DyLib::Close() noexcept
{
    if (module != nullptr) {
        // Keep the caller's last error: Close runs on paths that report an earlier failure.
        const DWORD lastError = GetLastError();
        FreeLibrary(static_cast<HMODULE>(module));
        SetLastError(lastError);
        module = nullptr;
    }
}

void* DyLib::GetProc(const std::string& name) const
{
    if (module == nullptr || name.empty()) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name.c_str()));
}

}  // namespace Core
}  // namespace Tarsil
