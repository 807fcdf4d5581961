// SPDX-License-Identifier: BSD-2-Clause
// Kernel and user functions of the Win32 API that the simulated machine provides, with the
// constants they take. Implemented by the win32 stand-in library.
#pragma once

#include <windef.h>
#include <winerror.h>

#include <cstdarg>
#include <cstring>

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

#define ZeroMemory(dest, len) memset((dest), 0, (len))
#define FillMemory(dest, len, fill) memset((dest), (fill), (len))
#define CopyMemory(dest, src, len) memcpy((dest), (src), (len))
#define MoveMemory(dest, src, len) memmove((dest), (src), (len))

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_SYS_DEFAULT 0x02
#define SUBLANG_ENGLISH_US 0x01
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_IGNORE_CODE_AUTHZ_LEVEL 0x00000010
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020
#define LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE 0x00000040
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200
#define LOAD_LIBRARY_SEARCH_USER_DIRS 0x00000400
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

#ifdef __cplusplus
extern "C" {
#endif

#define WIN32_STAND_IN_API __attribute__((visibility("default")))

WIN32_STAND_IN_API DWORD WINAPI GetLastError(void);
WIN32_STAND_IN_API void WINAPI SetLastError(DWORD error);

// Only FORMAT_MESSAGE_FROM_SYSTEM is supported, into a caller buffer or an allocated one.
WIN32_STAND_IN_API DWORD WINAPI FormatMessageA(
    DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size, va_list* arguments);
WIN32_STAND_IN_API HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
WIN32_STAND_IN_API HLOCAL WINAPI LocalFree(HLOCAL memory);

WIN32_STAND_IN_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
WIN32_STAND_IN_API HMODULE WINAPI LoadLibraryExA(LPCSTR fileName, HANDLE file, DWORD flags);
WIN32_STAND_IN_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
WIN32_STAND_IN_API BOOL WINAPI FreeLibrary(HMODULE module);

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004
// Only GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, with GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT or
// GET_MODULE_HANDLE_EX_FLAG_PIN: the module that holds the address `moduleName`; pinned, it stays
// loaded after its last FreeLibrary.
WIN32_STAND_IN_API BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR moduleName, HMODULE* module);
// The full path of a module's file (the program's for a null module); on a short buffer the path
// is cut to size - 1 characters, the result is `size` and the last error
// ERROR_INSUFFICIENT_BUFFER.
WIN32_STAND_IN_API DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);
// The system directory, without a trailing separator: its length on success, the size needed
// (with the terminating null) when `size` is too small, 0 on failure.
WIN32_STAND_IN_API UINT WINAPI GetSystemDirectoryA(LPSTR buffer, UINT size);

WIN32_STAND_IN_API HWND WINAPI WindowFromPoint(POINT point);

WIN32_STAND_IN_API void WINAPI Sleep(DWORD milliseconds);
WIN32_STAND_IN_API DWORD WINAPI GetCurrentThreadId(void);

#ifdef __cplusplus
}
#endif

#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define GetModuleHandleEx GetModuleHandleExA
#define GetModuleFileName GetModuleFileNameA
#define GetSystemDirectory GetSystemDirectoryA
#define FormatMessage FormatMessageA

static inline LONG InterlockedIncrement(LONG volatile* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedDecrement(LONG volatile* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
static inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
