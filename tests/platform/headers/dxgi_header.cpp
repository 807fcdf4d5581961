// SPDX-License-Identifier: BSD-2-Clause
// What a program gets from <dxgi.h> alone: the factory's codes (through windows.h) and its own
// macros and formats.
#include <dxgi.h>

namespace {

static_assert(DXGI_ERROR_NOT_FOUND == MAKE_DXGI_HRESULT(2), "DXGI_ERROR_NOT_FOUND");
static_assert(DXGI_STATUS_OCCLUDED == MAKE_DXGI_STATUS(1), "DXGI_STATUS_OCCLUDED");
static_assert(_FACDXGI == 0x87a, "_FACDXGI");
static_assert(DXGI_FORMAT_NV12 == 103 && DXGI_FORMAT_B8G8R8A8_UNORM == 87, "formats");

}  // namespace
