// SPDX-License-Identifier: BSD-2-Clause
// What a program gets from <d3d9.h> and <dxva2api.h>: DXVA2's codes (facility ITF) and surface
// types.
#include <d3d9.h>
#include <dxva2api.h>

namespace {

static_assert(DXVA2_E_NOT_INITIALIZED == (HRESULT)0x80041000, "DXVA2_E_NOT_INITIALIZED");
static_assert(DXVA2_E_NEW_VIDEO_DEVICE == (HRESULT)0x80041001, "DXVA2_E_NEW_VIDEO_DEVICE");
static_assert(DXVA2_E_VIDEO_DEVICE_LOCKED == (HRESULT)0x80041002, "DXVA2_E_VIDEO_DEVICE_LOCKED");
static_assert(DXVA2_E_NOT_AVAILABLE == (HRESULT)0x80041003, "DXVA2_E_NOT_AVAILABLE");
static_assert(DXVA2_VideoDecoderRenderTarget == 0 && DXVA2_VideoProcessorRenderTarget == 1, "surface types");

}  // namespace
