// SPDX-License-Identifier: BSD-2-Clause
// What a process holds, counted from outside the code under test: its open handles and its
// threads. GetProcessHandleCount answers 0 on Wine, so handles are counted by asking for each
// handle value in turn whether it names an open handle.
#pragma once

#include <windows.h>

#include <tlhelp32.h>

#include <set>

namespace exittest {

// Handle values are multiples of 4; the scan ends after this many values in a row name nothing,
// well past the gaps that closed handles leave.
inline unsigned CountHandles()
{
    constexpr ULONG_PTR emptyRunEnd = 4096;
    unsigned count = 0;
    ULONG_PTR empty = 0;
    for (ULONG_PTR value = 4; empty < emptyRunEnd; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
            ++count;
            empty = 0;
        } else {
            ++empty;
        }
    }
    return count;
}

// The ids of this process's threads, from a Toolhelp snapshot; empty when none can be made.
inline std::set<DWORD> ThreadIds()
{
    std::set<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return ids;
    }
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == self) {
            ids.insert(entry.th32ThreadID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

// The threads of this process that are neither in `kept` nor end within `boundMs` from now.
// A thread released under the loader lock (a DLL's detach) finishes its exit only once the
// lock is free, so a count taken at once could see a thread that is on its way out.
inline unsigned ThreadsLeft(const std::set<DWORD>& kept, DWORD boundMs)
{
    const ULONGLONG deadline = GetTickCount64() + boundMs;
    unsigned left = 0;
    for (const DWORD id : ThreadIds()) {
        if (kept.count(id) != 0 || id == GetCurrentThreadId()) {
            continue;
        }
        const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
        if (thread == nullptr) {
            continue;  // gone since the snapshot
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(thread, wait) != WAIT_OBJECT_0) {
            ++left;
        }
        CloseHandle(thread);
    }
    return left;
}

}  // namespace exittest
