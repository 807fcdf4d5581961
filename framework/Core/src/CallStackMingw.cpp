// SPDX-License-Identifier: BSD-2-Clause
// GetCallStack for builds with mingw-w64: frames are captured with CaptureStackBackTrace and
// named from each module's own DWARF debug information and symbol table, read by libbacktrace,
// so that a stack reads the same on every Windows and on Wine whichever DbgHelp the process has
// (Microsoft's reads no DWARF: it would name a function by the export that precedes it). Frames
// in modules whose files say nothing are asked of DbgHelp, in a session of the library's own.
// Windows' own DLLs are known by their name and offset only: their symbols would come from their
// DWARF (Wine's, tens of milliseconds each) or a symbol server.
#include "DbgHelpSession.h"
#include "ModuleDwarf.h"

#include <Tarsil/Core/Exception.h>

#include <windows.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace Tarsil {

namespace {

using Core::Details::DbgHelpQuery;
using Core::Details::Place;

// CaptureStackBackTrace's limit on older systems, for the frames skipped and captured together.
constexpr ULONG maxFrames = 62;
// Lines of the text, inlined calls included.
constexpr std::size_t maxLines = 128;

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

// Whether `address` lies in the image of `module`: a null address "finds" the program.
bool Within(HMODULE module, std::uintptr_t address)
{
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return address >= base && address - base < nt->OptionalHeader.SizeOfImage;
}

Module ModuleOf(std::uintptr_t address)
{
    Module module;
    char path[MAX_PATH] = {};
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(address), &module.handle) &&
        Within(module.handle, address) && GetModuleFileNameA(module.handle, path, sizeof(path)) != 0) {
        module.path = path;
        module.system = InWindowsFolder(module.path);
    } else {
        module.handle = nullptr;
    }
    return module;
}

std::string Demangled(const std::string& name)
{
    if (name.compare(0, 2, "_Z") != 0)
        return name;
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : name;
}

// The build records the folder that file names are relative to as /tarsil-source (see the
// mingw-w64 toolchain file): a file below it is named relative to the source tree. DbgHelp
// reports that folder on a drive, in Windows' form.
std::string FileName(const std::string& name)
{
    for (const char* folder : {"/tarsil-source/", "\\tarsil-source\\"}) {
        const std::size_t length = std::strlen(folder);
        const std::size_t at = name.size() > 2 && name[1] == ':' ? 2 : 0;
        if (name.size() > at + length && name.compare(at, length, folder) == 0) {
            std::string relative = name.substr(at + length);
            for (char& c : relative) {
                if (c == '\\')
                    c = '/';
            }
            return relative;
        }
    }
    return name;
}

// The module's file name and the address's offset in it, with the module's path.
void WriteOffset(std::ostream& out, const Module& module, std::uintptr_t address)
{
    char text[32];
    if (module.handle == nullptr) {
        std::snprintf(text, sizeof(text), "0x%016llX", static_cast<unsigned long long>(address));
        out << text;
        return;
    }
    const std::size_t slash = module.path.find_last_of("\\/");
    std::snprintf(
        text, sizeof(text), "+0x%llX",
        static_cast<unsigned long long>(address - reinterpret_cast<std::uintptr_t>(module.handle)));
    out << module.path.substr(slash == std::string::npos ? 0 : slash + 1) << text << " in " << module.path;
}

std::string Describe(void* const* frames, USHORT count)
{
    std::vector<Module> modules(count);
    std::vector<std::vector<Place>> places(count);
    std::vector<DbgHelpQuery> queries;
    std::vector<USHORT> asked;  // the frame of each query
    for (USHORT i = 0; i < count; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        modules[i] = ModuleOf(address);
        if (modules[i].handle == nullptr || modules[i].system)
            continue;
        places[i] = Core::Details::ModulePlaces(modules[i].handle, modules[i].path, address);
        if (places[i].empty()) {
            queries.push_back({modules[i].handle, modules[i].path, address});
            asked.push_back(i);
        }
    }
    if (!queries.empty()) {
        const auto answers = Core::Details::DbgHelpDescribe(queries);
        for (std::size_t q = 0; q < answers.size(); ++q) {
            if (!answers[q].function.empty())
                places[asked[q]].push_back({answers[q].function, answers[q].file, static_cast<int>(answers[q].line)});
        }
    }
    std::ostringstream out;
    std::size_t index = 0;
    for (USHORT i = 0; i < count && index < maxLines; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (places[i].empty())
            places[i].emplace_back();
        for (std::size_t p = 0; p < places[i].size() && index < maxLines; ++p, ++index) {
            const Place& place = places[i][p];
            out << (index < 10 ? " " : "") << index << "# ";
            if (place.function.empty()) {
                WriteOffset(out, modules[i], address);
            } else {
                out << Demangled(place.function);
                if (!place.file.empty() && place.line > 0)
                    out << " at " << FileName(place.file) << ':' << place.line;
                else
                    out << " in " << modules[i].path;
            }
            out << '\n';
        }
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
