// SPDX-License-Identifier: BSD-2-Clause
// The runtime object that Direct3DCreate9 and Direct3DCreate9Ex return: adapters, format checks
// and device creation. The plain runtime's object answers only for IDirect3D9; the extended one
// also for IDirect3D9Ex.
#pragma once

#include "Common.h"

namespace sim::d3d9 {

// Declares a COM object that lists adapters and display modes, tests devices and formats, and
// creates devices. One class serves both the plain and the extended runtime: the flag given to the
// constructor is kept for the object's whole life, and IsExtended exposes it. The queries take an
// adapter index, and most report through an HRESULT with the result in an out parameter. Entries
// wrapped in D3D9SIM_UNSUPPORTED name a fixed error code instead of having an override declared
// here.
class Runtime final : public ComObject<IDirect3D9Ex, Object::Direct3D9, IID_IDirect3D9, IID_IDirect3D9Ex> {
public:
    explicit Runtime(bool extended);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    bool IsExtended() const { return extended; }

    // IUnknown: QueryInterface is traced; AddRef and Release come from ComObject.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    // IDirect3D9
    D3D9SIM_UNSUPPORTED("IDirect3D9", HRESULT, RegisterSoftwareDevice, (void*), D3DERR_INVALIDCALL)
    UINT STDMETHODCALLTYPE GetAdapterCount() override;
    HRESULT STDMETHODCALLTYPE
    GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    // Returns a bare count, so there is no HRESULT to tell a bad adapter or format from an empty
    // list. The `mode` index of EnumAdapterModes runs from 0 to one below this count.
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT STDMETHODCALLTYPE
    EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* displayMode) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceType(
        UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat, BOOL windowed) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(
        UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE resourceType,
        D3DFORMAT checkFormat) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(
        UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed, D3DMULTISAMPLE_TYPE multiSample,
        DWORD* qualityLevels) override;
    D3D9SIM_UNSUPPORTED(
        "IDirect3D9", HRESULT, CheckDepthStencilMatch, (UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT),
        D3DERR_NOTAVAILABLE)
    HRESULT STDMETHODCALLTYPE
    CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source, D3DFORMAT target) override;
    // FillCaps is static, so the same capabilities can also be filled in without a Runtime object.
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(
        UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
        IDirect3DDevice9** device) override;

    // IDirect3D9Ex
    UINT STDMETHODCALLTYPE GetAdapterModeCountEx(UINT adapter, const D3DDISPLAYMODEFILTER* filter) override;
    HRESULT STDMETHODCALLTYPE EnumAdapterModesEx(
        UINT adapter, const D3DDISPLAYMODEFILTER* filter, UINT mode, D3DDISPLAYMODEEX* displayMode) override;
    HRESULT STDMETHODCALLTYPE
    GetAdapterDisplayModeEx(UINT adapter, D3DDISPLAYMODEEX* displayMode, D3DDISPLAYROTATION* rotation) override;
    // Even an extended runtime lists this entry as unsupported with E_NOTIMPL, whereas
    // CreateDevice above is a regular override.
    D3D9SIM_UNSUPPORTED(
        "IDirect3D9Ex", HRESULT, CreateDeviceEx,
        (UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*, IDirect3DDevice9Ex**), E_NOTIMPL)
    HRESULT STDMETHODCALLTYPE GetAdapterLUID(UINT adapter, LUID* luid) override;

    // Fills the capabilities of the software GPU for `adapter`.
    static void FillCaps(UINT adapter, D3DCAPS9* caps);

private:
    // Private, so outside code cannot delete the object or place it on the stack; its lifetime
    // follows the reference count kept by ComObject.
    ~Runtime() override = default;

    const bool extended;
};

}  // namespace sim::d3d9
