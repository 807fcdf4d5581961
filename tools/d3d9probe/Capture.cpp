// SPDX-License-Identifier: BSD-2-Clause
#include "Capture.h"

#include "CaptureOpenGL.h"
#include "CaptureOrigin.h"

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>
#include <dxgi.h>
#include <dxva2api.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace d3d9probe {

namespace {

using nlohmann::ordered_json;

constexpr D3DFORMAT FourCC(char a, char b, char c, char d)
{
    // Each character goes through uint8_t first, so a negative char cannot spread its sign into
    // the higher bytes. The first character lands in the lowest byte: 'N', 'V', '1', '2' gives
    // 0x3231564E.
    return static_cast<D3DFORMAT>(
        uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24);
}

constexpr D3DFORMAT kNv12 = FourCC('N', 'V', '1', '2');

// The formats asked about, under the machine file's names: those the library maps, the common
// video formats and the other RGB formats Direct3D 9 knows.
struct NamedFormat {
    const char* name;
    D3DFORMAT format;
};
// The order here is the order of the names in "convertsToX8R8G8B8", because CaptureAdapter walks
// the table from the top.
const NamedFormat kFormats[] = {
    {"NV12", kNv12},
    {"YUY2", FourCC('Y', 'U', 'Y', '2')},
    {"UYVY", FourCC('U', 'Y', 'V', 'Y')},
    {"YV12", FourCC('Y', 'V', '1', '2')},
    {"P010", FourCC('P', '0', '1', '0')},
    {"AYUV", FourCC('A', 'Y', 'U', 'V')},
    {"A8R8G8B8", D3DFMT_A8R8G8B8},
    {"X8R8G8B8", D3DFMT_X8R8G8B8},
    {"A8B8G8R8", D3DFMT_A8B8G8R8},
    {"X8B8G8R8", D3DFMT_X8B8G8R8},
    {"R8G8B8", D3DFMT_R8G8B8},
    {"R5G6B5", D3DFMT_R5G6B5},
    {"X1R5G5B5", D3DFMT_X1R5G5B5},
    {"A1R5G5B5", D3DFMT_A1R5G5B5},
    {"A2R10G10B10", D3DFMT_A2R10G10B10},
    {"A2B10G10R10", D3DFMT_A2B10G10R10},
    {"L8", D3DFMT_L8},
};

// The machine file's limits: what the stand-in can make.
constexpr unsigned kMaxAdapters = 64;
constexpr unsigned kMaxDesktop = 16384;

// Small surfaces, enough for each question.
constexpr UINT kSide = 64;

std::string HexText(uint32_t value, int digits = 4)
{
    // The digits are a minimum, not a limit: with 4, 0x5 prints as 0x0005 and 0x12345 keeps its
    // five digits. The longest result, "0x" and eight digits, fits the buffer.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%0*X", digits, value);
    return text;
}

std::string VersionText(uint64_t packed)
{
    return std::to_string(packed >> 48) + "." + std::to_string((packed >> 32) & 0xFFFF) + "." +
           std::to_string((packed >> 16) & 0xFFFF) + "." + std::to_string(packed & 0xFFFF);
}

// A machine file's texts hold at most 511 bytes: a longer one is cut at a character's start.
std::string Cut(std::string text)
{
    constexpr size_t kMaxText = 511;
    if (text.size() <= kMaxText)
        return text;
    // Three bytes are kept free for the dots. text[end] is the first byte dropped; while it is a
    // UTF-8 continuation byte (10xxxxxx) the cut moves back, so a character that straddles it goes
    // as a whole. With a three-byte character at 507 to 509, end moves from 508 to 507 and the
    // result has 510 bytes.
    size_t end = kMaxText - 3;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "...";
}

// A text of the platform as the machine file holds it: UTF-8 (Direct3D's texts are in the ANSI
// code page on Windows), control characters as '?', cut to fit.
std::string FileText(const char* platformText)
{
    // The bytes as they came are the fallback: they stay when a conversion below fails, and on
    // platforms other than Windows.
    std::string text = platformText;
#if defined(_WIN32)
    // The conversion goes through UTF-16 in two steps, each called once for the size and once for
    // the text. A length of -1 makes the sizes include the terminating zero.
    const int wide = MultiByteToWideChar(CP_ACP, 0, platformText, -1, nullptr, 0);
    if (wide > 0) {
        std::wstring utf16(static_cast<size_t>(wide), L'\0');
        MultiByteToWideChar(CP_ACP, 0, platformText, -1, utf16.data(), wide);
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            text.assign(static_cast<size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, utf16.c_str(), -1, text.data(), bytes, nullptr, nullptr);
            // Drops the terminating zero that the size counted; left in, it would become a '?' in
            // the loop below.
            text.resize(static_cast<size_t>(bytes) - 1);
        }
    }
#endif
    // The cast matters where char is signed: the bytes of a multi-byte UTF-8 character would be
    // negative there, and so would pass for control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    // The cut comes last because the limit is in UTF-8 bytes and the conversion can lengthen a
    // text.
    return Cut(text);
}

// A null module gives a null function, so callers need to test just the function, whether the
// library or its export is absent.
template <typename Proc>
Proc Lookup(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// A system library as the library's loader opens it: from the system directory only. A loader
// that refuses the search flags (ERROR_INVALID_PARAMETER) is asked once more without them, to
// learn whether the library is there at all.
HMODULE LoadSystemLibrary(const char* name, bool& takesSearchFlags)
{
    // The caller owns the returned module and frees it. GetLastError is read straight after the
    // failed load, before another call can replace the code.
    HMODULE module = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        // The flag is only ever cleared here, so the caller must start it as true. One flag can
        // then serve several loads and remembers a refusal by any of them.
        takesSearchFlags = false;
        module = LoadLibraryExA(name, nullptr, 0);
    }
    return module;
}

// d3d is null when neither entry point gave an object. extended is true only when the object came
// from Direct3DCreate9Ex.
struct Runtime {
    CComPtr<IDirect3D9> d3d;
    bool extended = false;
};

// The runtime as the library gets it: Direct3DCreate9Ex, else Direct3DCreate9.
Runtime OpenRuntime(HMODULE d3d9, ordered_json& machine)
{
    Runtime runtime;
    using CreateEx = HRESULT(WINAPI*)(UINT, IDirect3D9Ex**);
    const auto createEx = Lookup<CreateEx>(d3d9, "Direct3DCreate9Ex");
    // Whether the export exists and whether it works are recorded apart: the function can be
    // present and still fail to give an object.
    machine["hasDirect3DCreate9Ex"] = createEx != nullptr;
    bool works = false;
    if (createEx) {
        IDirect3D9Ex* ex = nullptr;
        if (SUCCEEDED(createEx(D3D_SDK_VERSION, &ex)) && ex) {
            // QueryInterface takes a reference of its own for runtime.d3d, so the extended pointer
            // can be released right after it, whether or not the query succeeded.
            works = SUCCEEDED(ex->QueryInterface(__uuidof(IDirect3D9), reinterpret_cast<void**>(&runtime.d3d)));
            ex->Release();
        }
    }
    machine["extendedRuntimeWorks"] = works;
    runtime.extended = works;
    // Attach takes over the reference that Direct3DCreate9 returns without adding another; a null
    // result leaves d3d null, which CaptureMachine tests.
    if (!runtime.d3d)
        runtime.d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    return runtime;
}

// The device as the library makes it: windowed, focus on the window at (0, 0), flags 0x56.
CComPtr<IDirect3DDevice9> OpenDevice(IDirect3D9& d3d, unsigned adapter, HRESULT& result)
{
    // Fields not set below stay zero. For a windowed device, a back buffer size of zero means the
    // size of the window's client area.
    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    const HWND window = WindowFromPoint(POINT{0, 0});
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = TRUE;
    parameters.Flags = D3DPRESENTFLAG_VIDEO;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    CComPtr<IDirect3DDevice9> device;
    // The flags add up as 0x02 + 0x04 + 0x10 + 0x40 = 0x56. The HRESULT goes out through `result`,
    // so that the caller can report why the returned device is null.
    result = d3d.CreateDevice(
        adapter, D3DDEVTYPE_HAL, window,
        D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE | D3DCREATE_HARDWARE_VERTEXPROCESSING,
        &parameters, &device);
    if (FAILED(result))
        device.Release();
    return device;
}

// The pitch of a fresh surface of `width` x 2 pixels, as a read-only lock reports it; 0 when the
// surface cannot be made or locked.
unsigned LockedPitch(IDirect3DDevice9& device, UINT width, D3DFORMAT format)
{
    CComPtr<IDirect3DSurface9> surface;
    if (FAILED(device.CreateOffscreenPlainSurface(width, 2, format, D3DPOOL_DEFAULT, &surface, nullptr)) || !surface)
        return 0;
    D3DLOCKED_RECT locked{};
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return 0;
    surface->UnlockRect();
    // Pitch is a signed number; zero or less counts as no measurement, like the failures above,
    // and MeasurePitches leaves such widths out.
    return locked.Pitch > 0 ? static_cast<unsigned>(locked.Pitch) : 0;
}

// Pitches of NV12 surfaces (one byte a pixel in the Y rows) of a few widths chosen so that each
// alignment up to 4096 gives another set of pitches; 32-bit RGB where NV12 surfaces cannot be made.
std::vector<std::pair<unsigned, unsigned>> MeasurePitches(IDirect3DDevice9& device)
{
    std::vector<std::pair<unsigned, unsigned>> pairs;
    // Each pair is the row's length in bytes and its pitch. An alignment of 32 gives 32, 32, 160,
    // 1952, 4128 and one of 64 gives 64, 64, 192, 1984, 4160, so the two can be told apart. All
    // widths are even, so alignments of 1 and 2 look the same.
    for (const UINT width : {2u, 18u, 130u, 1922u, 4098u})
        if (const unsigned pitch = LockedPitch(device, width, kNv12))
            pairs.emplace_back(width, pitch);
    if (!pairs.empty())
        return pairs;
    // At four bytes a pixel these rows are 4, 20, 132, 1924 and 4100 bytes long, close to the NV12
    // ones. As multiples of 4 they cannot tell alignments of 1, 2 and 4 apart.
    for (const UINT width : {1u, 5u, 33u, 481u, 1025u})
        if (const unsigned pitch = LockedPitch(device, width, D3DFMT_X8R8G8B8))
            pairs.emplace_back(4 * width, pitch);
    return pairs;
}

// The device's DXVA2 services as the library opens them.
struct Services {
    CComPtr<IDirect3DDeviceManager9> manager;
    HANDLE handle = nullptr;
    CComPtr<IDirectXVideoDecoderService> decoder;
    CComPtr<IDirectXVideoProcessorService> processor;
    HRESULT failure = S_OK;  // of the first call that failed
    std::string failedCall;

    // A copy would close the same device handle a second time in its destructor.
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;
    explicit Services(IDirect3DDevice9* device)
    {
        // The token from the creation call is what ResetDevice must be given, and a handle can be
        // opened only after the manager has its device. The || stops at the first failure, so
        // `manager` is not dereferenced when its creation failed.
        UINT token = 0;
        if (Failed("DXVA2CreateDirect3DDeviceManager9", DXVA2CreateDirect3DDeviceManager9(&token, &manager)) ||
            Failed("IDirect3DDeviceManager9::ResetDevice", manager->ResetDevice(device, token)) ||
            Failed("IDirect3DDeviceManager9::OpenDeviceHandle", manager->OpenDeviceHandle(&handle)))
            return;
        if (Failed(
                "IDirect3DDeviceManager9::GetVideoService",
                manager->GetVideoService(
                    handle, __uuidof(IDirectXVideoDecoderService), reinterpret_cast<void**>(&decoder))))
            return;
        // The result is not tested: a failure here leaves the decoder service usable and
        // `processor` null, which ConvertsIntoOffscreenPlain checks for.
        Failed(
            "IDirect3DDeviceManager9::GetVideoService",
            manager->GetVideoService(
                handle, __uuidof(IDirectXVideoProcessorService), reinterpret_cast<void**>(&processor)));
    }
    ~Services()
    {
        // The services were obtained through the handle, so they go before it is closed; the
        // manager itself is released afterwards, as a member.
        decoder.Release();
        processor.Release();
        if (manager && handle)
            manager->CloseDeviceHandle(handle);
    }

private:
    // True means stop. The constructor makes no further call after a failure, so the call and code
    // recorded here are those of the first one.
    bool Failed(const char* call, HRESULT hr)
    {
        if (SUCCEEDED(hr))
            return false;
        failure = hr;
        failedCall = call;
        return true;
    }
};

CComPtr<IDirect3DSurface9> VideoSurface(
    IDirectXVideoAccelerationService& service, D3DFORMAT format, DWORD type, HRESULT& result)
{
    CComPtr<IDirect3DSurface9> surface;
    // The third argument counts back buffers beyond the first surface, so 0 asks for a single one.
    // `type` says whether it is a decoder's or a processor's render target.
    result = service.CreateSurface(kSide, kSide, 0, format, D3DPOOL_DEFAULT, 0, type, &surface, nullptr);
    if (FAILED(result))
        surface.Release();
    return surface;
}

// Whether StretchRect converts NV12 into a 32-bit offscreen plain surface, as SurfaceCopy asks it
// to: one copy of the whole surface inside a scene. The source is a decoder surface, as the
// library's frames are, else a processor surface, else an offscreen plain one.
std::optional<bool> ConvertsIntoOffscreenPlain(
    IDirect3DDevice9& device, CComPtr<IDirect3DSurface9> source, Services& services)
{
    // `source` is a copy of the caller's pointer and may be replaced here. An empty result means
    // that the question could not be put (no surfaces or no scene); false means that StretchRect
    // itself refused.
    HRESULT ignored = S_OK;
    if (!source && services.processor)
        source = VideoSurface(*services.processor, kNv12, DXVA2_VideoProcessorRenderTarget, ignored);
    if (!source && FAILED(device.CreateOffscreenPlainSurface(kSide, kSide, kNv12, D3DPOOL_DEFAULT, &source, nullptr)))
        source.Release();
    CComPtr<IDirect3DSurface9> target;
    if (!source ||
        FAILED(device.CreateOffscreenPlainSurface(kSide, kSide, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr)))
        return std::nullopt;
    if (FAILED(device.BeginScene()))
        return std::nullopt;
    // Both rectangles are the same size and there is no filter, so the change of format is the one
    // thing being tested.
    const RECT all{0, 0, static_cast<LONG>(kSide), static_cast<LONG>(kSide)};
    const HRESULT copied = device.StretchRect(source, &all, target, &all, D3DTEXF_NONE);
    // The scene is ended whether or not the copy worked, so each successful BeginScene has its
    // EndScene.
    device.EndScene();
    return SUCCEEDED(copied);
}

struct AdapterCapture {
    ordered_json json;
    std::optional<HRESULT> decoderResult;  // when the decoder service could be asked
    std::optional<InteropTrial> trial;
};

// Fills one adapter's JSON from what needs no device first (identifier, conversions, desktop),
// then from a device. A question without an answer adds a note and, apart from the identifier's
// fields, leaves its key out.
AdapterCapture CaptureAdapter(IDirect3D9& d3d, bool extended, unsigned ordinal, std::vector<std::string>& notes)
{
    AdapterCapture capture;
    ordered_json& a = capture.json;
    const std::string name = "adapter " + std::to_string(ordinal) + ": ";
    D3DADAPTER_IDENTIFIER9 identifier;
    std::memset(&identifier, 0, sizeof(identifier));
    // The structure was zeroed beforehand, so after a failure that writes nothing the identifiers
    // come out as zeros and the texts empty, and the capture goes on.
    if (FAILED(d3d.GetAdapterIdentifier(ordinal, 0, &identifier)))
        notes.push_back(name + "GetAdapterIdentifier failed; its fields are zero");
    // FileText reads up to a zero byte; these two lines make sure that there is one inside each
    // array.
    identifier.Description[sizeof(identifier.Description) - 1] = '\0';
    identifier.Driver[sizeof(identifier.Driver) - 1] = '\0';
    a["vendorId"] = HexText(identifier.VendorId);
    a["deviceId"] = HexText(identifier.DeviceId);
    a["subSysId"] = HexText(identifier.SubSysId, 8);
    a["revision"] = identifier.Revision;
    a["description"] = FileText(identifier.Description);
    a["driver"] = FileText(identifier.Driver);
    a["driverVersion"] = VersionText(static_cast<uint64_t>(identifier.DriverVersion.QuadPart));

    ordered_json converts = ordered_json::array();
    bool nv12 = false;
    for (const NamedFormat& format : kFormats)
        if (SUCCEEDED(d3d.CheckDeviceFormatConversion(ordinal, D3DDEVTYPE_HAL, format.format, D3DFMT_X8R8G8B8))) {
            converts.push_back(format.name);
            // Remembered beyond the list: it chooses the decoder surface's format below and
            // decides whether the StretchRect question is asked at all.
            nv12 = nv12 || format.format == kNv12;
        }
    a["convertsToX8R8G8B8"] = converts;

    D3DDISPLAYMODE mode{};
    if (FAILED(d3d.GetAdapterDisplayMode(ordinal, &mode)) || mode.Width == 0 || mode.Height == 0 ||
        mode.Width > kMaxDesktop || mode.Height > kMaxDesktop) {
        notes.push_back(
            name + "GetAdapterDisplayMode gave " + std::to_string(mode.Width) + "x" + std::to_string(mode.Height) +
            "; the desktop size is left at the model's default");
    } else {
        a["desktopWidth"] = mode.Width;
        a["desktopHeight"] = mode.Height;
    }

    HRESULT created = S_OK;
    CComPtr<IDirect3DDevice9> device = OpenDevice(d3d, ordinal, created);
    if (!device) {
        notes.push_back(
            name + "CreateDevice failed with " + std::to_string(created) +
            "; the pitch and the conversion into offscreen plain surfaces are left at the model's defaults");
        // What is in the JSON so far is kept. decoderResult and trial stay empty, so
        // CaptureMachine passes over this adapter for both.
        return capture;
    }

    bool exact = true;
    const unsigned alignment = PitchAlignment(MeasurePitches(*device), exact);
    if (alignment == 0)
        notes.push_back(name + "no surface could be locked; the pitch alignment is left at the model's default");
    else
        a["pitchAlignment"] = alignment;
    if (alignment == 2)
        notes.push_back(name + "the pitch alignment is 1 or 2: the rows measured are all of an even number of bytes");
    if (alignment != 0 && !exact)
        notes.push_back(
            name +
            "the pitches are not a row rounded up to a power of two; the alignment is the largest that divides them");

    // Declared after `device`, so it is destroyed before it: the services and the handle are gone
    // by the time this function drops its own device reference.
    Services services(device);
    CComPtr<IDirect3DSurface9> decoderSurface;
    if (services.decoder) {
        HRESULT result = S_OK;
        // Without NV12 conversion the decoder service is asked for a 32-bit surface instead, so
        // that its answer is still recorded.
        decoderSurface =
            VideoSurface(*services.decoder, nv12 ? kNv12 : D3DFMT_X8R8G8B8, DXVA2_VideoDecoderRenderTarget, result);
        // Success codes are folded into S_OK, so that CaptureMachine's comparison between adapters
        // does not report two different successes as a disagreement.
        capture.decoderResult = SUCCEEDED(result) ? S_OK : result;
        if (!nv12)
            decoderSurface.Release();
    } else {
        notes.push_back(
            name + services.failedCall + " failed with " + std::to_string(services.failure) +
            "; the decoder service's answer is not known");
    }
    if (nv12)
        if (const std::optional<bool> converts = ConvertsIntoOffscreenPlain(*device, decoderSurface, services))
            a["convertsIntoOffscreenPlain"] = *converts;

    if (extended) {
        // A trial needs the extended runtime and a surface made without a shared handle (the last
        // argument is null). When that surface cannot be made, the adapter takes no part in
        // AskOpenGL's trials.
        InteropTrial trial;
        trial.adapter = ordinal;
        trial.device = device;
        if (SUCCEEDED(device->CreateOffscreenPlainSurface(
                kSide, kSide, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &trial.unshared, nullptr)) &&
            trial.unshared)
            capture.trial = std::move(trial);
    }
    return capture;
}

// dxgi.dll as the library reaches it: loaded at run time, CreateDXGIFactory by name, adapters
// counted until DXGI_ERROR_NOT_FOUND.
void CaptureDxgi(bool& takesSearchFlags, ordered_json& machine, std::vector<std::string>& notes)
{
    const HMODULE dxgi = LoadSystemLibrary("dxgi.dll", takesSearchFlags);
    machine["hasDxgi"] = dxgi != nullptr;
    using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
    const auto create = Lookup<CreateFactory>(dxgi, "CreateDXGIFactory");
    machine["hasCreateDXGIFactory"] = create != nullptr;
    if (create) {
        CComPtr<IDXGIFactory> factory;
        const HRESULT made = create(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
        unsigned count = 0;
        // Only S_OK itself with a factory counts as an answer; other success codes go to the note
        // below.
        if (made == S_OK && factory) {
            // `count` is both the index asked for and the result: with two adapters, indexes 0 and
            // 1 are found, 2 is not, and the count is 2. The limit is tested first, so the loop
            // ends after 64 whatever EnumAdapters answers.
            for (;; ++count) {
                CComPtr<IDXGIAdapter> adapter;
                if (count == kMaxAdapters || factory->EnumAdapters(count, &adapter) == DXGI_ERROR_NOT_FOUND)
                    break;
            }
            if (count == kMaxAdapters)
                notes.push_back(
                    "DXGI lists at least " + std::to_string(kMaxAdapters) + " adapters; the file keeps that many");
        } else {
            notes.push_back(
                "CreateDXGIFactory answered " + std::to_string(made) + "; DXGI's adapter count is written as 0");
        }
        machine["dxgiAdapterCount"] = count;
    }
    // The factory and its adapters lived in the scopes above and are released by now; they must
    // not outlive the library that holds their code.
    if (dxgi)
        FreeLibrary(dxgi);
}

}  // namespace

// Finds the largest power of two, up to 4096, that turns each row into its pitch by rounding up.
// Rows 2, 130 and 1922 with pitches 64, 192 and 1984 give 64: 128 would already make 128 of the
// first. No measurements give 0.
unsigned PitchAlignment(const std::vector<std::pair<unsigned, unsigned>>& rowsAndPitches, bool& exact)
{
    exact = true;
    if (rowsAndPitches.empty())
        return 0;
    const auto roundUp = [](unsigned value, unsigned to) { return (value + to - 1) / to * to; };
    // Going down from the largest matters, as several can fit: pitches equal to rows of 4, 20 and
    // 132 bytes fit 4, 2 and 1, and 4 is returned.
    for (unsigned alignment = 4096; alignment >= 1; alignment /= 2) {
        bool explains = true;
        for (const auto& [row, pitch] : rowsAndPitches)
            explains = explains && roundUp(row, alignment) == pitch;
        if (explains)
            return alignment;
    }
    exact = false;
    unsigned alignment = 4096;
    // Halving stops at 1 at the latest, since 1 divides everything. Rows 2 and 130 with pitches
    // 256 and 384 fit no rounding: 256 divides the first pitch but not the second, so the result
    // is 128 with `exact` false.
    for (const auto& pair : rowsAndPitches)
        while (pair.second % alignment != 0)
            alignment /= 2;
    return alignment;
}

// Asks Direct3D 9, DXGI and OpenGL in turn and writes the answers into one ordered JSON object,
// whose keys keep the order of the assignments. Failures of these services become notes, and the
// capture continues with the next question.
Capture CaptureMachine(const std::string& tool)
{
    Capture capture;
    ordered_json& machine = capture.machine;
    machine["source"] = {{"tool", tool}, {"date", UtcNow()}, {"os", OperatingSystemText()}};
    machine["adapters"] = ordered_json::array();

    // Shared by the loads of d3d9.dll and dxgi.dll, so it is written to the JSON only after both.
    bool takesSearchFlags = true;
    const HMODULE d3d9 = LoadSystemLibrary("d3d9.dll", takesSearchFlags);
    machine["hasD3D9"] = d3d9 != nullptr;
    Runtime runtime = OpenRuntime(d3d9, machine);

    std::optional<HRESULT> decoderResult;
    std::vector<InteropTrial> trials;
    if (runtime.d3d) {
        unsigned count = runtime.d3d->GetAdapterCount();
        if (count > kMaxAdapters) {
            capture.notes.push_back(
                "Direct3D 9 lists " + std::to_string(count) + " adapters; the file keeps the first " +
                std::to_string(kMaxAdapters));
            count = kMaxAdapters;
        }
        for (unsigned ordinal = 0; ordinal < count; ++ordinal) {
            AdapterCapture adapter = CaptureAdapter(*runtime.d3d, runtime.extended, ordinal, capture.notes);
            machine["adapters"].push_back(std::move(adapter.json));
            // The first adapter whose decoder service could be asked sets the answer for the
            // machine; a later one that differs adds a note. In the second branch decoderResult is
            // known to hold a value, or the first would have been taken.
            if (adapter.decoderResult && !decoderResult)
                decoderResult = adapter.decoderResult;
            else if (adapter.decoderResult && *adapter.decoderResult != *decoderResult)
                capture.notes.push_back(
                    "adapter " + std::to_string(ordinal) + ": the decoder service answers " +
                    std::to_string(*adapter.decoderResult) + ", adapter 0's answer is kept");
            if (adapter.trial)
                trials.push_back(std::move(*adapter.trial));
        }
        capture.adapters = count;
    } else {
        capture.notes.push_back("neither Direct3DCreate9Ex nor Direct3DCreate9 gave a runtime object: no adapters");
    }

    CaptureDxgi(takesSearchFlags, machine, capture.notes);
    machine["loaderTakesSearchFlags"] = takesSearchFlags;
    machine["hasDesktopWindow"] = WindowFromPoint(POINT{0, 0}) != nullptr;
    // The cast keeps the HRESULT's bits, so a failure reads like 0x80070057 rather than as a
    // negative number. The key is left out when no decoder service could be asked.
    if (decoderResult)
        machine["decoderSurfaceResult"] = HexText(static_cast<uint32_t>(*decoderResult), 8);

    const OpenGLFacts gl = AskOpenGL(trials);
    // The trials hold Direct3D devices and surfaces, which have to go before the runtime is
    // released and d3d9.dll is freed below.
    trials.clear();
    if (!gl.failure.empty())
        capture.notes.push_back("the OpenGL service did not answer: " + gl.failure);
    // The key is written even without a vendor text, as an empty string; the notes around it tell
    // a service that did not answer from one that gave no text.
    machine["glVendor"] = FileText(gl.vendor.value_or("").c_str());
    if (gl.failure.empty() && !gl.vendor)
        capture.notes.push_back("glGetString(GL_VENDOR) gave no text");
    if (!gl.version.empty())
        capture.notes.push_back("OpenGL version " + gl.version);
    machine["hasNvDxInterop"] = gl.interop;
    if (gl.needsShareHandle)
        machine["interopNeedsShareHandle"] = *gl.needsShareHandle;
    else if (gl.interop)
        capture.notes.push_back(
            "no interop device opened on an adapter; whether a share handle is needed is left at the model's default");

    // Released by hand, because the destructor of `runtime` would run only at the end of the
    // function, after FreeLibrary.
    runtime.d3d.Release();
    if (d3d9)
        FreeLibrary(d3d9);
    // A machine file's lists hold at most 64 elements: the notes beyond are counted, not kept.
    std::vector<std::string> kept = capture.notes;
    // Exactly 64 notes are kept as they are. With 70, the first 63 stay and the last place says "7
    // more notes".
    if (kept.size() > kMaxAdapters) {
        kept.resize(kMaxAdapters - 1);
        kept.push_back(std::to_string(capture.notes.size() - kept.size()) + " more notes (printed by the capture)");
    }
    // Cuts the copies only: capture.notes keeps the full number and length for the caller.
    for (std::string& note : kept)
        note = Cut(note);
    machine["source"]["notes"] = kept;
    return capture;
}

}  // namespace d3d9probe
