// SPDX-License-Identifier: BSD-2-Clause
#include "Internal/SystemLibrary.h"

#include <windows.h>

#include <string>
#include <vector>

namespace Tarsil::Proc {

bool OpenSystemLibrary(Tarsil::Core::DyLib& library, const char* name)
{
    // A bare name is looked up in the system directory only.
    if (library.Open(Tarsil::ioPath(name)))
        return true;
    if (GetLastError() != ERROR_INVALID_PARAMETER)
        return false;

    std::vector<char> directory(MAX_PATH + 1);
    UINT length = GetSystemDirectoryA(directory.data(), static_cast<UINT>(directory.size()));
    if (length >= directory.size()) {
        directory.resize(length + 1);
        length = GetSystemDirectoryA(directory.data(), static_cast<UINT>(directory.size()));
    }
    if (length == 0 || length >= directory.size())
        return false;
    // A name with a folder is loaded from exactly there.
    return library.Open(Tarsil::ioPath(std::string(directory.data(), length) + "\\" + name));
}

}  // namespace Tarsil::Proc
