// SPDX-License-Identifier: BSD-2-Clause
#include "DbgHelpSession.h"

#include <dbghelp.h>

#include <map>
#include <mutex>

namespace Tarsil::Core::Details {

namespace {

constexpr DWORD maxName = 1024;
constexpr DWORD options =
    SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS | SYMOPT_NO_PROMPTS;

DWORD ImageSize(HMODULE module)
{
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

class Session {
public:
    ~Session()
    {
        // At process exit a thread that ExitProcess ended may hold the mutex: the session then
        // ends with the process.
        if (!mutex_.try_lock())
            return;
        if (process_ != nullptr) {
            if (open_)
                SymCleanup(process_);
            CloseHandle(process_);
        }
        mutex_.unlock();
    }

    std::vector<DbgHelpAnswer> Describe(const std::vector<DbgHelpQuery>& queries)
    {
        std::vector<DbgHelpAnswer> answers(queries.size());
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!Open())
            return answers;
        const DWORD processOptions = SymGetOptions();
        if (processOptions != options)
            SymSetOptions(options);
        for (std::size_t i = 0; i < queries.size(); ++i)
            answers[i] = Answer(queries[i]);
        if (processOptions != options)
            SymSetOptions(processOptions);
        return answers;
    }

private:
    // Called with the mutex held; tried once.
    bool Open()
    {
        if (tried_)
            return open_;
        tried_ = true;
        const HANDLE self = GetCurrentProcess();
        if (!DuplicateHandle(self, self, self, &process_, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            process_ = nullptr;
            return false;
        }
        const DWORD processOptions = SymGetOptions();
        SymSetOptions(options);
        // Wine's DbgHelp reads the Unix libraries unless this is set while the session starts;
        // Windows' ignores it. A value the process set itself stays.
        const bool set = GetEnvironmentVariableA("DBGHELP_NOLIVE", nullptr, 0) != 0;
        if (!set)
            SetEnvironmentVariableA("DBGHELP_NOLIVE", "1");
        open_ = SymInitialize(process_, nullptr, FALSE) != FALSE;
        if (!set)
            SetEnvironmentVariableA("DBGHELP_NOLIVE", nullptr);
        SymSetOptions(processOptions);
        return open_;
    }

    // Makes `query`'s module known to the session, once: its symbols are read at the first
    // look-up in it. A module loaded where another one was is known anew.
    bool Know(const DbgHelpQuery& query)
    {
        const auto base = reinterpret_cast<DWORD64>(query.module);
        const auto found = known_.find(base);
        if (found != known_.end()) {
            if (found->second == query.path)
                return true;
            SymUnloadModule64(process_, base);
            known_.erase(found);
        }
        // 0 with no error: DbgHelp knew the module already.
        SetLastError(ERROR_SUCCESS);
        if (SymLoadModuleEx(
                process_, nullptr, query.path.c_str(), nullptr, base, ImageSize(query.module), nullptr, 0) == 0 &&
            GetLastError() != ERROR_SUCCESS)
            return false;
        known_.emplace(base, query.path);
        return true;
    }

    DbgHelpAnswer Answer(const DbgHelpQuery& query)
    {
        DbgHelpAnswer answer;
        if (!Know(query))
            return answer;
        // The return address points past the call: look up the byte before it.
        const DWORD64 address = query.address - 1;
        alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + maxName] = {};
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = maxName;
        DWORD64 displacement = 0;
        if (!SymFromAddr(process_, address, &displacement, symbol))
            return answer;
        // Asked after the look-up, which loads the deferred symbols.
        IMAGEHLP_MODULE64 module = {};
        module.SizeOfStruct = sizeof(module);
        if (!SymGetModuleInfo64(process_, address, &module) || module.SymType == SymExport ||
            module.SymType == SymNone || module.SymType == SymDeferred)
            return answer;
        // A symbol of unknown size, or one that ends before the address, does not name it.
        if (symbol->Size == 0 || displacement >= symbol->Size)
            return answer;
        answer.function.assign(symbol->Name, symbol->NameLen < maxName ? symbol->NameLen : maxName);
        IMAGEHLP_LINE64 line = {};
        line.SizeOfStruct = sizeof(line);
        DWORD column = 0;
        if (SymGetLineFromAddr64(process_, address, &column, &line) && line.FileName != nullptr) {
            answer.file = line.FileName;
            answer.line = line.LineNumber;
        }
        return answer;
    }

    std::mutex mutex_;  // DbgHelp is single-threaded: every call into it is made under this mutex
    bool tried_ = false;
    bool open_ = false;
    HANDLE process_ = nullptr;              // the session's own handle of this process
    std::map<DWORD64, std::string> known_;  // the modules the session knows, by base address
};

Session& TheSession()
{
    static Session session;
    return session;
}

}  // namespace

std::vector<DbgHelpAnswer> DbgHelpDescribe(const std::vector<DbgHelpQuery>& queries)
{
    return TheSession().Describe(queries);
}

}  // namespace Tarsil::Core::Details
