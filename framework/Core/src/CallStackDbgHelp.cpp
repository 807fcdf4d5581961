// GetCallStack for builds with mingw-w64, whose binaries carry DWARF debug information that
// Boost.Stacktrace's Windows backend cannot read: frames are captured with
// CaptureStackBackTrace and symbolised through DbgHelp, which reads the PE export table
// everywhere and DWARF where its implementation can (Wine's does). DbgHelp is single-threaded:
// it is initialised once for the process and every call into it is made under one mutex, so
// every thread shares the symbols it has loaded.
#include <Tarsil/Core/Exception.h>

#include <windows.h>

#include <dbghelp.h>

#include <cstdio>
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

bool InitialiseSymbols(HANDLE process)
{
    static const bool initialised = [process] {
        SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES);
        return SymInitialize(process, nullptr, TRUE) != FALSE;
    }();
    return initialised;
}

std::string ModuleName(DWORD64 address)
{
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(address), &module) &&
        GetModuleFileNameA(module, path, sizeof(path)) != 0) {
        return path;
    }
    return std::string();
}

// A module loaded after SymInitialize is unknown to DbgHelp until its module list is refreshed.
void KnowModuleOf(HANDLE process, DWORD64 address)
{
    if (SymGetModuleBase64(process, address) == 0 && !ModuleName(address).empty()) {
        SymRefreshModuleList(process);
    }
}

// Called with the DbgHelp mutex held.
void DescribeFrame(std::ostream& out, HANDLE process, DWORD64 address)
{
    KnowModuleOf(process, address);
    alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + maxName] = {};
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = maxName;
    DWORD64 displacement = 0;
    if (SymFromAddr(process, address, &displacement, symbol)) {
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
    if (SymGetLineFromAddr64(process, address - 1, &column, &line) && line.FileName != nullptr) {
        out << " at " << line.FileName << ':' << line.LineNumber;
    } else {
        const std::string module = ModuleName(address);
        if (!module.empty()) {
            out << " in " << module;
        }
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
