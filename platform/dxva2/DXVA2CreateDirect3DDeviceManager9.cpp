// SPDX-License-Identifier: BSD-2-Clause
// The exported entry point of dxva2.dll.
#include "DeviceManager9.h"

#include <D3D9Sim/Machine.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace {

// A token that differs between managers and is never 0, so that a caller cannot guess it.
UINT NextResetToken()
{
    // Seeded from the clock on first use, so that separate runs do not start from the same value.
    static std::atomic<uint64_t> counter{
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    for (;;) {
        // The atomic step gives concurrent callers different inputs to the mixing below. Relaxed
        // order is enough, as no other data depends on it.
        uint64_t x = counter.fetch_add(0x9E3779B97F4A7C15ull, std::memory_order_relaxed);
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        // Only the low 32 bits are returned; when they are all zero the loop draws again.
        if (const UINT token = static_cast<UINT>(x); token != 0)
            return token;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI
DXVA2CreateDirect3DDeviceManager9(UINT* resetToken, IDirect3DDeviceManager9** deviceManager)
{
    const auto injected = sim::detail::Enter(
        "DXVA2CreateDirect3DDeviceManager9", "token=%p manager=%p", (void*)resetToken, (void*)deviceManager);
    if (injected.fail) {
        if (deviceManager)
            *deviceManager = nullptr;
        return injected.hr;
    }
    if (!resetToken || !deviceManager)
        return E_POINTER;
    // The new manager has no device yet: the caller passes this token to ResetDevice before
    // opening handles.
    const UINT token = NextResetToken();
    *deviceManager = new sim::dxva2::DeviceManager9(token);
    *resetToken = token;
    return S_OK;
}
