// SPDX-License-Identifier: BSD-2-Clause
#include "D3D9ApiLoader.h"

#include "Errors.h"
#include "Internal/SystemLibrary.h"

#include <glog/logging.h>

namespace Tarsil::Proc {

D3D9ApiLoader& D3D9ApiLoader::Instance()
{
    static D3D9ApiLoader loader;
    return loader;
}

// A failed load is logged, not thrown: an exception here would leave the static in Instance()
// unbuilt, and the next call would run the constructor again.
D3D9ApiLoader::D3D9ApiLoader()
{
    initialized = false;
    if (!OpenSystemLibrary(library, "dxgi.dll")) {
        LOG(WARNING) << "Failed to load dxgi.dll";
        return;
    }
    createFactoryProc = reinterpret_cast<CreateFactoryProc>(library.GetProc("CreateDXGIFactory"));
    if (!createFactoryProc) {
        LOG(ERROR) << "Failed to get CreateDXGIFactory method";
        return;
    }
    // Set last, so true guarantees that createFactoryProc is not null.
    initialized = true;
}

long D3D9ApiLoader::CreateDXGIFactory(const GUID& riid, void** factory) const
{
    if (!initialized)
        D3D9CORE_THROW_EXCEPTION("D3D9ApiLoader has not initialized");
    // A failing HRESULT is returned, not thrown, so the caller must check it.
    return createFactoryProc(riid, factory);
}

}  // namespace Tarsil::Proc
