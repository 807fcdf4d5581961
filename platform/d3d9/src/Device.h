// SPDX-License-Identifier: BSD-2-Clause
// A device of the software GPU: surfaces in CPU memory, scenes, StretchRect, Reset. With
// D3DCREATE_MULTITHREADED every call on the device and on its surfaces is serialised by the
// device's mutex; without it calls run unguarded, as on the real runtime.
#pragma once

#include "Common.h"

#include <atomic>
#include <mutex>

namespace sim::d3d9 {

// Declares the simulated device that applications call through the D3D9 COM interface. Create is
// the only way to make one; after that, scenes, fills, stretches, surface creation, Reset and
// Present run on it, while the rest of the interface is stubbed by macros that give a fixed
// answer. A CallGuard is meant to span each call on the device or its surfaces, and the plain
// fields rely on that serialisation. Loss is tracked by comparing the adapter's loss count with
// the one the device remembers, and LostAnswer and Discarding turn that into what a call should
// do.
class Runtime;
class Surface;

// Fills in the interface name and D3DERR_INVALIDCALL for an HRESULT method that is not simulated.
// `params` comes with its own parentheses so that its commas stay inside one macro argument:
// SetRenderState passes (D3DRENDERSTATETYPE, DWORD) as a single piece. Methods that return BOOL,
// float or nothing cannot use that error code, so they go to the underlying macros directly.
#define D3D9SIM_DEVICE_UNSUPPORTED(R, name, params) \
    D3D9SIM_UNSUPPORTED("IDirect3DDevice9", R, name, params, D3DERR_INVALIDCALL)

// Differs from the macro above only in the interface name, so a method that IDirect3DDevice9Ex
// adds is listed under the interface that declares it.
#define D3D9SIM_DEVICE_EX_UNSUPPORTED(R, name, params) \
    D3D9SIM_UNSUPPORTED("IDirect3DDevice9Ex", R, name, params, D3DERR_INVALIDCALL)

// Every device implements IDirect3DDevice9Ex; only those of the extended runtime answer for it.
class Device final
    : public ComObject<IDirect3DDevice9Ex, Object::Device, IID_IDirect3DDevice9, IID_IDirect3DDevice9Ex> {
public:
    // Validates the arguments as the runtime does and makes the device; on success *device holds
    // one reference and `parameters` carries the values the runtime filled in.
    static HRESULT Create(
        Runtime* runtime, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
        D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device);

    // A device holds one reference on its runtime and has a mutex of its own; a copy would release
    // that reference a second time.
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // A cast cannot tell the two runtimes apart, because the class derives from IDirect3DDevice9Ex
    // in both cases. Code whose answer depends on the runtime has to ask here.
    bool IsExtended() const;
    // The adapter index is const for the device's life, so this can be read from any thread
    // without a CallGuard.
    UINT Adapter() const { return adapter; }

    // Device loss (sim::LoseDevices). What a call that reaches the driver answers: S_OK while the
    // device works, and on the plain runtime while the lost state is still emulated (until Present
    // has reported it); the loss's code otherwise: the reason on the extended runtime,
    // D3DERR_DEVICELOST on the plain one.
    HRESULT LostAnswer() const;
    // True while a lost device of the plain runtime emulates: rendering does nothing and answers
    // S_OK, creation and locks work.
    bool Discarding() const;

    // Held for the duration of one call on the device or one of its surfaces.
    class CallGuard {
    public:
        // Has to be a named local at the top of the call. An unnamed temporary would be destroyed
        // at the end of its own statement and leave the rest of the call unguarded.
        explicit CallGuard(Device& device);
        // Runs on every way out of the call, early error returns included, so no return path needs
        // its own unlock.
        ~CallGuard();
        // Two guards for one entry would leave the call twice and unlock the mutex twice.
        CallGuard(const CallGuard&) = delete;
        CallGuard& operator=(const CallGuard&) = delete;

    private:
        // A plain reference that does not keep the device alive. The device must outlive the
        // guard, so a last Release must not happen inside a guarded scope: the guard's destructor
        // would then touch a destroyed mutex.
        Device& device;
    };

    // Bookkeeping of the device's surfaces.
    void SurfaceCreated(D3DPOOL pool);
    // Pairs with SurfaceCreated and needs the same pool that was given there. The count behind it
    // is unsigned, so one decrement too many would wrap to a huge number instead of going below
    // zero.
    void SurfaceDestroyed(D3DPOOL pool);
    // A snapshot: another thread may create or release a surface right after the load. It matters
    // for Reset, since D3D9 wants the application to release its default-pool resources before a
    // plain device is reset.
    unsigned long DefaultPoolSurfaces() const { return defaultPoolSurfaces.load(); }
    // An atomic load, so a thread can watch the total while others are inside device calls.
    unsigned long CallOverlaps() const { return callOverlaps.load(); }
    // Unlike the two counters above, this reads a plain bool. The caller must be serialised with
    // BeginScene, EndScene and Reset, or make sure that no call is running.
    bool InScene() const { return inScene; }
    // Pitch alignment of the adapter as the current machine describes it.
    UINT PitchAlignment() const;

    // IUnknown: QueryInterface is traced; AddRef and Release come from ComObject.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    // IDirect3DDevice9, in the interface's order.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
    // Returns a plain UINT, so unlike its neighbours it has no error code with which to report a
    // lost device.
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override;
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, EvictManagedResources, ())
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** d3d) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override;
    // CreateAdditionalSwapChain is a stub, so the only chain an application can name is the
    // implicit one, index 0.
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    // The structure's four fields match the const members adapter, type, focusWindow and flags. A
    // Reset therefore cannot change what this reports.
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetCursorProperties, (UINT, UINT, IDirect3DSurface9*))
    D3D9SIM_UNSUPPORTED_VOID("IDirect3DDevice9", SetCursorPosition, (int, int, DWORD))
    D3D9SIM_UNSUPPORTED("IDirect3DDevice9", BOOL, ShowCursor, (BOOL), FALSE)
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, CreateAdditionalSwapChain, (D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetSwapChain, (UINT, IDirect3DSwapChain9**))
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override;
    // The pointer is not const because D3D9 writes the values it settled on back to the caller.
    // Reset ties together several fields: presentParameters, notReset, and on the plain runtime
    // the loss bookkeeping, which has to start afresh for the device to count as working again. A
    // change to one of them should be checked against the others.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override;
    // The turning point of a loss on the plain runtime. Until this call has answered
    // D3DERR_DEVICELOST the device keeps emulating, and from then on LostAnswer gives the code to
    // other calls too.
    HRESULT STDMETHODCALLTYPE
    Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const RGNDATA* dirtyRegion) override;
    // With this, SetRenderTarget, Clear and the draw calls stubbed, pixels change through
    // StretchRect, ColorFill and locks on surfaces that the application created itself.
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetBackBuffer, (UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetRasterStatus, (UINT, D3DRASTER_STATUS*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetDialogBoxMode, (BOOL))
    D3D9SIM_UNSUPPORTED_VOID("IDirect3DDevice9", SetGammaRamp, (UINT, DWORD, const D3DGAMMARAMP*))
    D3D9SIM_UNSUPPORTED_VOID("IDirect3DDevice9", GetGammaRamp, (UINT, D3DGAMMARAMP*))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, CreateTexture, (UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, CreateVolumeTexture,
        (UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, CreateCubeTexture, (UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, CreateVertexBuffer, (UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, CreateIndexBuffer, (UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*))
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(
        UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
        BOOL lockable, IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    // SurfaceKind has no depth-stencil value and the format table lists no depth format, so there
    // is nothing this could be built on.
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, CreateDepthStencilSurface,
        (UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, UpdateSurface, (IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, UpdateTexture, (IDirect3DBaseTexture9*, IDirect3DBaseTexture9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetRenderTargetData, (IDirect3DSurface9*, IDirect3DSurface9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetFrontBufferData, (UINT, IDirect3DSurface9*))
    HRESULT STDMETHODCALLTYPE StretchRect(
        IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest, const RECT* destRect,
        D3DTEXTUREFILTERTYPE filter) override;
    // By the D3D9 contract a null `rect` means the whole surface.
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    // The pool matters to the format check: formats of FormatKind::Other are for scratch-pool
    // surfaces only, so D3DFMT_R5G6B5 is possible with D3DPOOL_SCRATCH and not with
    // D3DPOOL_DEFAULT. CreateRenderTarget has no pool parameter, since D3D9 places render targets
    // in the default pool.
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(
        UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** surface,
        HANDLE* sharedHandle) override;
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetRenderTarget, (DWORD, IDirect3DSurface9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetRenderTarget, (DWORD, IDirect3DSurface9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetDepthStencilSurface, (IDirect3DSurface9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetDepthStencilSurface, (IDirect3DSurface9**))
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    // Closes the scene that BeginScene opened. The state is one bool and not a depth, so scenes
    // cannot nest.
    HRESULT STDMETHODCALLTYPE EndScene() override;
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, Clear, (DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetTransform, (D3DTRANSFORMSTATETYPE, const D3DMATRIX*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetTransform, (D3DTRANSFORMSTATETYPE, D3DMATRIX*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, MultiplyTransform, (D3DTRANSFORMSTATETYPE, const D3DMATRIX*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetViewport, (const D3DVIEWPORT9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetViewport, (D3DVIEWPORT9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetMaterial, (const D3DMATERIAL9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetMaterial, (D3DMATERIAL9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetLight, (DWORD, const D3DLIGHT9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetLight, (DWORD, D3DLIGHT9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, LightEnable, (DWORD, BOOL))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetLightEnable, (DWORD, BOOL*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetClipPlane, (DWORD, const float*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetClipPlane, (DWORD, float*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetRenderState, (D3DRENDERSTATETYPE, DWORD))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetRenderState, (D3DRENDERSTATETYPE, DWORD*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, CreateStateBlock, (D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, BeginStateBlock, ())
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, EndStateBlock, (IDirect3DStateBlock9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetClipStatus, (const D3DCLIPSTATUS9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetClipStatus, (D3DCLIPSTATUS9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetTexture, (DWORD, IDirect3DBaseTexture9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetTexture, (DWORD, IDirect3DBaseTexture9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetTextureStageState, (DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetTextureStageState, (DWORD, D3DTEXTURESTAGESTATETYPE, DWORD))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetSamplerState, (DWORD, D3DSAMPLERSTATETYPE, DWORD*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetSamplerState, (DWORD, D3DSAMPLERSTATETYPE, DWORD))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, ValidateDevice, (DWORD*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetPaletteEntries, (UINT, const PALETTEENTRY*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetPaletteEntries, (UINT, PALETTEENTRY*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetCurrentTexturePalette, (UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetCurrentTexturePalette, (UINT*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetScissorRect, (const RECT*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetScissorRect, (RECT*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetSoftwareVertexProcessing, (BOOL))
    D3D9SIM_UNSUPPORTED("IDirect3DDevice9", BOOL, GetSoftwareVertexProcessing, (), FALSE)
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetNPatchMode, (float))
    D3D9SIM_UNSUPPORTED("IDirect3DDevice9", float, GetNPatchMode, (), 0.0f)
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, DrawPrimitive, (D3DPRIMITIVETYPE, UINT, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, DrawIndexedPrimitive, (D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, DrawPrimitiveUP, (D3DPRIMITIVETYPE, UINT, const void*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, DrawIndexedPrimitiveUP,
        (D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, ProcessVertices, (UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD))
    D3D9SIM_DEVICE_UNSUPPORTED(
        HRESULT, CreateVertexDeclaration, (const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetVertexDeclaration, (IDirect3DVertexDeclaration9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetVertexDeclaration, (IDirect3DVertexDeclaration9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetFVF, (DWORD))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetFVF, (DWORD*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, CreateVertexShader, (const DWORD*, IDirect3DVertexShader9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetVertexShader, (IDirect3DVertexShader9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetVertexShader, (IDirect3DVertexShader9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetVertexShaderConstantF, (UINT, const float*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetVertexShaderConstantF, (UINT, float*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetVertexShaderConstantI, (UINT, const int*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetVertexShaderConstantI, (UINT, int*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetVertexShaderConstantB, (UINT, const BOOL*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetVertexShaderConstantB, (UINT, BOOL*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetStreamSource, (UINT, IDirect3DVertexBuffer9*, UINT, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetStreamSource, (UINT, IDirect3DVertexBuffer9**, UINT*, UINT*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetStreamSourceFreq, (UINT, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetStreamSourceFreq, (UINT, UINT*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetIndices, (IDirect3DIndexBuffer9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetIndices, (IDirect3DIndexBuffer9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, CreatePixelShader, (const DWORD*, IDirect3DPixelShader9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetPixelShader, (IDirect3DPixelShader9*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetPixelShader, (IDirect3DPixelShader9**))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetPixelShaderConstantF, (UINT, const float*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetPixelShaderConstantF, (UINT, float*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetPixelShaderConstantI, (UINT, const int*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetPixelShaderConstantI, (UINT, int*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, SetPixelShaderConstantB, (UINT, const BOOL*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, GetPixelShaderConstantB, (UINT, BOOL*, UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, DrawRectPatch, (UINT, const float*, const D3DRECTPATCH_INFO*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, DrawTriPatch, (UINT, const float*, const D3DTRIPATCH_INFO*))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, DeletePatch, (UINT))
    D3D9SIM_DEVICE_UNSUPPORTED(HRESULT, CreateQuery, (D3DQUERYTYPE, IDirect3DQuery9**))

    // IDirect3DDevice9Ex: the device's state; the rest is not simulated.
    HRESULT STDMETHODCALLTYPE CheckDeviceState(HWND window) override;
    // PresentEx and ResetEx are among these stubs, so an extended device also presents and resets
    // through the plain Present and Reset.
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, SetConvolutionMonoKernel, (UINT, UINT, float*, float*))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(
        HRESULT, ComposeRects,
        (IDirect3DSurface9*, IDirect3DSurface9*, IDirect3DVertexBuffer9*, UINT, IDirect3DVertexBuffer9*,
         D3DCOMPOSERECTSOP, int, int))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, PresentEx, (const RECT*, const RECT*, HWND, const RGNDATA*, DWORD))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, GetGPUThreadPriority, (INT*))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, SetGPUThreadPriority, (INT))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, WaitForVBlank, (UINT))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, CheckResourceResidency, (IDirect3DResource9**, UINT32))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, SetMaximumFrameLatency, (UINT))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, GetMaximumFrameLatency, (UINT*))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(
        HRESULT, CreateRenderTargetEx,
        (UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*, DWORD))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(
        HRESULT, CreateOffscreenPlainSurfaceEx, (UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*, DWORD))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(
        HRESULT, CreateDepthStencilSurfaceEx,
        (UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*, DWORD))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, ResetEx, (D3DPRESENT_PARAMETERS*, D3DDISPLAYMODEEX*))
    D3D9SIM_DEVICE_EX_UNSUPPORTED(HRESULT, GetDisplayModeEx, (UINT, D3DDISPLAYMODEEX*, D3DDISPLAYROTATION*))

    // Creates `count` surfaces of this device, all or nothing (see D3D9Internal.h). `kind`
    // decides the description's usage and StretchRect's rules.
    enum class SurfaceKind { OffscreenPlain, RenderTarget };
    // `surfaces` must have room for `count` pointers. The shared handle of the public methods is
    // reduced to a bool here, so this function can learn that sharing was asked for but cannot
    // write a handle back.
    HRESULT CreateSurfaces(
        UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage, SurfaceKind kind, bool shared, UINT count,
        IDirect3DSurface9** surfaces);

private:
    // Private, so devices come only from Create. A constructor has no HRESULT to return, which is
    // why the arguments have to be validated before it runs.
    Device(
        Runtime* runtime, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
        const D3DPRESENT_PARAMETERS& parameters);
    // Private, so a device can be neither placed on the stack nor deleted by outside code. Its
    // life ends through the reference count.
    ~Device() override;

    // The pointer itself is const, so the runtime that the destructor releases is the one the
    // device was made with.
    Runtime* const runtime;  // one reference, released by the destructor
    const UINT adapter;
    const D3DDEVTYPE type;
    const HWND focusWindow;
    const DWORD flags;
    // Const, so a guard's constructor and destructor cannot disagree on whether the mutex is in
    // use. Members are initialised in declaration order, so keep this after `flags` if it is
    // derived from them.
    const bool multithreaded;
    // Not const like the fields above, because Reset brings new parameters.
    D3DPRESENT_PARAMETERS presentParameters;
    bool inScene = false;
    // Separate from the loss state: a failed Reset leaves a D3D9 device unusable even if the
    // adapter has lost nothing since.
    bool notReset = false;  // the last Reset failed

    // The reason of a loss since the device was made (or reset on the plain runtime), or S_OK.
    HRESULT Loss() const;
    // A remembered count instead of a flag, so one loss on the adapter reaches every device
    // without visiting them. With 3 remembered and 4 on the adapter, the device has lost; a device
    // made now remembers 4 and works.
    std::atomic<uint64_t> lossesSeen;       // the adapter's losses when made or last reset
    // Splits a loss into two stages. While false, Discarding holds and rendering answers S_OK;
    // once true, calls that reach the driver answer D3DERR_DEVICELOST.
    std::atomic<bool> lossReported{false};  // plain runtime: Present has answered D3DERR_DEVICELOST
    // A plain int next to atomics, so it may only be touched where calls are serialised.
    int lostTests = 0;                      // TestCooperativeLevel answers since the loss

    // Not recursive: a method that holds a guard must not call another guarded method of the same
    // device, or the thread would lock against itself.
    std::mutex mutex;  // taken by CallGuard when `multithreaded`
    // Atomic because without D3DCREATE_MULTITHREADED guards on several threads run with no lock
    // between them. A value above 1 means that two guards are alive at once.
    std::atomic<int> callsInside{0};
    std::atomic<unsigned long> callOverlaps{0};
    // Atomic so that DefaultPoolSurfaces can read it without entering a guard.
    std::atomic<unsigned long> defaultPoolSurfaces{0};
};

}  // namespace sim::d3d9
