// SPDX-License-Identifier: BSD-2-Clause
// What a program gets from <windows.h> alone: the HRESULTs and Win32 error codes of winerror.h
// (DirectX Graphics Infrastructure's among them), and winbase.h's constants and macros.
#include <windows.h>

namespace {

// Nearly everything here is checked while compiling: a wrong constant or macro stops the build
// with the assertion's text, so no test has to run. Codes are compared with literals or with each
// other through the HRESULT macros, which holds the constants and the macros to the same layout.
// The memory macros need run time, so they sit in a function outside the unnamed namespace, where
// another file can call it; it returns 0 on success and 1 on failure.
constexpr HRESULT results[] = {S_OK,         S_FALSE,        E_UNEXPECTED, E_NOTIMPL, E_OUTOFMEMORY,
                               E_INVALIDARG, E_NOINTERFACE,  E_POINTER,    E_HANDLE,  E_ABORT,
                               E_FAIL,       E_ACCESSDENIED, E_PENDING};
static_assert(sizeof(results) / sizeof(results[0]) == 13, "every code above is an HRESULT");
static_assert(E_HANDLE == HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE), "E_HANDLE is Win32's invalid handle");
static_assert(E_INVALIDARG == HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER), "E_INVALIDARG is Win32's 87");
static_assert(E_ACCESSDENIED == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "E_ACCESSDENIED is Win32's 5");
static_assert(E_OUTOFMEMORY == HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY), "E_OUTOFMEMORY is Win32's 14");
static_assert(FAILED(E_FAIL) && SUCCEEDED(S_FALSE) && IS_ERROR(E_POINTER), "the severity bit");
// E_HANDLE is 0x80070006: the facility bits give 7 and the low 16 bits give 6.
static_assert(
    HRESULT_FACILITY(E_HANDLE) == FACILITY_WIN32 && HRESULT_CODE(E_HANDLE) == ERROR_INVALID_HANDLE,
    "facility and code");
// Severity 1 at bit 31, facility 4 at bit 16 and code 0x1000 make 0x80041000.
static_assert(MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x1000) == (HRESULT)0x80041000, "MAKE_HRESULT");

// DXGI's codes, with the numbers of facility 0x87A.
static_assert(DXGI_ERROR_NOT_FOUND == (HRESULT)0x887A0002, "DXGI_ERROR_NOT_FOUND");
static_assert(DXGI_ERROR_INVALID_CALL == (HRESULT)0x887A0001, "DXGI_ERROR_INVALID_CALL");
static_assert(DXGI_ERROR_MORE_DATA == (HRESULT)0x887A0003, "DXGI_ERROR_MORE_DATA");
static_assert(DXGI_ERROR_UNSUPPORTED == (HRESULT)0x887A0004, "DXGI_ERROR_UNSUPPORTED");
static_assert(DXGI_ERROR_DEVICE_REMOVED == (HRESULT)0x887A0005, "DXGI_ERROR_DEVICE_REMOVED");
static_assert(DXGI_ERROR_WAS_STILL_DRAWING == (HRESULT)0x887A000A, "DXGI_ERROR_WAS_STILL_DRAWING");
static_assert(DXGI_ERROR_ACCESS_LOST == (HRESULT)0x887A0026, "DXGI_ERROR_ACCESS_LOST");
// Status codes leave the severity bit clear, hence 0x087A where the errors have 0x887A.
static_assert(DXGI_STATUS_OCCLUDED == (HRESULT)0x087A0001, "DXGI_STATUS_OCCLUDED");
static_assert(DXGI_STATUS_MODE_CHANGED == (HRESULT)0x087A0007, "DXGI_STATUS_MODE_CHANGED");

static_assert(
    ERROR_MR_MID_NOT_FOUND == 317 && ERROR_MOD_NOT_FOUND == 126 && ERROR_PROC_NOT_FOUND == 127, "Win32 error codes");
static_assert(INFINITE == 0xFFFFFFFF, "INFINITE");
static_assert(MAX_PATH == 260, "MAX_PATH");
static_assert(MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT) == 0x400, "MAKELANGID");

}  // namespace

int WindowsHeaderMemoryMacros()
{
    int values[2] = {1, 2};
    ZeroMemory(values, sizeof(values));
    // FillMemory sets bytes, not ints: values[0] becomes 0x01010101, which the copy puts into
    // values[1], so the two end up equal.
    FillMemory(values, sizeof(values[0]), 1);
    CopyMemory(values + 1, values, sizeof(values[0]));
    MoveMemory(values, values + 1, sizeof(values[0]));
    return values[0] == values[1] ? 0 : 1;
}
