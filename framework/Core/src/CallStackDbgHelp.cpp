// SPDX-License-Identifier: BSD-2-Clause
// GetCallStack for builds with mingw-w64, whose binaries carry DWARF debug information that
// Boost.Stacktrace's Windows backend cannot read: frames are captured with
// CaptureStackBackTrace and symbolised through DbgHelp, which reads the PE export table
// everywhere and DWARF where its implementation can (Wine's does). DbgHelp is single-threaded:
// one session serves the whole process, every call into it is made under one mutex, and every
// thread shares the symbols it has loaded.
//
// The session starts empty and learns a module when a stack first passes through it, so that
// the first stack reads only the modules it meets: Wine's DbgHelp would otherwise read every
// Unix library under the process (Mesa's among them) when the session starts, most of a second
// once a device is open. Windows' own DLLs are known by name only: their symbols would come from
// their DWARF (Wine's, tens of milliseconds each) or a symbol server.
#include <Tarsil/Core/Exception.h>

#include <windows.h>

#include <dbghelp.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

namespace Tarsil {

namespace {

// CaptureStackBackTrace's limit on older systems, for the frames skipped and captured together.
constexpr ULONG maxFrames = 62;
constexpr DWORD maxName = 1024;

// DbgHelp is single-threaded: every call into it goes through this mutex.
std::mutex& DbgHelpMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The build records the folder that file names are relative to as this one (see the mingw-w64
// toolchain file); DbgHelp reports such a name below it, on whichever drive.
constexpr char mappedFolder[] = "\\tarsil-source\\";

bool InitialiseSymbols(HANDLE process)
{
    static const bool initialised = [process] {
        SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
        // Wine's DbgHelp reads the Unix libraries unless this is set while the session starts;
        // Windows' ignores it. A value the process set itself stays.
        const bool set = GetEnvironmentVariableA("DBGHELP_NOLIVE", nullptr, 0) != 0;
        if (!set)
            SetEnvironmentVariableA("DBGHELP_NOLIVE", "1");
        const bool started = SymInitialize(process, nullptr, FALSE) != FALSE;
        if (!set)
            SetEnvironmentVariableA("DBGHELP_NOLIVE", nullptr);
        return started;
    }();
    return initialised;
}

struct Module {
    HMODULE handle = nullptr;
    std::string path;
    bool system = false;  // one of Windows' own DLLs
};

bool InWindowsFolder(const std::string& path)
{
    static const std::string folder = [] {
        char text[MAX_PATH] = {};
        const UINT length = GetWindowsDirectoryA(text, sizeof(text));
        return length != 0 && length < sizeof(text) ? std::string(text, length) + "\\" : std::string();
    }();
    return !folder.empty() && path.size() > folder.size() &&
           CompareStringA(
               LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(), static_cast<int>(folder.size()), folder.c_str(),
               static_cast<int>(folder.size())) == CSTR_EQUAL;
}

Module ModuleOf(DWORD64 address)
{
    Module module;
    char path[MAX_PATH] = {};
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(address), &module.handle) &&
        GetModuleFileNameA(module.handle, path, sizeof(path)) != 0) {
        module.path = path;
        module.system = InWindowsFolder(module.path);
    } else {
        module.handle = nullptr;
    }
    return module;
}

DWORD ImageSize(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

// The modules the session knows, by base address. Guarded by the DbgHelp mutex.
std::map<DWORD64, std::string>& KnownModules()
{
    static std::map<DWORD64, std::string> modules;
    return modules;
}

// Makes `module` known to the session, once: its symbols are read at the first look-up in it. A
// module loaded where another one was is known anew. Called with the DbgHelp mutex held.
void KnowModule(HANDLE process, const Module& module)
{
    const auto base = reinterpret_cast<DWORD64>(module.handle);
    auto& known = KnownModules();
    const auto found = known.find(base);
    if (found != known.end()) {
        if (found->second == module.path)
            return;
        SymUnloadModule64(process, base);
        known.erase(found);
    }
    // 0 with no error: DbgHelp knew the module already.
    SetLastError(ERROR_SUCCESS);
    if (SymLoadModuleEx(process, nullptr, module.path.c_str(), nullptr, base, ImageSize(module.handle), nullptr, 0) !=
            0 ||
        GetLastError() == ERROR_SUCCESS) {
        known.emplace(base, module.path);
    }
}

// A file name as DbgHelp gives it; a file of the source tree relative to the tree's root.
std::string FileName(const char* name)
{
    const std::size_t length = sizeof(mappedFolder) - 1;
    if (std::strlen(name) > 2 + length && name[1] == ':' && std::strncmp(name + 2, mappedFolder, length) == 0) {
        std::string relative(name + 2 + length);
        for (char& c : relative) {
            if (c == '\\')
                c = '/';
        }
        return relative;
    }
    return name;
}

// Called with the DbgHelp mutex held.
void DescribeFrame(std::ostream& out, HANDLE process, DWORD64 address)
{
    const Module module = ModuleOf(address);
    const bool named = module.handle != nullptr && !module.system;
    if (named)
        KnowModule(process, module);
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + maxName] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = maxName;
    DWORD64 displacement = 0;
    if (named && SymFromAddr(process, address, &displacement, symbol)) {
        out << symbol->Name;
    } else {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%016llX", static_cast<unsigned long long>(address));
        out << text;
    }
    IMAGEHLP_LINE64 line = {};
    line.SizeOfStruct = sizeof(line);
    DWORD column = 0;
    // The return address points past the call: look up the byte before it.
    if (named && SymGetLineFromAddr64(process, address - 1, &column, &line) && line.FileName != nullptr) {
        out << " at " << FileName(line.FileName) << ':' << line.LineNumber;
    } else if (!module.path.empty()) {
        out << " in " << module.path;
    }
}

// Symbolises the captured frames, holding the DbgHelp mutex throughout.
std::string Describe(void* const* frames, USHORT count)
{
    const HANDLE process = GetCurrentProcess();
    std::lock_guard<std::mutex> lock(DbgHelpMutex());
    if (!InitialiseSymbols(process)) {
        return std::string();
    }
    std::ostringstream out;
    for (USHORT i = 0; i < count; ++i) {
        out << (i < 10 ? " " : "") << i << "# ";
        DescribeFrame(out, process, reinterpret_cast<DWORD64>(frames[i]));
        out << '\n';
    }
    return out.str();
}

}  // namespace

// Not inlined, and the capture is not their last call, so that each is exactly one frame.
__attribute__((noinline)) std::string GetCallStack()
{
    try {
        void* frames[maxFrames];
        const USHORT count = CaptureStackBackTrace(1, maxFrames - 1, frames, nullptr);
        return Describe(frames, count);
    } catch (...) {
        return std::string();
    }
}

__attribute__((noinline)) std::string GetCallStack(unsigned skip)
{
    try {
        if (skip >= maxFrames - 1) {
            return std::string();
        }
        void* frames[maxFrames];
        const ULONG skipped = 1 + skip;
        const USHORT count = CaptureStackBackTrace(skipped, maxFrames - skipped, frames, nullptr);
        return Describe(frames, count);
    } catch (...) {
        return std::string();
    }
}

}  // namespace Tarsil
