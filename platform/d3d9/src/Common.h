// SPDX-License-Identifier: BSD-2-Clause
// Helpers shared by the objects of the simulated Direct3D 9 runtime.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <D3D9Sim/ComObject.h>
#include <D3D9Sim/Machine.h>

#include <cstdio>

namespace sim::d3d9 {

// Methods that the software GPU does not implement: the call is traced (and can be made to fail
// like any other), then answers `result`.
template <typename R>
R Unsupported(const char* operation, R result)
{
    const sim::detail::Injected injected = sim::detail::Enter(operation, "unsupported");
    if constexpr (sizeof(R) == sizeof(HRESULT)) {
        if (injected.fail) {
            return static_cast<R>(injected.hr);
        }
    }
    return result;
}
inline void UnsupportedVoid(const char* operation)
{
    sim::detail::Enter(operation, "unsupported");
}

#define D3D9SIM_UNSUPPORTED(iface, R, name, params, result)           \
    R STDMETHODCALLTYPE name params override                          \
    {                                                                 \
        return ::sim::d3d9::Unsupported<R>(iface "::" #name, result); \
    }
#define D3D9SIM_UNSUPPORTED_VOID(iface, name, params)   \
    void STDMETHODCALLTYPE name params override         \
    {                                                   \
        ::sim::d3d9::UnsupportedVoid(iface "::" #name); \
    }

// "(left,top,right,bottom)" or "null", into a caller's buffer (the trace must not allocate); left
// empty when `traced` is false, as the text then goes nowhere.
struct RectText {
    char text[64];
    explicit RectText(const RECT* rect, bool traced = true)
    {
        if (!traced) {
            text[0] = '\0';
        } else if (rect == nullptr) {
            std::snprintf(text, sizeof text, "null");
        } else {
            std::snprintf(text, sizeof text, "(%d,%d,%d,%d)", rect->left, rect->top, rect->right, rect->bottom);
        }
    }
};

// The adapter of the current machine with that ordinal, or null (the machine may have changed
// since the object was made).
inline const sim::Adapter* FindAdapter(const sim::Machine& machine, UINT adapter)
{
    return adapter < machine.adapters.size() ? &machine.adapters[adapter] : nullptr;
}

}  // namespace sim::d3d9
