// SPDX-License-Identifier: BSD-2-Clause
// The process's one loader of dxgi.dll, reached at run time only. Internal to the library.
#pragma once

#include <Tarsil/Core/DyLib.h>

#include <windows.h>

namespace Tarsil::Proc {

class D3D9ApiLoader {
public:
    // The loader, built on the first call (once, thread-safe) and kept until unload. A loader
    // that did not find dxgi.dll or its entry point is never retried.
    static D3D9ApiLoader& Instance();

    // Forwards to dxgi.dll's CreateDXGIFactory and returns its result; throws Tarsil::Exception
    // when the loader did not initialise.
    long CreateDXGIFactory(const GUID& riid, void** factory) const;

    D3D9ApiLoader(const D3D9ApiLoader&) = delete;
    D3D9ApiLoader& operator=(const D3D9ApiLoader&) = delete;

private:
    using CreateFactoryProc = HRESULT(WINAPI*)(REFIID, void**);

    D3D9ApiLoader();
    ~D3D9ApiLoader() = default;

    CreateFactoryProc createFactoryProc = nullptr;
    Tarsil::Core::DyLib library;
    bool initialized = false;
};

}  // namespace Tarsil::Proc
