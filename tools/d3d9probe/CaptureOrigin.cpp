// SPDX-License-Identifier: BSD-2-Clause
#include "CaptureOrigin.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

#include <ctime>

namespace d3d9probe {

// Produces the two origin texts of a capture from the system clock and from what the operating
// system says about itself. The two functions share no state and can be called in either order. On
// Windows the version functions are looked up in ntdll at run time and a part is appended when its
// query succeeds, so the least result is plain "Windows"; elsewhere `uname` supplies the text.
std::string UtcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string OperatingSystemText()
{
#if defined(_WIN32)
    // GetVersionEx reports the version the program's manifest asks for; ntdll's RtlGetVersion
    // reports the system's own.
    struct VersionInfo {
        ULONG size;
        ULONG major;
        ULONG minor;
        ULONG build;
        ULONG platform;
        WCHAR servicePack[128];
    };
    using RtlGetVersionProc = LONG(WINAPI*)(VersionInfo*);
    using WineGetVersionProc = const char*(CDECL*)();
    std::string text = "Windows";
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (ntdll == nullptr)
        return text;
    VersionInfo info{};
    // RtlGetVersion reads this field to learn which structure layout it was given, so it must be
    // set before the call.
    info.size = sizeof(info);
    const auto rtlGetVersion =
        reinterpret_cast<RtlGetVersionProc>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (rtlGetVersion && rtlGetVersion(&info) == 0)
        text += " " + std::to_string(info.major) + "." + std::to_string(info.minor) + "." + std::to_string(info.build);
    // Wine's ntdll exports this function and Windows' own does not, so a null lookup means no
    // suffix.
    const auto wineGetVersion =
        reinterpret_cast<WineGetVersionProc>(reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (wineGetVersion)
        if (const char* wine = wineGetVersion())
            text += std::string(" (Wine ") + wine + ")";
    return text;
#else
    utsname name{};
    if (uname(&name) != 0)
        return "simulated machine";
    // The node name is the computer's: left out.
    return std::string("simulated machine on ") + name.sysname + " " + name.release;
#endif
}

}  // namespace d3d9probe
