// SPDX-License-Identifier: BSD-2-Clause
// What the interface and conformance tests need to know about the platform they run on: whether
// it is Wine, and the names of Wine's known gaps, so that a test meeting one skips with that name.
#pragma once

#include <windows.h>

namespace testsupport::platform {

inline bool OnWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Wine's known gaps, by the names the tests print.
constexpr const char* gapDecoderSurfaces = "decoder-service CreateSurface answers E_NOTIMPL";
constexpr const char* gapFormatConversionCheck = "CheckDeviceFormatConversion always S_OK";
constexpr const char* gapShareHandles = "no share handles";
constexpr const char* gapNvDxInterop = "no WGL_NV_DX_interop";
constexpr const char* gapFullRangeNv12 = "NV12 converted as full range";
// Where Wine answers otherwise than Microsoft's documentation, which the stand-in follows.
constexpr const char* gapDiscardSubrectangle = "LockRect takes D3DLOCK_DISCARD on a subrectangle";
constexpr const char* gapIdentifierNotZeroed = "GetAdapterIdentifier does not zero the identifier of a bad ordinal";
constexpr const char* gapIdentifierFlags = "GetAdapterIdentifier takes unknown flags";
constexpr const char* gapWhqlLevel = "the extended runtime's WHQLLevel is 0 without D3DENUM_WHQL_LEVEL";
constexpr const char* gapFrontBufferReferences = "the DXVA2 front buffer holds no reference to its back buffers";

}  // namespace testsupport::platform

// Skips the test on Wine, naming the gap that it would meet there.
#define SKIP_ON_WINE_GAP(gap)                      \
    do {                                           \
        if (testsupport::platform::OnWine())       \
            GTEST_SKIP() << "Wine gap: " << (gap); \
    } while (0)
