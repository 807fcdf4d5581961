// SPDX-License-Identifier: BSD-2-Clause
// Direct3D 9: runtime, device, resource and surface interfaces, error codes, behaviour flags and
// the two runtime entry points, with the SDK's names, values, method order and signatures.
// Interfaces that no caller here uses through their methods (textures, buffers, shaders, queries,
// swap chains, state blocks, vertex declarations) are declared only.
#pragma once

#include <windows.h>

#include <d3d9types.h>
#include <d3d9caps.h>

// The value callers pass as SDKVersion to the two entry points at the end. Direct3DCreate9 has no
// result code, so a version the runtime refuses shows up as a null pointer.
#define D3D_SDK_VERSION 32
#define D3D9b_SDK_VERSION 31

// Adapter arguments are indexes below GetAdapterCount(); 0 is the primary display adapter.
#define D3DADAPTER_DEFAULT 0
#define D3DENUM_WHQL_LEVEL 0x00000002L
#define D3DENUM_NO_DRIVERVERSION 0x00000004L

// Limits on the back buffer count in the presentation parameters. The larger one belongs to the
// extended runtime, so code that serves both kinds of device must choose by the kind it created.
#define D3DPRESENT_BACK_BUFFERS_MAX 3L
#define D3DPRESENT_BACK_BUFFERS_MAX_EX 30L
// Makes a present return D3DERR_WASSTILLDRAWING when the hardware is busy instead of blocking. The
// caller tries again later; the device is not lost.
#define D3DPRESENT_DONOTWAIT 0x00000001L
#define D3DPRESENT_LINEAR_CONTENT 0x00000002L

#define D3DSGR_NO_CALIBRATION 0x00000000L
#define D3DSGR_CALIBRATE 0x00000001L
#define D3DCURSOR_IMMEDIATE_UPDATE 0x00000001L
// Flag of SetPrivateData: the data is an IUnknown pointer, which the resource references while it
// is stored. Without the flag the pointer is kept as plain bytes and nothing holds the object
// alive.
#define D3DSPD_IUNKNOWN 0x00000001L

// Behaviour flags of CreateDevice.
#define D3DCREATE_FPU_PRESERVE 0x00000002L
// Has the runtime serialize calls into the device. Without it, callers that use one device from
// several threads must do their own locking, which matters when a decoder and a renderer share the
// device.
#define D3DCREATE_MULTITHREADED 0x00000004L
// Goes with hardware vertex processing and gives up most state getters, so code that saves and
// restores state through Get calls cannot rely on them on such a device.
#define D3DCREATE_PUREDEVICE 0x00000010L
// CreateDevice needs exactly one of the software, hardware and mixed vertex processing flags. They
// combine with the others by OR: software processing on a multithreaded device is 0x20 | 0x04 =
// 0x24.
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L
#define D3DCREATE_DISABLE_DRIVER_MANAGEMENT 0x00000100L
// Changes how CreateDevice reads its presentation parameters: the pointer then leads to an array
// with one entry for each head of the adapter group, not to a single structure.
#define D3DCREATE_ADAPTERGROUP_DEVICE 0x00000200L
#define D3DCREATE_DISABLE_DRIVER_MANAGEMENT_EX 0x00000400L
#define D3DCREATE_NOWINDOWCHANGES 0x00000800L
#define D3DCREATE_DISABLE_PSGP_THREADING 0x00002000L
// This flag and the two after it belong to the extended runtime, so they go with CreateDeviceEx
// rather than CreateDevice.
#define D3DCREATE_ENABLE_PRESENTSTATS 0x00004000L
#define D3DCREATE_DISABLE_PRINTSCREEN 0x00008000L
#define D3DCREATE_SCREENSAVER 0x10000000L

// Result codes.
#define _FACD3D 0x876
// Severity 1 sets the top bit, so FAILED() is true. For code 2152 (0x868) the result is 0x80000000
// | 0x876 << 16 | 0x868 = 0x88760868.
#define MAKE_D3DHRESULT(code) MAKE_HRESULT(1, _FACD3D, code)
// Severity 0 leaves the top bit clear, so SUCCEEDED() is true although the value is not S_OK. Code
// 2168 (0x878) gives 0x08760878.
#define MAKE_D3DSTATUS(code) MAKE_HRESULT(0, _FACD3D, code)

// Zero, like S_OK. A test for equality with D3D_OK treats the nonzero statuses below as failures;
// SUCCEEDED() does not.
#define D3D_OK S_OK
// The codes from here to D3DERR_CONFLICTINGTEXTUREPALETTE are what ValidateDevice reports when the
// current texture stage, filter and blend states cannot be used together.
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_UNSUPPORTEDCOLOROPERATION MAKE_D3DHRESULT(2073)
#define D3DERR_UNSUPPORTEDCOLORARG MAKE_D3DHRESULT(2074)
#define D3DERR_UNSUPPORTEDALPHAOPERATION MAKE_D3DHRESULT(2075)
#define D3DERR_UNSUPPORTEDALPHAARG MAKE_D3DHRESULT(2076)
#define D3DERR_TOOMANYOPERATIONS MAKE_D3DHRESULT(2077)
#define D3DERR_CONFLICTINGTEXTUREFILTER MAKE_D3DHRESULT(2078)
#define D3DERR_UNSUPPORTEDFACTORVALUE MAKE_D3DHRESULT(2079)
#define D3DERR_CONFLICTINGRENDERSTATE MAKE_D3DHRESULT(2081)
#define D3DERR_UNSUPPORTEDTEXTUREFILTER MAKE_D3DHRESULT(2082)
#define D3DERR_CONFLICTINGTEXTUREPALETTE MAKE_D3DHRESULT(2086)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
// The buffer given to GetPrivateData was too small; the size needed is written back through
// pSizeOfData, so the caller can allocate and ask again.
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
// The device cannot be used and cannot be reset yet. Callers keep polling TestCooperativeLevel
// until it answers D3DERR_DEVICENOTRESET.
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
// The second stage of a lost device: Reset may be called now. Treating it like D3DERR_DEVICELOST
// would leave the caller waiting forever.
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
// Not in numeric sequence with its neighbours: 380 is 0x17C, which makes 0x8876017C. It is also a
// different value from E_OUTOFMEMORY, so handling of memory shortage has to test both.
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)
#define D3DERR_WASSTILLDRAWING MAKE_D3DHRESULT(540)
// A success status: the resource was created, but its mipmaps will not be generated automatically.
#define D3DOK_NOAUTOGEN MAKE_D3DSTATUS(2159)
// The adapter itself is gone, so a reset cannot help: the device has to be released and a new one
// created after adapters are enumerated again. D3DERR_DEVICEHUNG, by contrast, is answered with
// ResetEx.
#define D3DERR_DEVICEREMOVED MAKE_D3DHRESULT(2160)
#define D3DERR_DEVICEHUNG MAKE_D3DHRESULT(2164)
// This and S_RESIDENT_IN_SHARED_MEMORY are answers of CheckResourceResidency. Both pass
// SUCCEEDED(), so a caller that wants to know whether use of the resource may stall must compare
// the value itself.
#define S_NOT_RESIDENT MAKE_D3DSTATUS(2165)
#define S_RESIDENT_IN_SHARED_MEMORY MAKE_D3DSTATUS(2166)
// This and S_PRESENT_OCCLUDED come from PresentEx and CheckDeviceState. Frames may not be reaching
// the screen although the call succeeded; a render loop that ignores them keeps drawing for a
// hidden window.
#define S_PRESENT_MODE_CHANGED MAKE_D3DSTATUS(2167)
#define S_PRESENT_OCCLUDED MAKE_D3DSTATUS(2168)
#define D3DERR_UNSUPPORTEDOVERLAY MAKE_D3DHRESULT(2171)
#define D3DERR_UNSUPPORTEDOVERLAYFORMAT MAKE_D3DHRESULT(2172)
#define D3DERR_CANNOTPROTECTCONTENT MAKE_D3DHRESULT(2173)
#define D3DERR_UNSUPPORTEDCRYPTO MAKE_D3DHRESULT(2174)
#define D3DERR_PRESENT_STATISTICS_DISJOINT MAKE_D3DHRESULT(2180)

// Interface identifiers.
DEFINE_GUID(IID_IDirect3D9, 0x81bdcbca, 0x64d4, 0x426d, 0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c);
// DEFINE_GUID normally only declares the constant; one translation unit must define INITGUID
// first, or link a library that holds the values. Where a GUID is repeated in the __CRT_UUID_DECL
// list below, both copies must agree, or __uuidof and the IID constant would name different
// interfaces.
DEFINE_GUID(IID_IDirect3D9Ex, 0x02177241, 0x69fc, 0x400c, 0x8f, 0xf1, 0x93, 0xa4, 0x4d, 0xf6, 0x86, 0x1d);
DEFINE_GUID(IID_IDirect3DDevice9, 0xd0223b96, 0xbf7a, 0x43fd, 0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb);
DEFINE_GUID(IID_IDirect3DDevice9Ex, 0xb18b10ce, 0x2649, 0x405a, 0x87, 0x0f, 0x95, 0xf7, 0x77, 0xd4, 0x31, 0x3a);
DEFINE_GUID(IID_IDirect3DResource9, 0x05eec05d, 0x8f7d, 0x4362, 0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04);
DEFINE_GUID(IID_IDirect3DSurface9, 0x0cfbaf3a, 0x9ff6, 0x429a, 0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b);
// The swap chain and the two texture identifiers belong to types that are only declared here. They
// can still be passed as a riid, for example to GetContainer, but they have no __uuidof entry
// below.
DEFINE_GUID(IID_IDirect3DSwapChain9, 0x794950f2, 0xadfc, 0x458a, 0x90, 0x5e, 0x10, 0xa1, 0x0b, 0x0b, 0x50, 0x3b);
DEFINE_GUID(IID_IDirect3DBaseTexture9, 0x580ca87e, 0x1d3c, 0x4d54, 0x99, 0x1d, 0xb7, 0xd3, 0xe3, 0xc2, 0x98, 0xce);
DEFINE_GUID(IID_IDirect3DTexture9, 0x85c31227, 0x3de5, 0x4f00, 0x9b, 0x3a, 0xf1, 0x1a, 0xc3, 0x8c, 0x18, 0xb5);

// The interfaces refer to one another in their signatures (IDirect3D9 creates an IDirect3DDevice9,
// whose GetDirect3D gives an IDirect3D9 back), so the names must exist before the first
// definition.
struct IDirect3D9;
struct IDirect3D9Ex;
struct IDirect3DDevice9;
struct IDirect3DDevice9Ex;
struct IDirect3DResource9;
struct IDirect3DSurface9;
struct IDirect3DSwapChain9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
// Types left incomplete can be passed by pointer only. The compiler does not know their base, so
// such a pointer does not convert to IUnknown* and Release cannot be called through it without the
// full definition.
struct IDirect3DVolumeTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DStateBlock9;
struct IDirect3DQuery9;
struct IDirect3DVolume9;

// The LP and P names are the same pointer type. Putting const before one makes the pointer
// constant, not the interface it leads to.
typedef struct IDirect3D9 *LPDIRECT3D9, *PDIRECT3D9;
typedef struct IDirect3D9Ex *LPDIRECT3D9EX, *PDIRECT3D9EX;
typedef struct IDirect3DDevice9 *LPDIRECT3DDEVICE9, *PDIRECT3DDEVICE9;
typedef struct IDirect3DResource9 *LPDIRECT3DRESOURCE9, *PDIRECT3DRESOURCE9;
typedef struct IDirect3DSurface9 *LPDIRECT3DSURFACE9, *PDIRECT3DSURFACE9;

// Declaration order is the binary layout: IUnknown takes vtable slots 0 to 2,
// RegisterSoftwareDevice is slot 3 and CreateDevice slot 16. Moving, adding or removing a method
// makes callers built against the SDK's layout call the wrong function.
struct IDirect3D9 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* pInitializeFunction) = 0;
    virtual UINT STDMETHODCALLTYPE GetAdapterCount() = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) = 0;
    // Bounds the Mode index of EnumAdapterModes: for the same adapter and format, valid indexes
    // run from 0 to this count - 1. A count of 0 means the format has no modes to enumerate.
    virtual UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT Adapter, D3DFORMAT Format) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    EnumAdapterModes(UINT Adapter, D3DFORMAT Format, UINT Mode, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceType(
        UINT Adapter, D3DDEVTYPE DevType, D3DFORMAT AdapterFormat, D3DFORMAT BackBufferFormat, BOOL bWindowed) = 0;
    // Asks about one combination of usage, resource type and format. A yes for a format as a
    // texture says nothing about it as a render target, so each use needs its own query.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(
        UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage, D3DRESOURCETYPE RType,
        D3DFORMAT CheckFormat) = 0;
    // pQualityLevels may be null. Otherwise it receives a count, while the creation methods take
    // an index: with 4 levels, valid MultisampleQuality values are 0 to 3.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(
        UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
        D3DMULTISAMPLE_TYPE MultiSampleType, DWORD* pQualityLevels) = 0;
    virtual HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(
        UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, D3DFORMAT RenderTargetFormat,
        D3DFORMAT DepthStencilFormat) = 0;
    // The question to ask before StretchRect converts between two formats, such as from a YUV
    // video surface to an RGB target.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(
        UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SourceFormat, D3DFORMAT TargetFormat) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS9* pCaps) = 0;
    virtual HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT Adapter) = 0;
    // The presentation parameters are read and written: values left for the runtime to choose,
    // such as a zero back buffer size in windowed mode, are filled in. The device comes back with
    // one reference, which the caller releases.
    virtual HRESULT STDMETHODCALLTYPE CreateDevice(
        UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
        D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DDevice9** ppReturnedDeviceInterface) = 0;
};

// Adds slots 17 (GetAdapterModeCountEx) to 21 (GetAdapterLUID) after the base methods, so a
// pointer to it works wherever an IDirect3D9 is expected.
struct IDirect3D9Ex : public IDirect3D9 {
    // The count holds for one filter; EnumAdapterModesEx needs the same filter for its Mode index
    // to refer to the same list.
    virtual UINT STDMETHODCALLTYPE GetAdapterModeCountEx(UINT Adapter, const D3DDISPLAYMODEFILTER* pFilter) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    EnumAdapterModesEx(UINT Adapter, const D3DDISPLAYMODEFILTER* pFilter, UINT Mode, D3DDISPLAYMODEEX* pMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetAdapterDisplayModeEx(UINT Adapter, D3DDISPLAYMODEEX* pMode, D3DDISPLAYROTATION* pRotation) = 0;
    // pFullscreenDisplayMode must be null for a windowed device and describe the mode for a
    // full-screen one; a mismatch with the Windowed member of the presentation parameters is an
    // invalid call.
    virtual HRESULT STDMETHODCALLTYPE CreateDeviceEx(
        UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
        D3DPRESENT_PARAMETERS* pPresentationParameters, D3DDISPLAYMODEEX* pFullscreenDisplayMode,
        IDirect3DDevice9Ex** ppReturnedDeviceInterface) = 0;
    // The LUID identifies the adapter across graphics APIs, so it can match this adapter with a
    // DXGI one. Adapter indexes cannot serve for that, as each API numbers adapters itself.
    virtual HRESULT STDMETHODCALLTYPE GetAdapterLUID(UINT Adapter, LUID* pLUID) = 0;
};

// After IUnknown, the methods take slots 3 (TestCooperativeLevel) to 118 (CreateQuery); Reset is
// 16, Present 17 and EndScene 42. IDirect3DDevice9Ex continues from slot 119, so one method
// inserted here would shift the extended ones too.
struct IDirect3DDevice9 : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
    virtual UINT STDMETHODCALLTYPE GetAvailableTextureMem() = 0;
    virtual HRESULT STDMETHODCALLTYPE EvictManagedResources() = 0;
    // Like the other getters that return an interface, this adds a reference that the caller must
    // release. A forgotten one keeps the runtime object alive after the device is gone.
    virtual HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) = 0;
    virtual void STDMETHODCALLTYPE SetCursorPosition(int X, int Y, DWORD Flags) = 0;
    virtual BOOL STDMETHODCALLTYPE ShowCursor(BOOL bShow) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) = 0;
    virtual UINT STDMETHODCALLTYPE GetNumberOfSwapChains() = 0;
    // Resources in D3DPOOL_DEFAULT, extra swap chains and references to back buffers must be
    // released first, or the call fails and the device stays unusable. Video surfaces in that pool
    // count as well.
    virtual HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride, const RGNDATA* pDirtyRegion) = 0;
    // The returned surface carries a reference. Keeping it across frames is allowed, but it must
    // be dropped before Reset.
    virtual HRESULT STDMETHODCALLTYPE
    GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetDialogBoxMode(BOOL bEnableDialogs) = 0;
    virtual void STDMETHODCALLTYPE SetGammaRamp(UINT iSwapChain, DWORD Flags, const D3DGAMMARAMP* pRamp) = 0;
    virtual void STDMETHODCALLTYPE GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) = 0;
    // Levels 0 asks for the full mipmap chain: a 256 x 256 texture gets the sizes 256, 128, 64,
    // 32, 16, 8, 4, 2 and 1, which is 9 levels.
    virtual HRESULT STDMETHODCALLTYPE CreateTexture(
        UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
        IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVolumeTexture(
        UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
        IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCubeTexture(
        UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
        IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(
        UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool, IDirect3DVertexBuffer9** ppVertexBuffer,
        HANDLE* pSharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateIndexBuffer(
        UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer,
        HANDLE* pSharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRenderTarget(
        UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
        BOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(
        UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
        BOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) = 0;
    // Copies upward, from a system memory surface to one in the default pool, without scaling or
    // format conversion; StretchRect is the call for those.
    virtual HRESULT STDMETHODCALLTYPE UpdateSurface(
        IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestinationSurface,
        const POINT* pDestPoint) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) = 0;
    // The opposite direction to UpdateSurface: the destination must be a system memory surface of
    // the same size and format as the render target. Reading it afterwards can stall until the GPU
    // has finished drawing.
    virtual HRESULT STDMETHODCALLTYPE
    GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) = 0;
    // Works between default pool surfaces and may scale and convert on the GPU. Null rectangles
    // mean the whole surface.
    virtual HRESULT STDMETHODCALLTYPE StretchRect(
        IDirect3DSurface9* pSourceSurface, const RECT* pSourceRect, IDirect3DSurface9* pDestSurface,
        const RECT* pDestRect, D3DTEXTUREFILTERTYPE Filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* pSurface, const RECT* pRect, D3DCOLOR color) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(
        UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface,
        HANDLE* pSharedHandle) = 0;
    // Index 0 cannot be set to null, since drawing needs a first target. Setting it also resets
    // the viewport to the whole target, so a custom SetViewport has to come afterwards.
    virtual HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) = 0;
    // Null detaches the depth buffer. One that stays attached must be at least as large as the
    // render target, which matters when switching to a larger target.
    virtual HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) = 0;
    // Drawing calls belong between BeginScene and a matching EndScene; scenes do not nest, and a
    // second BeginScene before EndScene fails.
    virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
    // Count 0 with null pRects clears the whole viewport, not the whole render target, so a
    // viewport set earlier limits what is cleared.
    virtual HRESULT STDMETHODCALLTYPE
    Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9* pViewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9* pMaterial) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetLight(DWORD Index, const D3DLIGHT9* pLight) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* pLight) = 0;
    virtual HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, BOOL Enable) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, BOOL* pEnable) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD Index, const float* pPlane) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) = 0;
    // Values travel as DWORDs. A state that is a float, such as a depth bias, needs its bits
    // copied: 1.0f is passed as 0x3F800000, not as 1.
    virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) = 0;
    // Until EndStateBlock, state-setting calls are recorded into the block instead of being
    // applied, so settings made in between do not affect drawing until the block is applied.
    virtual HRESULT STDMETHODCALLTYPE BeginStateBlock() = 0;
    virtual HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** ppSB) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9* pClipStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* pClipStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) = 0;
    // The device references a bound texture until another one or null replaces it, so releasing
    // the caller's own reference does not free it while it stays bound.
    virtual HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT PaletteNumber, const PALETTEENTRY* pEntries) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT PaletteNumber) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT* PaletteNumber) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT* pRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(BOOL bSoftware) = 0;
    virtual BOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) = 0;
    virtual float STDMETHODCALLTYPE GetNPatchMode() = 0;
    // PrimitiveCount counts primitives, not vertices: 2 triangles read 6 vertices as a list but 4
    // as a strip.
    virtual HRESULT STDMETHODCALLTYPE
    DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) = 0;
    // BaseVertexIndex is signed and is added to each index before the vertex is fetched;
    // MinVertexIndex is relative to it. With base 100, index 3 reads vertex 103.
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(
        D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
        UINT primCount) = 0;
    // The vertices come from the caller's memory, which may be reused once the call returns. It
    // leaves stream source 0 unset, so SetStreamSource must be called again before the next
    // DrawPrimitive.
    virtual HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(
        D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
        UINT VertexStreamZeroStride) = 0;
    // Also leaves the index buffer unset, so a later DrawIndexedPrimitive needs SetIndices as well
    // as SetStreamSource.
    virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(
        D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertices, UINT PrimitiveCount,
        const void* pIndexData, D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData,
        UINT VertexStreamZeroStride) = 0;
    virtual HRESULT STDMETHODCALLTYPE ProcessVertices(
        UINT SrcStartIndex, UINT DestIndex, UINT VertexCount, IDirect3DVertexBuffer9* pDestBuffer,
        IDirect3DVertexDeclaration9* pVertexDecl, DWORD Flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateVertexDeclaration(const D3DVERTEXELEMENT9* pVertexElements, IDirect3DVertexDeclaration9** ppDecl) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) = 0;
    // An alternative to SetVertexDeclaration: both set the current vertex layout, so the later
    // call replaces what the earlier one chose.
    virtual HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) = 0;
    // The count is in registers of four floats: Vector4fCount 2 reads 8 floats from pConstantData.
    // Passing the number of floats would read four times too far.
    virtual HRESULT STDMETHODCALLTYPE
    SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) = 0;
    // Unlike the float and integer versions, BoolCount counts single values, one BOOL per
    // register, so a count of 2 reads 2 BOOLs.
    virtual HRESULT STDMETHODCALLTYPE
    SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData, UINT OffsetInBytes, UINT Stride) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData, UINT* pOffsetInBytes, UINT* pStride) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT StreamNumber, UINT Setting) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT StreamNumber, UINT* pSetting) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    DrawRectPatch(UINT Handle, const float* pNumSegs, const D3DRECTPATCH_INFO* pRectPatchInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    DrawTriPatch(UINT Handle, const float* pNumSegs, const D3DTRIPATCH_INFO* pTriPatchInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE DeletePatch(UINT Handle) = 0;
    // A null ppQuery makes this a support test: the result says whether the query type is
    // available and nothing is created.
    virtual HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) = 0;
};

// The extended runtime's device (Direct3DCreate9Ex): IDirect3DDevice9 and these.
struct IDirect3DDevice9Ex : public IDirect3DDevice9 {
    // The extended methods start here at slot 119 and end with GetDisplayModeEx at 133. Only a
    // device made through the extended runtime has them; QueryInterface for IID_IDirect3DDevice9Ex
    // tells whether a given device does.
    virtual HRESULT STDMETHODCALLTYPE
    SetConvolutionMonoKernel(UINT width, UINT height, float* rows, float* columns) = 0;
    virtual HRESULT STDMETHODCALLTYPE ComposeRects(
        IDirect3DSurface9* pSrc, IDirect3DSurface9* pDst, IDirect3DVertexBuffer9* pSrcRectDescs, UINT NumRects,
        IDirect3DVertexBuffer9* pDstRectDescs, D3DCOMPOSERECTSOP Operation, int Xoffset, int Yoffset) = 0;
    // Present with flags: dwFlags takes D3DPRESENT_DONOTWAIT, for example. Besides errors, callers
    // should expect the success statuses for occlusion and mode change.
    virtual HRESULT STDMETHODCALLTYPE PresentEx(
        const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride, const RGNDATA* pDirtyRegion,
        DWORD dwFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGPUThreadPriority(INT* pPriority) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGPUThreadPriority(INT Priority) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForVBlank(UINT iSwapChain) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CheckResourceResidency(IDirect3DResource9** pResourceArray, UINT32 NumResources) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetMaximumFrameLatency(UINT MaxLatency) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaximumFrameLatency(UINT* pMaxLatency) = 0;
    // Takes the place of TestCooperativeLevel on an extended device and looks at the given window,
    // so it can report occlusion before a frame is rendered.
    virtual HRESULT STDMETHODCALLTYPE CheckDeviceState(HWND hDestinationWindow) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateRenderTargetEx(
        UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
        BOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle, DWORD Usage) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurfaceEx(
        UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle,
        DWORD Usage) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilSurfaceEx(
        UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality,
        BOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle, DWORD Usage) = 0;
    // pFullscreenDisplayMode follows the rule of CreateDeviceEx, null when windowed. Unlike Reset
    // on a plain device, this does not require default pool textures and surfaces to be released
    // first.
    virtual HRESULT STDMETHODCALLTYPE
    ResetEx(D3DPRESENT_PARAMETERS* pPresentationParameters, D3DDISPLAYMODEEX* pFullscreenDisplayMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetDisplayModeEx(UINT iSwapChain, D3DDISPLAYMODEEX* pMode, D3DDISPLAYROTATION* pRotation) = 0;
};

// Slots 3 (GetDevice) to 10 (GetType) are shared by the resource interfaces, so IDirect3DSurface9
// must derive from this one for its own methods to begin at slot 11.
struct IDirect3DResource9 : public IUnknown {
    // Adds a reference to the device, to be released by the caller even when it wanted the pointer
    // only for a comparison.
    virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    SetPrivateData(REFGUID refguid, const void* pData, DWORD SizeOfData, DWORD Flags) = 0;
    // A null pData asks for the size alone, returned through pSizeOfData, which otherwise holds
    // the buffer size on entry.
    virtual HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) = 0;
    virtual HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID refguid) = 0;
    virtual DWORD STDMETHODCALLTYPE SetPriority(DWORD PriorityNew) = 0;
    virtual DWORD STDMETHODCALLTYPE GetPriority() = 0;
    virtual void STDMETHODCALLTYPE PreLoad() = 0;
    virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() = 0;
};

// Own methods run from slot 11 (GetContainer) to 16 (ReleaseDC).
struct IDirect3DSurface9 : public IDirect3DResource9 {
    // The container is whatever the surface belongs to: a texture for a mipmap level, a swap chain
    // for a back buffer, the device for a standalone surface. The riid must be one the container
    // supports, and the result holds a reference.
    virtual HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** ppContainer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* pDesc) = 0;
    // Rows are Pitch bytes apart, which can exceed width times pixel size. With a pitch of 2048
    // and 4-byte pixels, pixel (10, 3) starts at 3 * 2048 + 10 * 4 = 6184 bytes. The pointer is
    // valid until UnlockRect.
    virtual HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRect() = 0;
    // The surface behaves as locked until ReleaseDC gets the same HDC back, so LockRect or a
    // second GetDC in between fails.
    virtual HRESULT STDMETHODCALLTYPE GetDC(HDC* phdc) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReleaseDC(HDC hdc) = 0;
};

// __uuidof support for the interfaces above, as the GCC-based Windows toolchain declares it.
#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(IDirect3D9, 0x81bdcbca, 0x64d4, 0x426d, 0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c)
__CRT_UUID_DECL(IDirect3D9Ex, 0x02177241, 0x69fc, 0x400c, 0x8f, 0xf1, 0x93, 0xa4, 0x4d, 0xf6, 0x86, 0x1d)
__CRT_UUID_DECL(IDirect3DDevice9, 0xd0223b96, 0xbf7a, 0x43fd, 0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb)
__CRT_UUID_DECL(IDirect3DDevice9Ex, 0xb18b10ce, 0x2649, 0x405a, 0x87, 0x0f, 0x95, 0xf7, 0x77, 0xd4, 0x31, 0x3a)
__CRT_UUID_DECL(IDirect3DResource9, 0x05eec05d, 0x8f7d, 0x4362, 0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04)
__CRT_UUID_DECL(IDirect3DSurface9, 0x0cfbaf3a, 0x9ff6, 0x429a, 0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b)
#endif

extern "C" {
// Returns the object with one reference, or null on failure, with no code to tell why. C linkage
// keeps the exported name free of C++ decoration, so GetProcAddress can find it.
IDirect3D9* WINAPI Direct3DCreate9(UINT SDKVersion);
// Reports failure through its result, so the pointer should be used only after a success. The
// object it gives creates extended devices and also serves as an IDirect3D9.
HRESULT WINAPI Direct3DCreate9Ex(UINT SDKVersion, IDirect3D9Ex** ppD3D);
}
