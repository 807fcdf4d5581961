// SPDX-License-Identifier: BSD-2-Clause
// Control API of the simulated Windows machine: what the machine looks like, fault injection,
// the call trace and live-object counts. Tests, benchmarks and the demo's --machine option use it;
// the library never does (it sees only the SDK headers).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#if defined(D3D9SIM_BUILD)
#define D3D9SIM_API __attribute__((visibility("default")))
#else
#define D3D9SIM_API
#endif

namespace sim {

// One display adapter of the simulated machine.
struct Adapter {
    uint32_t vendorId = 0x10DE;
    uint32_t deviceId = 0x1C82;
    uint32_t subSysId = 0;
    uint32_t revision = 0xA1;
    std::string description = "NVIDIA GeForce GTX 1050 Ti (simulated)";
    std::string driver = "nvldumdx.dll";
    // The four 16-bit words of the driver version, most significant first, packed as
    // D3DADAPTER_IDENTIFIER9::DriverVersion packs them.
    uint64_t driverVersion = (uint64_t{31} << 48) | (uint64_t{0} << 32) | (uint64_t{15} << 16) | 2849;
    // Source formats (D3DFORMAT values) that StretchRect converts to D3DFMT_X8R8G8B8 on this
    // adapter, as CheckDeviceFormatConversion reports them. Default: NV12, A8R8G8B8, X8R8G8B8.
    std::vector<uint32_t> convertsToX8R8G8B8 = {0x3231564E, 21, 22};
    // Surface pitch: the row's bytes rounded up to this many bytes.
    uint32_t pitchAlignment = 256;
    uint32_t desktopWidth = 1920;
    uint32_t desktopHeight = 1080;
    // StretchRect converts colour into an offscreen plain surface. Drivers that keep to WDDM's
    // rule that a converting copy's destination be a render target refuse it
    // (D3DERR_INVALIDCALL) while CheckDeviceFormatConversion still says yes.
    bool convertsIntoOffscreenPlain = true;
};

// Where a machine description came from, as `d3d9probe capture` writes it. Nothing of it changes
// what the machine does.
struct MachineSource {
    std::string tool;                // "d3d9probe 1.2.0"
    std::string date;                // "2027-01-03T22:50:18Z"
    std::string os;                  // the operating system as it reports itself: "Windows 10.0.19045 (Wine 8.0)"
    std::vector<std::string> notes;  // what the platform answered that the model cannot hold
};

// The whole simulated machine.
struct Machine {
    std::vector<Adapter> adapters{Adapter{}};
    bool hasD3D9 = true;               // d3d9.dll can be loaded with LoadLibrary
    bool hasDirect3DCreate9Ex = true;  // d3d9.dll exports Direct3DCreate9Ex
    bool extendedRuntimeWorks = true;  // Direct3DCreate9Ex succeeds (a WDDM driver)
    bool hasDxgi = true;               // dxgi.dll can be loaded
    bool hasCreateDXGIFactory = true;  // dxgi.dll exports CreateDXGIFactory
    int dxgiAdapterCount = -1;         // adapters that DXGI enumerates; -1: as many as `adapters`
    bool hasDesktopWindow = true;      // WindowFromPoint finds the desktop window
    // LoadLibraryEx takes the LOAD_LIBRARY_SEARCH_* flags; Windows 7 without its loader update
    // (KB2533623) answers ERROR_INVALID_PARAMETER to them.
    bool loaderTakesSearchFlags = true;
    std::string glVendor = "NVIDIA Corporation";  // GL_VENDOR of the OpenGL context
    bool hasNvDxInterop = true;                   // WGL_NV_DX_interop is offered
    // What IDirectXVideoDecoderService::CreateSurface answers: S_OK makes the surfaces; a failure
    // code (Wine's E_NOTIMPL) is returned for every call, and nothing is made.
    HRESULT decoderSurfaceResult = S_OK;
    // wglDXRegisterObjectNV refuses (ERROR_OPEN_FAILED) a surface whose share handle was not set
    // with wglDXSetResourceShareHandleNV, a surface made without one included (reported for Intel
    // drivers); otherwise only a surface made with a share handle needs it announced.
    bool interopNeedsShareHandle = false;
    MachineSource source;  // empty for a machine written by hand
};

// The built-in default machine: one NVIDIA adapter converting NV12 and BGRA, the extended
// runtime, DXGI present.
D3D9SIM_API Machine BuiltinMachine();
// The process's default machine: the JSON file named by the environment variable
// D3D9SIM_MACHINE when it is set (read once), otherwise BuiltinMachine().
D3D9SIM_API Machine DefaultMachine();
// Reads a machine description from a JSON file, which may come from anywhere. Throws
// std::runtime_error "<file>: <field or line and column>: <what, and the limit>" for a file that
// cannot be read or does not describe a machine the stand-in can make: only a regular file is
// opened (without waiting on it), of at most 1 MiB of UTF-8 text without NUL bytes, nested no
// deeper than 4 levels, lists of at most 64 elements, no field twice. What the file holds is
// escaped and cut short in the message. platform/README.md lists each field's range.
D3D9SIM_API Machine LoadMachineFile(const std::string& path);
// The same for a document already in memory; `name` stands for the file in messages.
D3D9SIM_API Machine LoadMachineText(const std::string& text, const std::string& name);
// Replaces the machine. Objects created before keep working; calls made afterwards see the new one.
D3D9SIM_API void SetMachine(const Machine& machine);
D3D9SIM_API Machine GetMachine();
// Returns to DefaultMachine(), clears every fault and the trace. Live counts are not reset:
// they count objects that really exist.
D3D9SIM_API void Reset();

// Device loss, as a driver reset (a timeout and recovery after a GPU hang, a driver update)
// leaves it: every device that exists on `adapter` at the call is lost with `reason`, and devices
// made afterwards work. `reason` is D3DERR_DEVICEREMOVED or D3DERR_DEVICEHUNG (devices of the
// extended runtime answer it from every call that reaches the driver) or D3DERR_DEVICELOST (the
// plain runtime's lost state). Each runtime answers in its own terms whatever the reason: a
// device of the extended runtime lost with D3DERR_DEVICELOST answers D3DERR_DEVICEREMOVED, a
// device of the plain runtime is lost. platform/README.md describes what each call answers.
// Any other reason is ignored. Losses are not undone by Reset().
//
// For programs that do not call this API (a tool run as it is), the environment variable
// D3D9SIM_LOSE_DEVICES_AFTER="N" or "N:ADAPTER" (read once) loses the devices of ADAPTER (0 when
// not given) with D3DERR_DEVICEREMOVED once N platform calls have been made in the process.
D3D9SIM_API void LoseDevices(unsigned adapter, HRESULT reason);

// Fault injection. `operation` names a platform operation as the trace names it, for example
// "IDirect3DDevice9::BeginScene", "DXVA2CreateDirect3DDeviceManager9", "WindowFromPoint".
struct Fault {
    std::string operation;
    unsigned nth = 1;     // fail the nth call made after injection (1 = the next); 0 = every call
    HRESULT hr = E_FAIL;  // what an HRESULT operation returns instead
    DWORD lastError = 0;  // for operations that fail with null / FALSE: the last error they set
    // A success code in `hr` is answered after the call has done its work, its results set (as a
    // runtime answering S_FALSE with an object); otherwise the call does nothing. CreateDXGIFactory
    // honours it.
    bool withResult = false;
};
D3D9SIM_API void InjectFault(const Fault& fault);
D3D9SIM_API void ClearFaults();

// The call trace: every platform call, in order.
struct Call {
    uint64_t sequence;
    std::string operation;  // "IDirect3DDevice9::StretchRect"
    std::string arguments;  // key arguments, e.g. "src=0x... rect=(0,0,1920,1080) filter=0"
    std::thread::id thread;
};
D3D9SIM_API std::vector<Call> Trace();
D3D9SIM_API void ClearTrace();
D3D9SIM_API void SetTraceEnabled(bool enabled);  // on by default

// Live platform objects, by kind.
enum class Object {
    Direct3D9,
    Device,
    Surface,
    DeviceManager,
    DecoderService,
    ProcessorService,
    DxgiFactory,
    DxgiAdapter,
    DxgiOutput,
    Module,         // a library handle from LoadLibrary not yet freed
    InteropDevice,  // wglDXOpenDeviceNV
    InteropObject,  // wglDXRegisterObjectNV
    LocalMemory,    // memory from LocalAlloc or FormatMessageA's allocated buffer not yet LocalFree'd
    Count
};
D3D9SIM_API long Live(Object kind);
D3D9SIM_API long LiveTotal();
D3D9SIM_API std::string LiveReport();  // "Device=1 Surface=2", or "none"

// For the stand-in's own implementation only.
namespace detail {
struct Injected {
    bool fail;
    HRESULT hr;
    DWORD lastError;
    bool withResult;
};
// Records the call in the trace (arguments formatted printf-style into a fixed buffer; nothing is
// allocated) and returns the injected failure for this call, if any.
D3D9SIM_API Injected Enter(const char* operation, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same for a call recorded without arguments.
D3D9SIM_API Injected Enter(const char* operation);
// Whether calls are recorded: arguments that take work to format are formatted only then.
D3D9SIM_API bool TraceEnabled();
D3D9SIM_API void Created(Object kind);
D3D9SIM_API void Destroyed(Object kind);
// Counts one platform call for D3D9SIM_LOSE_DEVICES_AFTER; called by Enter.
D3D9SIM_API void CountCall();
// How many losses `adapter` has had so far; a device records it when it is made.
D3D9SIM_API uint64_t LossCount(unsigned adapter);
// The reason of the first loss of `adapter` after it had had `since` losses; S_OK when there was
// none. Cheap while there is none (one atomic read).
D3D9SIM_API HRESULT LossSince(unsigned adapter, uint64_t since);
// The current machine, cheap to take on any call.
D3D9SIM_API std::shared_ptr<const Machine> CurrentMachine();
}  // namespace detail

}  // namespace sim
