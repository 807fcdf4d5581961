// SPDX-License-Identifier: BSD-2-Clause
// DirectX Graphics Infrastructure: the factory that enumerates display adapters, the adapter and
// the records they use, with the SDK's names, values, method order and interface identifiers.
#pragma once

#include <windows.h>
#include <dxgitype.h>

#ifndef _FACDXGI
#define _FACDXGI 0x87a
#endif
// The shift and OR run on unsigned values because setting bit 31 of a signed int would overflow;
// the final cast makes the result negative, which is how FAILED recognises it. Code 2 gives
// 0x887A0002. The code is not masked, so a value above 0xFFFF would alter the facility bits.
#define MAKE_DXGI_HRESULT(code) ((HRESULT)((1u << 31) | ((unsigned)_FACDXGI << 16) | (unsigned)(code)))
// Leaves bit 31 clear, so the result is positive and passes SUCCEEDED: code 1 gives 0x087A0001. A
// caller that compares with S_OK instead takes such a status for a failure.
#define MAKE_DXGI_STATUS(code) ((HRESULT)(((unsigned)_FACDXGI << 16) | (unsigned)(code)))

// A set of bits joined with OR: shader input with render target output is 0x10 | 0x20 = 0x30.
typedef UINT DXGI_USAGE;
#define DXGI_USAGE_SHADER_INPUT 0x10
#define DXGI_USAGE_RENDER_TARGET_OUTPUT 0x20
#define DXGI_USAGE_BACK_BUFFER 0x40
#define DXGI_USAGE_SHARED 0x80
#define DXGI_USAGE_READ_ONLY 0x100
#define DXGI_USAGE_DISCARD_ON_PRESENT 0x200
#define DXGI_USAGE_UNORDERED_ACCESS 0x400

// Flags of IDXGIFactory::MakeWindowAssociation.
#define DXGI_MWA_NO_WINDOW_CHANGES 0x1
#define DXGI_MWA_NO_ALT_ENTER 0x2
#define DXGI_MWA_NO_PRINT_SCREEN 0x4
// The OR of the three flags above, 1 | 2 | 4 = 7, so `Flags & ~DXGI_MWA_VALID` is nonzero for a
// word with an unknown bit. A new flag has to be added here too.
#define DXGI_MWA_VALID 0x7

// The values are written out because 2 is not used; implicit numbering would turn FLIP_SEQUENTIAL
// into 2.
typedef enum DXGI_SWAP_EFFECT {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4
} DXGI_SWAP_EFFECT;

typedef struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    DXGI_USAGE BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
} DXGI_SWAP_CHAIN_DESC;

typedef struct DXGI_ADAPTER_DESC {
    // WCHAR is 16 bits wide, so this takes 256 bytes; a 32-bit wchar_t would double it and move
    // the fields after it.
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    // Pointer-sized, so adapters with 4 GiB or more are reported without wrapping in a 64-bit
    // build.
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
    LUID AdapterLuid;
} DXGI_ADAPTER_DESC;

typedef struct DXGI_OUTPUT_DESC {
    WCHAR DeviceName[32];
    // The width is right - left and the height bottom - top. The left and top edges can be
    // negative for a monitor placed left of or above the primary one.
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
} DXGI_OUTPUT_DESC;

typedef struct DXGI_FRAME_STATISTICS {
    UINT PresentCount;
    UINT PresentRefreshCount;
    UINT SyncRefreshCount;
    // The three counters before it take 12 bytes and this union is aligned to 8, so it starts at
    // offset 16 after 4 bytes of padding.
    LARGE_INTEGER SyncQPCTime;
    LARGE_INTEGER SyncGPUTime;
} DXGI_FRAME_STATISTICS;

// Each identifier here is repeated in the __CRT_UUID_DECL after its interface, where there is one:
// this form defines the IID_ constant, the other feeds __uuidof. Change both together, or
// QueryInterface calls would ask for different interfaces depending on the form used.
DEFINE_GUID(IID_IDXGIObject, 0xaec22fb8, 0x76f3, 0x4639, 0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e);
DEFINE_GUID(IID_IDXGIDeviceSubObject, 0x3d3e0379, 0xf9de, 0x4d58, 0xbb, 0x6c, 0x18, 0xd6, 0x29, 0x92, 0xf1, 0xa6);
DEFINE_GUID(IID_IDXGIOutput, 0xae02eedb, 0xc735, 0x4690, 0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa);
DEFINE_GUID(IID_IDXGIAdapter, 0x2411e7e1, 0x12ac, 0x4ccf, 0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0);
DEFINE_GUID(IID_IDXGISwapChain, 0x310d36a0, 0xd2e7, 0x4c0a, 0xaa, 0x04, 0x6a, 0x9d, 0x23, 0xb8, 0x88, 0x6a);
DEFINE_GUID(IID_IDXGIFactory, 0x7b7166ec, 0x21c7, 0x44ae, 0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69);

// Objects that this header names only.
struct IDXGIOutput;
// This header leaves these two types incomplete: pointers to them can be passed along, but the
// compiler can neither call a method through one nor convert it to IUnknown*.
struct IDXGISwapChain;
struct IDXGISurface;

// Declaration order fixes the vtable slots. IUnknown takes 0 to 2 and these methods 3 to 6, so the
// first method of an interface derived from this one is slot 7. Inserting or reordering a method
// here shifts the slots of the output, adapter and factory alike.
struct IDXGIObject : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID Name, UINT DataSize, const void* pData) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID Name, const IUnknown* pUnknown) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID Name, UINT* pDataSize, void* pData) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParent(REFIID riid, void** ppParent) = 0;
};
// Specialises the template behind __uuidof for this type. The general template is declared without
// a body, so __uuidof on an interface that lacks such a line compiles but fails to link.
__CRT_UUID_DECL(IDXGIObject, 0xaec22fb8, 0x76f3, 0x4639, 0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e)

// One monitor of an adapter.
struct IDXGIOutput : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_OUTPUT_DESC* pDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetDisplayModeList(DXGI_FORMAT EnumFormat, UINT Flags, UINT* pNumModes, DXGI_MODE_DESC* pDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindClosestMatchingMode(
        const DXGI_MODE_DESC* pModeToMatch, DXGI_MODE_DESC* pClosestMatch, IUnknown* pConcernedDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVBlank() = 0;
    virtual HRESULT STDMETHODCALLTYPE TakeOwnership(IUnknown* pDevice, BOOL Exclusive) = 0;
    virtual void STDMETHODCALLTYPE ReleaseOwnership() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGammaControlCapabilities(DXGI_GAMMA_CONTROL_CAPABILITIES* pGammaCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGammaControl(const DXGI_GAMMA_CONTROL* pArray) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGammaControl(DXGI_GAMMA_CONTROL* pArray) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDisplaySurface(IDXGISurface* pScanoutSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplaySurfaceData(IDXGISurface* pDestination) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* pStats) = 0;
};
__CRT_UUID_DECL(IDXGIOutput, 0xae02eedb, 0xc735, 0x4690, 0x8d, 0x52, 0x5a, 0x8d, 0xc2, 0x02, 0x13, 0xaa)

// One display adapter as DXGI enumerates it.
struct IDXGIAdapter : public IDXGIObject {
    virtual HRESULT STDMETHODCALLTYPE EnumOutputs(UINT Output, IDXGIOutput** ppOutput) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(DXGI_ADAPTER_DESC* pDesc) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckInterfaceSupport(REFGUID InterfaceName, LARGE_INTEGER* pUMDVersion) = 0;
};
__CRT_UUID_DECL(IDXGIAdapter, 0x2411e7e1, 0x12ac, 0x4ccf, 0xbd, 0x14, 0x97, 0x98, 0xe8, 0x53, 0x4d, 0xc0)

// Enumerates the adapters: EnumAdapters(0..n-1) gives them, EnumAdapters(n) DXGI_ERROR_NOT_FOUND.
struct IDXGIFactory : public IDXGIObject {
    // No method gives the number of adapters, so a caller raises the index from 0 until the call
    // fails. By COM's rules each adapter received carries a reference that the caller releases.
    virtual HRESULT STDMETHODCALLTYPE EnumAdapters(UINT Adapter, IDXGIAdapter** ppAdapter) = 0;
    virtual HRESULT STDMETHODCALLTYPE MakeWindowAssociation(HWND WindowHandle, UINT Flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWindowAssociation(HWND* pWindowHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateSwapChain(IUnknown* pDevice, DXGI_SWAP_CHAIN_DESC* pDesc, IDXGISwapChain** ppSwapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSoftwareAdapter(HMODULE Module, IDXGIAdapter** ppAdapter) = 0;
};
__CRT_UUID_DECL(IDXGIFactory, 0x7b7166ec, 0x21c7, 0x44ae, 0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69)

extern "C" {
// Creates a factory and returns the interface riid of it (IID_IDXGIFactory, IID_IDXGIObject or
// IID_IUnknown).
HRESULT WINAPI CreateDXGIFactory(REFIID riid, void** ppFactory);
}
