// SPDX-License-Identifier: BSD-2-Clause
#include "Errors.h"

#include <boost/config.hpp>

#include <windows.h>

namespace Tarsil::Proc {

// Not inlined, so that leaving out one frame leaves out exactly this function and the stack
// starts at the raising function.
BOOST_NOINLINE std::logic_error WithCallStack(const std::exception& error)
{
    const std::string stack = GetCallStack(1);
    return std::logic_error(std::string(error.what()) + "\n" + stack);
}

std::string LastErrorText()
{
    return SystemErrorText(GetLastError());
}

std::string SystemErrorText(unsigned long code)
{
    LPSTR buffer = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
        static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0,
        nullptr);
    if (!buffer)
        return "Unknown error";
    std::string text(buffer);
    LocalFree(buffer);
    return text;
}

}  // namespace Tarsil::Proc
