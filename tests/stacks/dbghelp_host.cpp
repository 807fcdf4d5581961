// SPDX-License-Identifier: BSD-2-Clause
// A host with a DbgHelp session of its own on GetCurrentProcess() (as a crash reporter has) beside
// the library's errors, whose stacks pass through stacks_exports.dll and so through the library's
// DbgHelp session. In turn: the library raises first; the host starts its session, with options
// of its own; the library raises; the host's session still names its own function and keeps its
// options; the host ends its session; the library raises; the host starts and ends a session
// again. Every stack must read right and every host call must succeed. Under the stand-in
// dbghelp.dll, which tells which sessions are open, the library's session must be one of its own,
// on another handle than the host's, and outlive the host's.
//   dbghelp_host       prints each step; "host: PASS" and exit code 0 when all held
#include "StackChecks.h"

#include <D3D9Core/DeviceHolderD3D9.h>

#include <windows.h>

#include <dbghelp.h>

#include <cstdio>
#include <string>
#include <vector>

// Exported too, so that a DbgHelp that knows exports only (the stand-in) names it.
extern "C" __declspec(dllexport) __attribute__((noinline)) int HostMarker(int value)
{
    return value * 3 + 1;
}

namespace {

constexpr DWORD hostOptions = SYMOPT_DEFERRED_LOADS | SYMOPT_NO_CPP | SYMOPT_CASE_INSENSITIVE;

int failures = 0;

void Check(bool held, const std::string& what)
{
    std::printf("%s: %s\n", held ? "ok" : "FAIL", what.c_str());
    if (!held)
        ++failures;
}

void Raise(Tarsil::Proc::DeviceD3D9& device, const std::string& when)
{
    const std::vector<std::string> wrong = ThroughExportsFailures(device, false);
    for (const std::string& failure : wrong)
        std::printf("  %s\n", failure.c_str());
    Check(wrong.empty(), "the library's stack " + when);
}

// The host's session: started on the process's pseudo handle, with the program's module.
bool HostStarts()
{
    SymSetOptions(hostOptions);
    if (!SymInitialize(GetCurrentProcess(), nullptr, FALSE))
        return false;
    const HMODULE program = GetModuleHandleA(nullptr);
    char path[MAX_PATH] = {};
    GetModuleFileNameA(program, path, sizeof(path));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(program);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(program) + dos->e_lfanew);
    SetLastError(ERROR_SUCCESS);
    return SymLoadModuleEx(
               GetCurrentProcess(), nullptr, path, nullptr, reinterpret_cast<DWORD64>(program),
               nt->OptionalHeader.SizeOfImage, nullptr, 0) != 0 ||
           GetLastError() == ERROR_SUCCESS;
}

// The host's session names the host's own function.
bool HostAnswers()
{
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + 256] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 256;
    DWORD64 displacement = 0;
    return SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(&HostMarker), &displacement, symbol) &&
           std::string(symbol->Name) == "HostMarker" && displacement == 0;
}

// The sessions that the stand-in dbghelp.dll has open: whether there is one on another handle than
// the host's, and whether the host's is open. False for both without the stand-in.
struct Sessions {
    bool standIn = false;
    bool library = false;
    bool host = false;
};

Sessions OpenSessions()
{
    Sessions open;
    using Query = int(WINAPI*)(HANDLE*, int);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("dbghelp.dll"), "DbgHelpStandInSessions")));
    if (query == nullptr)
        return open;
    open.standIn = true;
    HANDLE handles[8] = {};
    const int count = query(handles, 8);
    for (int i = 0; i < count && i < 8; ++i)
        (handles[i] == GetCurrentProcess() ? open.host : open.library) = true;
    return open;
}

// Under the stand-in: the library's session is open beside the host's, or alone.
void CheckSessions(bool hostOpen, const std::string& when)
{
    const Sessions open = OpenSessions();
    if (open.standIn)
        Check(
            open.library && open.host == hostOpen,
            "the library's own session, and the host's " + std::string(hostOpen ? "open" : "closed") + ", " + when);
}

}  // namespace

int main()
{
    const auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    if (!device) {
        std::printf("FAIL: no device on adapter 0\n");
        return 1;
    }
    std::printf("dbghelp: %s\n", OpenSessions().standIn ? "stand-in" : "system");
    Raise(*device, "before the host's session");
    CheckSessions(false, "before the host's session");
    Check(HostStarts(), "the host starts its session after the library's stacks");
    Check(HostAnswers(), "the host's session names the host's function");
    Raise(*device, "beside the host's session");
    CheckSessions(true, "beside the host's session");
    Check(SymGetOptions() == hostOptions, "the host's options stay the host's");
    Check(HostAnswers(), "the host's session still answers after the library's stack");
    Check(SymCleanup(GetCurrentProcess()) != FALSE, "the host ends its session");
    CheckSessions(false, "after the host ended its session");
    Raise(*device, "after the host ended its session");
    Check(HostStarts() && HostAnswers() && SymCleanup(GetCurrentProcess()), "the host's session again");
    Check(HostMarker(1) == 4, "the host's function runs");
    std::printf("host: %s\n", failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
