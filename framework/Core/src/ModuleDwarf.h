// SPDX-License-Identifier: BSD-2-Clause
// The call stacks' reader of a Windows module's own DWARF debug information and COFF symbol table
// (as mingw-w64 writes them), through libbacktrace: it answers the same whichever DbgHelp the
// process has loaded, and Microsoft's reads neither.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tarsil::Core::Details {

// One function at one place: a frame, or a call inlined into it. `function` is as the module has
// it (mangled where it is); `file` and `line` are empty and 0 where unknown.
struct Place {
    std::string function;
    std::string file;
    int line = 0;
};

// The places of the return address `address` in `module`, loaded from the file `path`: the
// innermost inlined call first, the function that holds the code last. Empty when the module's
// file says nothing of the address (no debug information or symbols, the file on disk is not the
// module loaded, or too many modules were read already). Each module's file is read once, by the
// first thread that needs it, and kept for the life of the process; lookups run at once on any
// number of threads.
std::vector<Place> ModulePlaces(HMODULE module, const std::string& path, std::uintptr_t address);

}  // namespace Tarsil::Core::Details
