// SPDX-License-Identifier: BSD-2-Clause
// The call stacks' own DbgHelp session, for frames in modules that our DWARF reader cannot name
// (a host's modules with their PDB, say).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tarsil::Core::Details {

struct DbgHelpQuery {
    HMODULE module;
    std::string path;
    std::uintptr_t address;  // a return address in `module`
};

// What DbgHelp says of a query; `function` is empty where it names no function that it knows to
// cover the address.
struct DbgHelpAnswer {
    std::string function;
    std::string file;  // with `line`, where DbgHelp has the line
    unsigned line = 0;
};

// Answers every query through a session that is the library's alone: it is opened on a process
// handle of its own, so that another user of DbgHelp in the process (a host's crash reporter, its
// SymInitialize and SymCleanup) neither ends nor sees it, and it is closed when the library is
// unloaded. Modules are made known to it as queries meet them. A module that DbgHelp knows only
// by its exports (as Microsoft's DbgHelp knows a module without a PDB) is named by no function:
// its nearest export before an address is a guess. DbgHelp is single-threaded: every call into it
// is made under one mutex, held for the whole batch, and DbgHelp's options, which are the
// process's, are the library's during the batch and the process's again after it. Answers
// nothing (every function empty) when the session cannot be opened.
std::vector<DbgHelpAnswer> DbgHelpDescribe(const std::vector<DbgHelpQuery>& queries);

}  // namespace Tarsil::Core::Details
