// SPDX-License-Identifier: BSD-2-Clause
// Loading of a library at run time, through the platform's loader.
#pragma once

#include <Tarsil/Core/CoreExport.h>

#include <string>

namespace Tarsil {

// A file path in the platform's narrow encoding.
class TARSIL_CORE_API ioPath {
public:
    ioPath() = default;
    ioPath(const char* path);  // NOLINT: implicit, paths are written as literals
    ioPath(std::string path);  // NOLINT

    const std::string& string() const noexcept { return text; }
    const char* c_str() const noexcept { return text.c_str(); }
    bool empty() const noexcept { return text.empty(); }
    // True when the path names a folder as well as a file (contains '\\', '/' or a drive ':').
    bool HasFolder() const noexcept;

private:
    std::string text;
};

namespace Core {

// Holds one loaded library and frees it on destruction. A bare file name ("d3d9.dll") is
// loaded from the system directory only, never from the current folder or the application's
// search path; a name with a folder is loaded from exactly there.
class TARSIL_CORE_API DyLib {
public:
    DyLib() noexcept = default;
    ~DyLib();
    DyLib(DyLib&& other) noexcept;
    DyLib& operator=(DyLib&& other) noexcept;
    DyLib(const DyLib&) = delete;
    DyLib& operator=(const DyLib&) = delete;

    // Loads the library, freeing one held before. Returns false when it does not load; the
    // platform's last error then tells why, and the holder is empty.
    bool Open(const ioPath& path);
    // Frees the library now; the holder is empty afterwards.
    void Close() noexcept;
    bool IsOpen() const noexcept { return module != nullptr; }
    // The address of an export, or null when it is missing or nothing is loaded.
    void* GetProc(const std::string& name) const;

private:
    void* module = nullptr;  // HMODULE
};

}  // namespace Core
}  // namespace Tarsil
