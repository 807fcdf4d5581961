// SPDX-License-Identifier: BSD-2-Clause
// Basic Windows types with the sizes the 64-bit Windows ABI gives them: LONG, HRESULT, INT and
// BOOL are 32-bit even where the host's long is 64-bit, so structure layouts and HRESULT
// arithmetic come out as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef WINAPI
#define WINAPI
#endif
#define WINAPIV
// Expands through WINAPI, so a calling convention defined before this header applies to both
// names.
#define APIENTRY WINAPI
#define CALLBACK
#define STDAPICALLTYPE
#define STDMETHODCALLTYPE
#define STDMETHODVCALLTYPE
#define WINGDIAPI
#define WINBASEAPI
#define WINUSERAPI
#define DECLSPEC_IMPORT
#define DECLSPEC_NOVTABLE
#define DECLSPEC_UUID(x)
#define FAR
#define NEAR
#ifndef CONST
#define CONST const
#endif
#ifndef VOID
#define VOID void
#endif
// Windows headers (GLEW's wglew.h among them) mark imported data with __declspec(dllimport);
// on ELF platforms default visibility already does that job.
#if !defined(_MSC_VER) && !defined(__MINGW32__) && !defined(__declspec)
#define __declspec(x)
#endif

#ifdef __cplusplus
#define EXTERN_C extern "C"
// Opens a brace that EXTERN_C_END closes, so the two must be used as a pair; in C both are empty.
#define EXTERN_C_START extern "C" {
#define EXTERN_C_END }
#else
#define EXTERN_C extern
#define EXTERN_C_START
#define EXTERN_C_END
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

typedef unsigned char BYTE, UCHAR, BOOLEAN;
typedef unsigned short WORD, USHORT;
typedef short SHORT;
// These names are one type, as are INT, LONG and BOOL below, so overloads that differ only in them
// collide.
typedef unsigned int DWORD, UINT, ULONG;
typedef int INT, LONG, BOOL;
typedef char CHAR;
typedef char16_t WCHAR;  // UTF-16 code unit, as on Windows (wchar_t is 32-bit here)
typedef float FLOAT;
typedef double DOUBLE;

typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64, LONG64, LONGLONG;
typedef uint64_t UINT64, ULONG64, ULONGLONG, DWORDLONG, DWORD64;
// These and the unsigned ones below are as wide as a pointer. Casting a pointer or handle to LONG
// or DWORD instead loses its upper half in a 64-bit build.
typedef intptr_t INT_PTR, LONG_PTR, SSIZE_T;
typedef uintptr_t UINT_PTR, ULONG_PTR, DWORD_PTR, SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM, LRESULT;

typedef BYTE *PBYTE, *LPBYTE;
typedef WORD *PWORD, *LPWORD;
typedef DWORD *PDWORD, *LPDWORD;
typedef INT *PINT, *LPINT;
typedef UINT *PUINT, *LPUINT;
typedef LONG *PLONG, *LPLONG;
typedef ULONG* PULONG;
typedef BOOL *PBOOL, *LPBOOL;
typedef FLOAT* PFLOAT;
typedef void *PVOID, *LPVOID;
typedef const void* LPCVOID;
typedef CHAR *PCHAR, *PSTR, *LPSTR;
typedef const CHAR *PCSTR, *LPCSTR;
typedef WCHAR *PWCHAR, *PWSTR, *LPWSTR;
typedef const WCHAR *PCWSTR, *LPCWSTR;

// Signed, so a code with bit 31 set is negative: 0x80004005 reads as -2147467259.
typedef LONG HRESULT;

typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Gives each handle its own pointer type, so passing an HDC where an HWND is expected does not
// compile. DECLARE_HANDLE(HWND) makes struct HWND__ and names a pointer to it HWND. In C++ such a
// handle converts to HANDLE implicitly, but the way back needs a cast.
#define DECLARE_HANDLE(name) \
    struct name##__ {        \
        int unused;          \
    };                       \
    typedef struct name##__* name
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HINSTANCE);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HGLRC);
DECLARE_HANDLE(HMONITOR);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HBITMAP);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HRGN);
typedef HINSTANCE HMODULE;
typedef HANDLE HLOCAL, HGLOBAL;
// The empty parameter list is a placeholder in C++: cast the pointer to the function's real
// signature before calling it.
typedef INT_PTR(WINAPI* FARPROC)();
typedef INT_PTR(WINAPI* NEARPROC)();
typedef INT_PTR(WINAPI* PROC)();

// The halves overlay QuadPart, low half first, which matches a little-endian host: 0x100000002
// reads as HighPart 1 and LowPart 2. HighPart is signed and carries the sign, so -1 gives LowPart
// 0xFFFFFFFF and HighPart -1. The unnamed struct and `u` are the same bytes.
typedef union _LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;

// Has no 64-bit member, so equality means comparing both halves, and its alignment is 4 rather
// than 8.
typedef struct _LUID {
    DWORD LowPart;
    LONG HighPart;
} LUID, *PLUID;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *PRECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *PPOINT, *LPPOINT;

typedef struct tagSIZE {
    LONG cx;
    LONG cy;
} SIZE, *PSIZE, *LPSIZE;

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct _RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

typedef struct _RGNDATA {
    RGNDATAHEADER rdh;
    // First byte of a variable-length block: the nCount rectangles follow the 32-byte header, so
    // three of them need 32 + 3 * 16 = 80 bytes. sizeof(RGNDATA) is 36 because of padding and is
    // not the header's size.
    char Buffer[1];
} RGNDATA, *PRGNDATA, *LPRGNDATA;

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a)&0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b)&0xff))) << 8))
// The high half becomes a DWORD before the shift, since shifting a promoted 0x8000 left by 16
// would overflow int. MAKELONG(1, 0x8000) has the bits 0x80000001 and is negative.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a)&0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b)&0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l)&0xffff))
// The cast to WORD keeps bits 16 to 31 only: 0x12345678 gives 0x1234, and the upper half of a
// 64-bit argument is dropped.
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w)&0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
