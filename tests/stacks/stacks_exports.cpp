// SPDX-License-Identifier: BSD-2-Clause
// A DLL that the build strips of every symbol and of its debug information, so that its one export
// is all that any reader knows of it; the function after the export is internal. A stack that
// passes through Forward must not name it after the export that precedes it.
#include <windows.h>

namespace {
int Forward(int (*callback)(void*), void* data);
}  // namespace

extern "C" __declspec(dllexport) int StacksForward(int (*callback)(void*), void* data)
{
    return Forward(callback, data) + 1;
}

namespace {

// Laid out after the export (the build keeps the source's order) and called, not inlined or
// jumped to, so that its frame lies past the export's code.
__attribute__((noinline)) int Forward(int (*callback)(void*), void* data)
{
    return callback(data) + 1;
}

}  // namespace
