// GetCallStack for builds with mingw-w64, whose binaries carry DWARF debug information that
// Boost.Stacktrace's Windows backend cannot read: frames are captured with
// CaptureStackBackTrace and symbolised through DbgHelp, which reads the PE export table
// everywhere and DWARF where its implementation can (Wine's does).
#include <Tarsil/Core/Exception.h>

#include <windows.h>

#include <dbghelp.h>

#include <cstdio>
#include <mutex>
#include <sstream>

namespace Tarsil {

namespace {

constexpr USHORT maxFrames = 62;  // CaptureStackBackTrace's limit on older systems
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

void DescribeFrame(std::ostream& out, HANDLE process, DWORD64 address)
{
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

}  // namespace

// Not inlined, so that skipping one frame skips exactly this function.
__attribute__((noinline)) std::string GetCallStack()
{
    try {
        void* frames[maxFrames];
        const USHORT count = CaptureStackBackTrace(1, maxFrames, frames, nullptr);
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
    } catch (...) {
        return std::string();
    }
}

}  // namespace Tarsil
