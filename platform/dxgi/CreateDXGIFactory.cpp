// SPDX-License-Identifier: BSD-2-Clause
// The exported entry point of dxgi.dll.
#include "DxgiFactory.h"

#include <D3D9Sim/Machine.h>

extern "C" __attribute__((visibility("default"))) HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** factory)
{
    const auto injected = sim::detail::Enter(
        "CreateDXGIFactory", "riid={%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", riid.Data1, riid.Data2,
        riid.Data3, riid.Data4[0], riid.Data4[1], riid.Data4[2], riid.Data4[3], riid.Data4[4], riid.Data4[5],
        riid.Data4[6], riid.Data4[7]);
    // An injected result that is itself a success code, such as S_FALSE, does not stop here: the
    // caller would then expect a usable factory, so one is still made below.
    if (injected.fail && !(injected.withResult && SUCCEEDED(injected.hr))) {
        if (factory)
            *factory = nullptr;
        return injected.hr;
    }
    if (!factory)
        return DXGI_ERROR_INVALID_CALL;
    const HRESULT hr = sim::dxgi::DxgiFactory::Create(riid, factory);
    // A real failure from Create wins over an injected success code.
    return injected.fail && SUCCEEDED(hr) ? injected.hr : hr;
}
