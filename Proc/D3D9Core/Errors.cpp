#include "Errors.h"

#include <windows.h>

namespace Tarsil::Proc {

std::logic_error WithCallStack(const std::exception& error)
{
    const std::string stack = GetCallStack();
    return std::logic_error(std::string(error.what()) + "\n" + stack);
}

std::string LastErrorText()
{
    const DWORD code = GetLastError();
    LPSTR buffer = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&buffer), 0, nullptr);
    if (!buffer)
        return "Unknown error";
    std::string text(buffer);
    LocalFree(buffer);
    return text;
}

}  // namespace Tarsil::Proc
