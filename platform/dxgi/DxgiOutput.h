// SPDX-License-Identifier: BSD-2-Clause
// The simulated IDXGIOutput: the one monitor of a machine adapter (each adapter drives one
// desktop). Its desktop rectangle places the adapters' desktops side by side, as WindowFromPoint
// does, and its monitor handle is the one Direct3D 9's GetAdapterMonitor gives. Holds a
// reference to the adapter that made it.
#pragma once

#include "DxgiObject.h"

namespace sim::dxgi {

class DxgiOutput final : public DxgiObject<IDXGIOutput, Object::DxgiOutput, IID_IDXGIOutput> {
public:
    // Takes a reference to parent; the new output starts with one reference. `ordinal` is an
    // adapter of `machine`.
    DxgiOutput(IDXGIAdapter* parent, UINT ordinal, const Machine& machine);

    HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** parent) override;

    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE
    GetDisplayModeList(DXGI_FORMAT format, UINT flags, UINT* count, DXGI_MODE_DESC* modes) override;
    HRESULT STDMETHODCALLTYPE
    FindClosestMatchingMode(const DXGI_MODE_DESC* mode, DXGI_MODE_DESC* closest, IUnknown* device) override;
    HRESULT STDMETHODCALLTYPE WaitForVBlank() override;
    HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown* device, BOOL exclusive) override;
    void STDMETHODCALLTYPE ReleaseOwnership() override;
    HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES* caps) override;
    HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL* gamma) override;
    HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL* gamma) override;
    HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface* surface) override;
    HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface* surface) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* stats) override;

private:
    ~DxgiOutput() override;

    IDXGIAdapter* const parent;
    const UINT ordinal;
    DXGI_OUTPUT_DESC desc;
    DXGI_MODE_DESC mode;  // the desktop's mode
};

}  // namespace sim::dxgi
