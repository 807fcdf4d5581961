// SPDX-License-Identifier: BSD-2-Clause
// The Win32 functions of the simulated machine: last error, system message texts, local memory,
// library loading and the desktop window.
#include <D3D9Sim/Machine.h>
#include <windows.h>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

namespace {

// Each thread has its own code, so a failure on one thread does not disturb what another reads
// from GetLastError.
thread_local DWORD lastError = ERROR_SUCCESS;

// ---- System message texts ----------------------------------------------------------------

struct Message {
    // Either a plain Win32 error code or a whole HRESULT. FindMessage reduces wrapped Win32 errors
    // to the plain code first, so those need no entry of their own.
    DWORD id;
    const char* text;
};

// Texts as the system's English message table has them (each ends in "\r\n" when returned).
const Message systemMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {13, "The data is invalid."},
    {14, "Not enough memory resources are available to complete this operation."},
    {31, "A device attached to the system is not functioning."},
    {50, "The request is not supported."},
    {87, "The parameter is incorrect."},
    {110, "The system cannot open the device or file specified."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {158, "The segment is already unlocked."},
    {167, "Unable to lock a region of a file."},
    {170, "The requested resource is in use."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {1400, "Invalid window handle."},
    {1460, "This operation returned because the timeout period expired."},
    {0x80004001, "Not implemented"},
    {0x80004002, "No such interface supported"},
    {0x80004003, "Invalid pointer"},
    {0x80004004, "Operation aborted"},
    {0x80004005, "Unspecified error"},
    {0x8000FFFF, "Catastrophic failure"},
};

// For example, 0x80070005 becomes 5 and gives "Access is denied.", while 0x80004005 is looked up
// as it stands. Returns null for an id without a text.
const char* FindMessage(DWORD id)
{
    // An HRESULT wrapping a Win32 error has that error's text.
    if ((id & 0xFFFF0000u) == 0x80070000u)
        id &= 0xFFFFu;
    for (const Message& m : systemMessages)
        if (m.id == id)
            return m.text;
    return nullptr;
}

// Only the primary language counts, so each English variant is accepted: 0x0409 has primary
// language 0x09, LANG_ENGLISH. German, 0x0407, is refused.
bool LanguageAvailable(DWORD language)
{
    if (language == 0)
        return true;
    WORD primary = PRIMARYLANGID(language);
    return primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

// ---- Local memory --------------------------------------------------------------------------

std::mutex localMutex;
// The blocks handed out and not yet freed. FreeLocal consults it, so a foreign pointer or a second
// free is reported to the caller and does not reach std::free.
std::unordered_set<void*> localBlocks;  // under localMutex

// A request for zero bytes still allocates one, so null means only that memory ran out. The last
// error is left to the caller. FormatMessageA takes its buffers from here too, which is why
// LocalFree accepts them.
void* AllocateLocal(size_t bytes, bool zero)
{
    void* block = zero ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (block == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(localMutex);
        localBlocks.insert(block);
    }
    sim::detail::Created(sim::Object::LocalMemory);
    return block;
}

// Returns false, with nothing changed, for a pointer that is not a live block.
bool FreeLocal(void* block)
{
    {
        std::lock_guard<std::mutex> lock(localMutex);
        // Erase before std::free. In the other order, another thread could be given the same
        // address in between, and its new entry would be the one erased.
        if (localBlocks.erase(block) == 0)
            return false;
    }
    std::free(block);
    sim::detail::Destroyed(sim::Object::LocalMemory);
    return true;
}

// ---- Modules -------------------------------------------------------------------------------

// A loaded library. HMODULEs are pointers to these, checked against `modules` before use.
struct Module {
    // Load compares this to recognise a library that is already open, so one path has at most one
    // Module.
    std::string path;     // the file dlopen loaded
    std::string dllName;  // "d3d9.dll" etc. for the system's own libraries, else empty
    void* library;
    // Identifies the mapped object when GetProcAddress checks who owns a symbol and when
    // GetModuleHandleExA starts from an address. Null if dlinfo failed.
    link_map* map;
    // Successful loads not yet matched by FreeLibrary. It can rest at zero only in a pinned
    // module; any other is deleted on reaching it.
    long references;
    bool pinned = false;  // never unloaded, whatever FreeLibrary is called
};

// Guards the set below and the `references` and `pinned` fields of its members. The other fields
// do not change after Load has filled them in.
std::mutex moduleMutex;
// Under moduleMutex. Never destroyed: a pinned module stays loaded, and known, until the
// process has ended.
std::unordered_set<Module*>& modules = *new std::unordered_set<Module*>();

// A library of the simulated system: the name Windows programs ask for and the file that stands
// behind it. `present` is asked at each lookup, so a change of the current machine affects later
// loads but not modules already open.
struct SystemDll {
    const char* dllName;
    const char* file;
    bool (*present)(const sim::Machine&);
};
const SystemDll systemDlls[] = {
    {"d3d9.dll", D3D9SIM_D3D9_FILE, [](const sim::Machine& m) { return m.hasD3D9; }},
    {"dxva2.dll", D3D9SIM_DXVA2_FILE, [](const sim::Machine&) { return true; }},
    {"dxgi.dll", D3D9SIM_DXGI_FILE, [](const sim::Machine& m) { return m.hasDxgi; }},
};

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 0x7F may be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The simulated system directory: the folder this library was loaded from, where the build
// puts every shared library.
const std::string& SystemDirectory()
{
    // Worked out once, on first use. The address of this very function leads dladdr to the shared
    // object that contains it; when that fails, or the name has no folder, the current folder
    // stands in.
    static const std::string directory = [] {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&SystemDirectory), &info) == 0 || info.dli_fname == nullptr)
            return std::string(".");
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    }();
    return directory;
}

// stat follows symbolic links, so a link to a regular file counts as a file, while a folder or a
// dangling link does not.
bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The current folder's file whose name equals `name` ignoring case, as Windows' file system
// would match it.
std::string FindInCurrentFolder(const std::string& name)
{
    // Stays empty when the folder cannot be read, nothing matches, or the match cannot be
    // resolved. If several names differ only in case, the first one readdir returns is taken.
    std::string found;
    DIR* dir = ::opendir(".");
    if (dir == nullptr)
        return found;
    std::string wanted = Lower(name);
    while (dirent* entry = ::readdir(dir)) {
        // The bare entry name is enough for IsFile and realpath because the folder being read is
        // the current one.
        if (Lower(entry->d_name) == wanted && IsFile(entry->d_name)) {
            char resolved[PATH_MAX];
            if (::realpath(entry->d_name, resolved) != nullptr)
                found = resolved;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// The result of Locate. An empty path means not found; an empty dllName means the file is not one
// of the system's own libraries, so ExportMissing withholds nothing from it.
struct Located {
    std::string path;
    std::string dllName;
};

// Where Windows' search would find `name`: a name with a path as given; otherwise the current
// folder first (standing for the folders searched before the system directory), unless the
// flags restrict the search to the system directory; then the system directory.
Located Locate(const std::string& name, DWORD flags)
{
    // A name with a path is not searched for, so `flags` plays no part in this branch.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        // The system directory holds the system DLLs under their Windows names.
        const size_t slash = path.rfind('/');
        // A path straight into the system directory is matched by its Windows name. With the
        // system directory at /opt/sim, "\opt\sim\D3D9.DLL" becomes "/opt/sim/D3D9.DLL", is looked
        // up as "d3d9.dll" and yields the file named in systemDlls. Without a match, the path is
        // tried as an ordinary file.
        if (path.compare(0, slash, SystemDirectory()) == 0 && slash == SystemDirectory().size()) {
            const std::string wanted = Lower(path.substr(slash + 1));
            auto machine = sim::detail::CurrentMachine();
            for (const SystemDll& dll : systemDlls)
                if (wanted == dll.dllName && dll.present(*machine))
                    return {SystemDirectory() + "/" + dll.file, dll.dllName};
        }
        if (!IsFile(path))
            return {};
        // Resolving links and ".." gives different spellings of one file the same path, and so the
        // same Module in Load.
        char resolved[PATH_MAX];
        return {::realpath(path.c_str(), resolved) ? resolved : path, {}};
    }

    // `name` must not be empty, since back() needs a character; Load has rejected empty names by
    // now. "d3d9" becomes "d3d9.dll", "tool." becomes "tool", and "a.b" stays as it is.
    std::string file = name;
    if (file.back() == '.')
        file.pop_back();  // a trailing dot: no extension
    else if (file.find('.') == std::string::npos)
        file += ".dll";

    const DWORD searchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                              LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                              LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    // Flags outside this group leave the default search in force. With only
    // LOAD_LIBRARY_SEARCH_USER_DIRS, for instance, neither place below is searched and the name is
    // not found.
    const bool searchDefault = (flags & searchFlags) == 0;
    const bool searchSystem =
        searchDefault || (flags & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));

    // The current folder comes first, so a d3d9.dll lying there hides the system's in a default
    // search. Any search flag rules that out.
    if (searchDefault) {
        std::string local = FindInCurrentFolder(file);
        if (!local.empty())
            return {local, {}};
    }
    if (searchSystem) {
        std::string wanted = Lower(file);
        auto machine = sim::detail::CurrentMachine();
        for (const SystemDll& dll : systemDlls)
            if (wanted == dll.dllName && dll.present(*machine))
                return {SystemDirectory() + "/" + dll.file, dll.dllName};
    }
    return {};
}

// The common part of LoadLibraryA and LoadLibraryExA, which have already traced the call and dealt
// with injected faults. Returns null with the last error set on failure, otherwise a handle
// holding one reference that FreeLibrary gives back.
HMODULE Load(LPCSTR fileName, HANDLE file, DWORD flags)
{
    if (fileName == nullptr || *fileName == '\0' || file != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD searchFlags = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                              LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32 |
                              LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    // A machine whose loader does not know the search flags rejects the call outright, without
    // falling back to a default search.
    if ((flags & searchFlags) != 0 && !sim::detail::CurrentMachine()->loaderTakesSearchFlags) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Located located = Locate(fileName, flags);
    if (located.path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }

    // Held from the lookup to the insertion, so two threads loading the same path cannot both
    // create a Module for it.
    std::lock_guard<std::mutex> lock(moduleMutex);
    for (Module* module : modules) {
        // The same handle is returned with one more reference. This also revives a pinned module
        // whose count had dropped to zero.
        if (module->path == located.path) {
            ++module->references;
            sim::detail::Created(sim::Object::Module);
            return reinterpret_cast<HMODULE>(module);
        }
    }
    // RTLD_NOW makes unresolved functions fail the load here and not at their first call.
    // RTLD_LOCAL keeps the library's symbols from satisfying those of libraries loaded later.
    void* library = ::dlopen(located.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    // Stays null if dlinfo fails; GetProcAddress then skips its ownership check, and
    // GetModuleHandleExA does not match this module.
    link_map* map = nullptr;
    ::dlinfo(library, RTLD_DI_LINKMAP, &map);
    auto* module = new Module{located.path, located.dllName, library, map, 1};
    modules.insert(module);
    sim::detail::Created(sim::Object::Module);
    return reinterpret_cast<HMODULE>(module);
}

// Exports that the configured machine's version of a system library lacks.
bool ExportMissing(const Module& module, const char* name)
{
    // A file of the same name found outside the system directory has an empty dllName, so it keeps
    // its exports whatever the machine's settings.
    if (module.dllName.empty())
        return false;
    auto machine = sim::detail::CurrentMachine();
    if (module.dllName == "d3d9.dll" && std::strcmp(name, "Direct3DCreate9Ex") == 0)
        return !machine->hasDirect3DCreate9Ex;
    if (module.dllName == "dxgi.dll" && std::strcmp(name, "CreateDXGIFactory") == 0)
        return !machine->hasCreateDXGIFactory;
    return false;
}

// The full path of the object whose link map is `map` (null for the program); empty when it cannot
// be told.
std::string MappedFile(const link_map* map)
{
    char resolved[PATH_MAX];
    // The program itself has an empty name in the link maps.
    if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
        // readlink writes no terminator, so the string is built from the returned length. Failure
        // gives an empty string, which GetModuleFileNameA reports as not found.
        const ssize_t length = ::readlink("/proc/self/exe", resolved, sizeof(resolved) - 1);
        return length > 0 ? std::string(resolved, static_cast<size_t>(length)) : std::string();
    }
    // As Windows, the path the module was loaded by, links and all; made absolute when it is not.
    if (map->l_name[0] == '/')
        return map->l_name;
    return ::realpath(map->l_name, resolved) ? std::string(resolved) : std::string(map->l_name);
}

// The desktop window's handle: any stable non-null value will do.
HWND const desktopWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));

}  // namespace

extern "C" {

DWORD WINAPI GetLastError(void)
{
    // An injected fault replaces only the value returned by this call; the stored code stays and a
    // later call sees it.
    sim::detail::Injected injected = sim::detail::Enter("GetLastError");
    return injected.fail ? injected.lastError : lastError;
}

// Does not go through Enter. The other functions here call it to report failures, and those calls
// therefore add nothing to the trace and use up no faults.
void WINAPI SetLastError(DWORD error)
{
    lastError = error;
}

// Returns the number of characters without the terminator, or 0 with the last error set. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really the address of a pointer that receives a new
// block, which the caller frees with LocalFree.
DWORD WINAPI FormatMessageA(
    DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size, va_list* arguments)
{
    (void)source;
    const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    sim::detail::Injected injected = sim::detail::Enter(
        "FormatMessageA", "flags=0x%x id=0x%x lang=0x%x size=%u", flags, messageId, languageId, size);
    // Done before any failure can return, injected ones included, so the caller's pointer is null
    // and not left uninitialised. LocalFree accepts that null.
    if (allocate && buffer != nullptr)
        *reinterpret_cast<LPSTR*>(buffer) = nullptr;
    if (injected.fail) {
        SetLastError(injected.lastError);
        return 0;
    }
    if (buffer == nullptr || (flags & FORMAT_MESSAGE_FROM_STRING) != 0 || (flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!LanguageAvailable(languageId)) {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return 0;
    }
    const char* text = FindMessage(messageId);
    if (text == nullptr) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // A text with inserts needs either the flag to ignore them or arguments. In the table only
    // message 317 contains a '%'.
    if ((flags & FORMAT_MESSAGE_IGNORE_INSERTS) == 0 && std::strchr(text, '%') != nullptr && arguments == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    // "Access is denied." has 17 characters, so length is 19 and a caller's buffer needs 20: with
    // size 19 the call fails, with 20 it returns 19.
    const size_t length = std::strlen(text) + 2;  // with "\r\n"
    char* out = buffer;
    if (allocate) {
        // When allocating, `size` is a minimum for the block and not a limit on the text.
        out = static_cast<char*>(AllocateLocal(std::max<size_t>(length + 1, size), false));
        if (out == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<LPSTR*>(buffer) = out;
    } else if (size < length + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, text, length - 2);
    // Three bytes: the line end and the terminator.
    std::memcpy(out + length - 2, "\r\n", 3);
    return static_cast<DWORD>(length);
}

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes)
{
    sim::detail::Injected injected = sim::detail::Enter("LocalAlloc", "flags=0x%x bytes=%zu", flags, bytes);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return nullptr;
    }
    // LMEM_ZEROINIT is the one flag that has an effect. Zero bytes still give a non-null block,
    // which has to be freed like any other.
    void* block = AllocateLocal(bytes, (flags & LMEM_ZEROINIT) != 0);
    if (block == nullptr)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Returns null on success and the unchanged handle on failure. After an injected failure the block
// is still allocated, so the caller still owns it.
HLOCAL WINAPI LocalFree(HLOCAL memory)
{
    sim::detail::Injected injected = sim::detail::Enter("LocalFree", "memory=%p", memory);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return memory;
    }
    // Freeing null succeeds and leaves the last error alone.
    if (memory == nullptr)
        return nullptr;
    if (!FreeLocal(memory)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    return nullptr;
}

HMODULE WINAPI LoadLibraryA(LPCSTR fileName)
{
    sim::detail::Injected injected = sim::detail::Enter("LoadLibraryA", "name=%s", fileName ? fileName : "(null)");
    if (injected.fail) {
        SetLastError(injected.lastError);
        return nullptr;
    }
    return Load(fileName, nullptr, 0);
}

HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags)
{
    sim::detail::Injected injected =
        sim::detail::Enter("LoadLibraryExA", "name=%s flags=0x%x", fileName ? fileName : "(null)", flags);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return nullptr;
    }
    return Load(fileName, file, flags);
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName)
{
    // Windows passes an ordinal in place of the name pointer, as a value below 0x10000. This must
    // be settled before tracing, because "%s" would read from that address. A null name counts as
    // ordinal 0 and ends in ERROR_PROC_NOT_FOUND.
    const bool byOrdinal = reinterpret_cast<uintptr_t>(procName) < 0x10000;
    sim::detail::Injected injected =
        byOrdinal ? sim::detail::Enter(
                        "GetProcAddress", "module=%p ordinal=%u", static_cast<void*>(handle),
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(procName)))
                  : sim::detail::Enter("GetProcAddress", "module=%p name=%s", static_cast<void*>(handle), procName);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return nullptr;
    }
    auto* module = reinterpret_cast<Module*>(handle);
    void* library = nullptr;
    link_map* map = nullptr;
    {
        std::lock_guard<std::mutex> lock(moduleMutex);
        // The handle may be any value, so it is looked up as a bare pointer before anything is
        // read through it.
        if (modules.count(module) == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // Order matters: ExportMissing compares the name as a string, so an ordinal must be turned
        // away first.
        if (byOrdinal || ExportMissing(*module, procName)) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        // Copied out so that dlsym runs without the lock. The caller has to hold its own reference
        // throughout the call, as that is what keeps the library open.
        library = module->library;
        map = module->map;
    }
    void* symbol = ::dlsym(library, procName);
    // dlsym also searches the library's dependencies; an export belongs to the module itself.
    link_map* owner = nullptr;
    // If the library merely depends on libc, dlsym finds "malloc" through it, but the owner is
    // then libc's link map, so the result is dropped.
    Dl_info info{};
    if (symbol != nullptr && map != nullptr &&
        (::dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != map))
        symbol = nullptr;
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// Finds the module that contains an address. The handle is a Module pointer for a library opened
// by Load and otherwise the base address of the mapping. GetModuleFileNameA takes both kinds,
// while GetProcAddress and FreeLibrary know only the first.
BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module)
{
    // `moduleName` is traced as a pointer because, with the FROM_ADDRESS flag, it is an address
    // inside the module and not a text.
    sim::detail::Injected injected =
        sim::detail::Enter("GetModuleHandleExA", "flags=0x%x name=%p", flags, static_cast<const void*>(moduleName));
    if (injected.fail) {
        SetLastError(injected.lastError);
        return FALSE;
    }
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    // A module found by name, or one whose reference count the call would raise, is beyond what
    // the stand-in simulates.
    const bool pin = flags == (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN);
    // The flags must equal one of the two combinations exactly; a further flag makes the call
    // fail.
    if (!pin && flags != (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Dl_info info{};
    link_map* map = nullptr;
    // dladdr1 finds the loaded object whose mapping covers the address. An address on the heap or
    // stack belongs to none and ends here.
    if (::dladdr1(moduleName, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    // A library that LoadLibrary opened is known by the handle LoadLibrary gave; any other by the
    // address it is mapped at, as Windows knows every module.
    {
        std::lock_guard<std::mutex> lock(moduleMutex);
        // No reference is added for either combination, so the caller must not balance this call
        // with FreeLibrary.
        for (Module* loaded : modules)
            if (loaded->map == map) {
                // Pinned, it stays loaded until the process ends.
                loaded->pinned = loaded->pinned || pin;
                *module = reinterpret_cast<HMODULE>(loaded);
                return TRUE;
            }
    }
    *module = static_cast<HMODULE>(info.dli_fbase);
    return TRUE;
}

DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size)
{
    sim::detail::Injected injected =
        sim::detail::Enter("GetModuleFileNameA", "module=%p size=%u", static_cast<void*>(module), size);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return 0;
    }
    // Three kinds of handle are tried: null for the program itself, a Module from Load, and last a
    // base address as GetModuleHandleExA returns for other objects.
    std::string path;
    bool found = false;
    if (module == nullptr) {
        path = MappedFile(nullptr);
        found = !path.empty();
    } else {
        std::lock_guard<std::mutex> lock(moduleMutex);
        auto* loaded = reinterpret_cast<Module*>(module);
        if (modules.count(loaded) != 0) {
            path = loaded->path;
            found = true;
        }
    }
    if (!found && module != nullptr) {
        Dl_info info{};
        link_map* map = nullptr;
        // The handle must be the base address itself. dladdr1 also succeeds for addresses in the
        // middle of an object, and those are not handles.
        if (::dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 && map != nullptr &&
            info.dli_fbase == static_cast<void*>(module)) {
            path = MappedFile(map);
            found = !path.empty();
        }
    }
    if (!found) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    // Also keeps `size - 1` below from wrapping round at zero.
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equal sizes count as too small, since the terminator needs a byte. With size 8, "/opt/app/x"
    // is cut to "/opt/ap" and 8 is returned, so a result equal to `size` tells the caller to retry
    // with a larger buffer.
    if (path.size() >= size) {
        std::memcpy(fileName, path.data(), size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    sim::detail::Injected injected = sim::detail::Enter("GetSystemDirectoryA", "size=%u", size);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return 0;
    }
    const std::string& directory = SystemDirectory();
    // The two results differ by the terminator. For "/opt/sim", 8 characters, a size of 8 copies
    // nothing and returns the 9 bytes needed; a size of 9 copies the path and returns 8. Too small
    // a buffer does not set the last error.
    if (buffer == nullptr || size <= directory.size())
        return static_cast<UINT>(directory.size() + 1);
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<UINT>(directory.size());
}

// Gives back one reference and closes the library with the last one, unless it is pinned. A
// library loaded twice survives the first call and is closed by the second.
BOOL WINAPI FreeLibrary(HMODULE handle)
{
    sim::detail::Injected injected = sim::detail::Enter("FreeLibrary", "module=%p", static_cast<void*>(handle));
    if (injected.fail) {
        SetLastError(injected.lastError);
        return FALSE;
    }
    auto* module = reinterpret_cast<Module*>(handle);
    void* library = nullptr;
    {
        std::lock_guard<std::mutex> lock(moduleMutex);
        // find() compares pointers only, so a stale or foreign handle is refused without being
        // dereferenced.
        auto it = modules.find(module);
        if (it == modules.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // A pinned module whose handles were all freed: it stays, as any pinned module does.
        if (module->references == 0)
            return TRUE;
        // One report per reference, matching the Created of each successful Load. The zero check
        // above keeps surplus calls on a pinned module from upsetting that balance.
        sim::detail::Destroyed(sim::Object::Module);
        if (--module->references > 0 || module->pinned)
            return TRUE;
        // Removed from the set before the library is closed, so no lookup can find it any more.
        // The dlclose below runs after the lock is released: the library's own cleanup code may
        // call functions here that take moduleMutex, which a thread cannot lock twice.
        modules.erase(it);
        library = module->library;
        delete module;
    }
    ::dlclose(library);
    return TRUE;
}

HWND WINAPI WindowFromPoint(POINT point)
{
    sim::detail::Injected injected = sim::detail::Enter("WindowFromPoint", "x=%d y=%d", point.x, point.y);
    if (injected.fail) {
        SetLastError(injected.lastError);
        return nullptr;
    }
    auto machine = sim::detail::CurrentMachine();
    // No window is not an error, so the last error stays untouched here and for a point off the
    // desktop.
    if (!machine->hasDesktopWindow)
        return nullptr;
    // The desktop spans the adapters' screens placed side by side.
    long width = 0;
    // The desktop is one rectangle from (0, 0), as wide as the screens together and as high as the
    // tallest. Screens of 1920x1080 and 1280x1024 make 3200x1080, so x = 3199 is inside and x =
    // 3200 is outside.
    long height = 0;
    for (const sim::Adapter& adapter : machine->adapters) {
        width += adapter.desktopWidth;
        height = std::max<long>(height, adapter.desktopHeight);
    }
    // Without adapters there is no rectangle to test against, and any point hits the desktop
    // window.
    if (machine->adapters.empty() || (point.x >= 0 && point.y >= 0 && point.x < width && point.y < height))
        return desktopWindow;
    return nullptr;
}

// There is no way to report failure, so what Enter returns is ignored: a fault armed for "Sleep"
// is counted and used up without effect. The wait takes real time.
void WINAPI Sleep(DWORD milliseconds)
{
    sim::detail::Enter("Sleep", "ms=%u", milliseconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Returns the kernel's thread id and does not go through Enter, so it leaves no trace entry and
// cannot be made to fail. The thread in a trace record is a std::thread::id, a different value
// that should not be compared with this one.
DWORD WINAPI GetCurrentThreadId(void)
{
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

}  // extern "C"
