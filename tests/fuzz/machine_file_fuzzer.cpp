// SPDX-License-Identifier: BSD-2-Clause
// Fuzzes the machine-file loader and the platform calls on the machine it loads. A refused file
// must give a std::runtime_error whose message is fit for a terminal; a loaded machine must work
// through Direct3D 9, DXVA2, DXGI and the Win32 calls without a fault the sanitizers see (every
// byte of every locked surface is written), and leave no platform object behind.
#include <D3D9Sim/Machine.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>
#include <dxgi.h>
#include <dxva2api.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr D3DFORMAT nv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));
// D3DCREATE_PUREDEVICE is valid only together with hardware vertex processing, so those two flags
// must be kept or dropped as a pair.
constexpr DWORD videoFlags =
    D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING;

// Aborts instead of throwing or returning, so that libFuzzer counts the input as a crash and saves
// it. The message goes to stderr first, because abort unwinds nothing.
[[noreturn]] void Fault(const std::string& what)
{
    std::fprintf(stderr, "machine_file_fuzzer: %s\n", what.c_str());
    std::abort();
}

// Unlike assert, this check stays active in builds that define NDEBUG.
void Expect(bool condition, const char* what)
{
    if (!condition)
        Fault(what);
}

// A refusal names the file and stays printable and short whatever the file held.
void CheckRefusal(const std::string& message)
{
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    Expect(message.rfind("fuzz.json: ", 0) == 0, "a refusal that does not name the file");
    Expect(message.size() <= 1024, "a refusal longer than 1024 bytes");
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
    // and count as a control character. Bytes from 0x80 up are accepted.
    for (const char c : message)
        Expect(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control character in a refusal");
}

// Writes every byte of the surface's memory through a lock, and reads one back.
void WriteWhole(IDirect3DSurface9* surface, bool twoPlanes)
{
    D3DSURFACE_DESC desc{};
    Expect(SUCCEEDED(surface->GetDesc(&desc)), "GetDesc failed");
    D3DLOCKED_RECT locked{};
    // A refused lock is no fault: the surface is then left unwritten.
    if (FAILED(surface->LockRect(&locked, nullptr, 0)))
        return;
    // Pitch is a signed int. It must be known to be positive before the casts below, which would
    // turn a negative one into a huge size.
    Expect(locked.Pitch > 0, "a pitch that is not positive");
    // NV12 adds half as many chroma rows, rounded up for an odd height: 183 luma rows need 92
    // chroma rows, 275 in all.
    const size_t rows = desc.Height + (twoPlanes ? (desc.Height + 1) / 2 : 0);
    // Covers the full pitch, padding included, so an allocation smaller than pitch times rows
    // shows up as an out-of-bounds write under AddressSanitizer.
    std::memset(locked.pBits, 0x5A, static_cast<size_t>(locked.Pitch) * rows);
    Expect(
        static_cast<const uint8_t*>(locked.pBits)[static_cast<size_t>(locked.Pitch) * rows - 1] == 0x5A, "lost write");
    surface->UnlockRect();
}

void ExerciseDxva2(IDirect3DDevice9* device, UINT width, UINT height)
{
    UINT token = 0;
    CComPtr<IDirect3DDeviceManager9> manager;
    // ResetDevice binds the device to the manager and has to succeed before a device handle can be
    // opened. The short circuit keeps it from being called on a null manager.
    if (FAILED(DXVA2CreateDirect3DDeviceManager9(&token, &manager)) || FAILED(manager->ResetDevice(device, token)))
        return;
    HANDLE handle = nullptr;
    if (FAILED(manager->OpenDeviceHandle(&handle)))
        return;
    CComPtr<IDirectXVideoProcessorService> service;
    if (SUCCEEDED(manager->GetVideoService(
            handle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&service)))) {
        IDirect3DSurface9* surfaces[2] = {};
        // The third argument counts back buffers, and the service makes one surface more than
        // that, so 1 fills both entries of the array.
        if (SUCCEEDED(service->CreateSurface(
                width, height, 1, nv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoProcessorRenderTarget, surfaces, nullptr))) {
            for (IDirect3DSurface9* surface : surfaces) {
                WriteWhole(surface, true);
                // The array holds raw pointers that each own a reference. Without this Release the
                // surfaces would still be alive at the final LiveTotal check.
                surface->Release();
            }
        }
    }
    // Released by hand so that the service goes before the handle it was obtained with; left to
    // the destructor, it would go after CloseDeviceHandle.
    service.Release();
    manager->CloseDeviceHandle(handle);
}

void ExerciseDirect3D(const sim::Machine& machine)
{
    CComPtr<IDirect3D9Ex> ex;
    CComPtr<IDirect3D9> d3d;
    // When there is no extended runtime the plain one is used. Attach takes over the reference
    // that Direct3DCreate9 returns, where an assignment would add a second one and leak the
    // object.
    if (SUCCEEDED(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex)))
        d3d = ex;
    else
        d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    Expect(d3d != nullptr, "no runtime object");
    const UINT count = d3d->GetAdapterCount();
    Expect(count == machine.adapters.size(), "GetAdapterCount differs from the machine");
    // Runs one index past the end on purpose: with two adapters, 0 and 1 must succeed and 2 must
    // be refused.
    for (UINT adapter = 0; adapter <= count; ++adapter) {
        D3DADAPTER_IDENTIFIER9 identifier;
        const HRESULT hr = d3d->GetAdapterIdentifier(adapter, 0, &identifier);
        Expect(SUCCEEDED(hr) == (adapter < count), "GetAdapterIdentifier of the wrong adapters");
        // strnlen returns the full array size when it finds no terminator, so the strict
        // comparison demands one inside the field.
        Expect(
            strnlen(identifier.Description, sizeof identifier.Description) < sizeof identifier.Description,
            "an unterminated description");
        Expect(
            strnlen(identifier.Driver, sizeof identifier.Driver) < sizeof identifier.Driver,
            "an unterminated driver name");
        D3DDISPLAYMODE mode{};
        // The results of these three calls are ignored: they are made for what the sanitizers may
        // see, also with the index past the end.
        d3d->GetAdapterDisplayMode(adapter, &mode);
        d3d->GetAdapterMonitor(adapter);
        d3d->CheckDeviceFormatConversion(adapter, D3DDEVTYPE_HAL, nv12, D3DFMT_X8R8G8B8);
    }
    // A machine without adapters is a valid input. Leaving here also keeps the unsigned count - 1
    // below from wrapping.
    if (count == 0)
        return;

    // A device on the last adapter, whose pitch alignment and desktop the file chose.
    const UINT adapter = count - 1;
    const sim::Adapter& described = machine.adapters[adapter];
    POINT origin{};
    HWND window = WindowFromPoint(origin);
    if (window == nullptr)
        window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.Flags = D3DPRESENTFLAG_VIDEO;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    CComPtr<IDirect3DDevice9> device;
    if (FAILED(d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, videoFlags, &parameters, &device)))
        return;
    // The remainders keep the surfaces small, at most 700 by 301, while the file still varies
    // them. A 1920 by 1080 desktop gives 521 by 182, so odd widths occur too.
    const UINT width = 1 + described.desktopWidth % 700;
    const UINT height = 2 + described.desktopHeight % 300;
    CComPtr<IDirect3DSurface9> source, target;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(width, height, nv12, D3DPOOL_DEFAULT, &source, nullptr)))
        WriteWhole(source, true);
    // The TRUE asks for a lockable render target, since WriteWhole silently skips a surface that
    // it cannot lock.
    if (SUCCEEDED(
            device->CreateRenderTarget(width, height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr)))
        WriteWhole(target, false);
    if (source && target) {
        device->StretchRect(source, nullptr, target, nullptr, D3DTEXF_LINEAR);
        device->ColorFill(source, nullptr, 0xFF204060u);
    }
    ExerciseDxva2(device, width, height);
}

void ExerciseDxgi()
{
    CComPtr<IDXGIFactory> factory;
    if (FAILED(CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory))))
        return;
    for (UINT i = 0;; ++i) {
        // Ends a listing that never reports its end: 64 adapters pass, a 65th faults when the loop
        // comes round again.
        Expect(i <= 64, "DXGI lists more than 64 adapters");
        CComPtr<IDXGIAdapter> adapter;
        if (factory->EnumAdapters(i, &adapter) == DXGI_ERROR_NOT_FOUND)
            break;
        DXGI_ADAPTER_DESC desc{};
        adapter->GetDesc(&desc);
        CComPtr<IDXGIOutput> output;
        if (SUCCEEDED(adapter->EnumOutputs(0, &output))) {
            DXGI_OUTPUT_DESC outputDesc{};
            output->GetDesc(&outputDesc);
            UINT modes = 0;
            // With a null array the call only stores the number of modes.
            output->GetDisplayModeList(DXGI_FORMAT_B8G8R8A8_UNORM, 0, &modes, nullptr);
        }
    }
}

void ExerciseWin32(const sim::Machine& machine)
{
    // The desktops are taken to lie side by side from x = 0. For a first one of 1920 by 1080 the
    // probes are (0, 0) and (1919, 1079), and the next begins at x = 1920.
    LONG left = 0;
    for (const sim::Adapter& adapter : machine.adapters) {
        WindowFromPoint(POINT{left, 0});
        WindowFromPoint(
            POINT{left + static_cast<LONG>(adapter.desktopWidth) - 1, static_cast<LONG>(adapter.desktopHeight) - 1});
        left += static_cast<LONG>(adapter.desktopWidth);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input has no terminator and may contain zero bytes, so it is copied by length.
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::Machine machine;
    // Only std::runtime_error counts as a refusal. Another exception type escapes to libFuzzer and
    // is reported as a crash.
    try {
        machine = sim::LoadMachineText(text, "fuzz.json");
    } catch (const std::runtime_error& refusal) {
        CheckRefusal(refusal.what());
        return 0;
    }
    sim::SetMachine(machine);
    ExerciseDirect3D(machine);
    ExerciseDxgi();
    ExerciseWin32(machine);
    sim::Reset();
    // The COM pointers were local to the Exercise functions and are gone by now, so an object
    // still counted here has a reference that was not given back.
    if (sim::LiveTotal() != 0)
        Fault("platform objects left: " + sim::LiveReport());
    return 0;
}
