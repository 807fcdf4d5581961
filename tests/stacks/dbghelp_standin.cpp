// SPDX-License-Identifier: BSD-2-Clause
// A stand-in dbghelp.dll that answers as Microsoft's DbgHelp does for modules without a PDB: it
// knows a module by its exports only (SymType SymExport), names an address by the nearest export
// before it (the distance as the displacement, a size that reaches the next export, as if the
// export covered the address) and has no lines. Loaded in place of
// Wine's (WINEDLLOVERRIDES=dbghelp=n, this DLL beside the program) it shows what a stack reads on
// Windows. With DBGHELP_STANDIN_SYMBOL_SIZE=N set it claims full symbols (SymType SymPdb) whose
// every function is N bytes long: a DbgHelp whose symbol ends before the address. It also tells a
// program which sessions are open (DbgHelpStandInSessions).
// This DLL defines what dbghelp.h declares as imports.
#define DECLSPEC_IMPORT
#include <windows.h>

#include <dbghelp.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Module {
    DWORD size;
    std::string path;
};

std::mutex mutex;  // guards what follows
DWORD options = 0;
std::map<HANDLE, std::map<DWORD64, Module>> sessions;

DWORD SymbolSize()
{
    const char* text = std::getenv("DBGHELP_STANDIN_SYMBOL_SIZE");
    return text != nullptr ? static_cast<DWORD>(std::strtoul(text, nullptr, 10)) : 0;
}

const std::pair<const DWORD64, Module>* Find(HANDLE process, DWORD64 address)
{
    const auto session = sessions.find(process);
    if (session == sessions.end())
        return nullptr;
    for (const auto& module : session->second) {
        if (address >= module.first && address - module.first < module.second.size)
            return &module;
    }
    return nullptr;
}

// The export of the loaded image at `base` with the greatest address not above `address`, and the
// address of the next export (or the image's end) after it.
bool NearestExport(DWORD64 base, DWORD64 address, std::string& name, DWORD64& at, DWORD64& next)
{
    const auto* image = reinterpret_cast<const unsigned char*>(base);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0)
        return false;
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(image + directory.VirtualAddress);
    const auto* functions = reinterpret_cast<const DWORD*>(image + exports->AddressOfFunctions);
    const auto* names = reinterpret_cast<const DWORD*>(image + exports->AddressOfNames);
    const auto* ordinals = reinterpret_cast<const WORD*>(image + exports->AddressOfNameOrdinals);
    bool found = false;
    next = base + nt->OptionalHeader.SizeOfImage;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const DWORD rva = functions[ordinals[i]];
        // A forwarder names another DLL's export: no code of this one.
        if (rva >= directory.VirtualAddress && rva < directory.VirtualAddress + directory.Size)
            continue;
        const DWORD64 function = base + rva;
        if (function <= address && (!found || function > at)) {
            found = true;
            at = function;
            name = reinterpret_cast<const char*>(image + names[i]);
        }
    }
    for (DWORD i = 0; found && i < exports->NumberOfFunctions; ++i) {
        const DWORD64 function = base + functions[i];
        if (function > at && function < next)
            next = function;
    }
    return found;
}

}  // namespace

extern "C" {

// Tells a program that this DLL, not the system's, answers.
__declspec(dllexport) BOOL WINAPI DbgHelpStandIn()
{
    return TRUE;
}

// The process handles that have a session, up to `room` of them, and how many there are.
__declspec(dllexport) int WINAPI DbgHelpStandInSessions(HANDLE* handles, int room)
{
    const std::lock_guard<std::mutex> lock(mutex);
    int count = 0;
    for (const auto& session : sessions) {
        if (count < room)
            handles[count] = session.first;
        ++count;
    }
    return count;
}

__declspec(dllexport) DWORD WINAPI SymGetOptions()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return options;
}

__declspec(dllexport) DWORD WINAPI SymSetOptions(DWORD value)
{
    const std::lock_guard<std::mutex> lock(mutex);
    options = value;
    return options;
}

__declspec(dllexport) BOOL WINAPI SymInitialize(HANDLE process, PCSTR, BOOL)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (!sessions.emplace(process, std::map<DWORD64, Module>()).second) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI SymCleanup(HANDLE process)
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (sessions.erase(process) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

__declspec(dllexport) DWORD64 WINAPI
    SymLoadModuleEx(HANDLE process, HANDLE, PCSTR image, PCSTR, DWORD64 base, DWORD size, PMODLOAD_DATA, DWORD)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto session = sessions.find(process);
    if (session == sessions.end() || image == nullptr || base == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!session->second.emplace(base, Module{size, image}).second) {
        // As Microsoft's: 0 with no error for a module known already.
        SetLastError(ERROR_SUCCESS);
        return 0;
    }
    return base;
}

__declspec(dllexport) BOOL WINAPI SymUnloadModule64(HANDLE process, DWORD64 base)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto session = sessions.find(process);
    return session != sessions.end() && session->second.erase(base) != 0;
}

__declspec(dllexport) BOOL WINAPI SymGetModuleInfo64(HANDLE process, DWORD64 address, PIMAGEHLP_MODULE64 info)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto* module = Find(process, address);
    if (module == nullptr || info == nullptr || info->SizeOfStruct > sizeof(IMAGEHLP_MODULE64) ||
        info->SizeOfStruct < offsetof(IMAGEHLP_MODULE64, LoadedImageName)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    IMAGEHLP_MODULE64 full = {};
    full.SizeOfStruct = info->SizeOfStruct;
    full.BaseOfImage = module->first;
    full.ImageSize = module->second.size;
    full.SymType = SymbolSize() != 0 ? SymPdb : SymExport;
    std::strncpy(full.ImageName, module->second.path.c_str(), sizeof(full.ImageName) - 1);
    std::memcpy(info, &full, info->SizeOfStruct);
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI
    SymFromAddr(HANDLE process, DWORD64 address, PDWORD64 displacement, PSYMBOL_INFO symbol)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto* module = Find(process, address);
    std::string name;
    DWORD64 at = 0, next = 0;
    if (module == nullptr || symbol == nullptr || !NearestExport(module->first, address, name, at, next)) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return FALSE;
    }
    symbol->ModBase = module->first;
    symbol->Address = at;
    // An export's size is a guess too: up to the next export.
    symbol->Size = SymbolSize() != 0 ? SymbolSize() : static_cast<ULONG>(next - at);
    symbol->Flags = SymbolSize() != 0 ? 0 : SYMFLAG_EXPORT;
    symbol->Tag = SymbolSize() != 0 ? 5 : 10;  // SymTagFunction, SymTagPublicSymbol
    symbol->NameLen = static_cast<ULONG>(name.size());
    if (symbol->MaxNameLen != 0) {
        const std::size_t length = name.size() < symbol->MaxNameLen ? name.size() : symbol->MaxNameLen - 1;
        std::memcpy(symbol->Name, name.data(), length);
        symbol->Name[length] = '\0';
    }
    if (displacement != nullptr)
        *displacement = address - at;
    return TRUE;
}

__declspec(dllexport) BOOL WINAPI SymGetLineFromAddr64(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64)
{
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
}

}  // extern "C"
