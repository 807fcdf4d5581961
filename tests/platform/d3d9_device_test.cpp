// SPDX-License-Identifier: BSD-2-Clause
// Devices of d3d9.dll: CreateDevice's checks and the parameters it fills in, Reset, scenes,
// reference counts and the serialisation that D3DCREATE_MULTITHREADED asks for.
#include "D3D9Test.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace {

// Checks how a device is created, reset, used by several threads and released. A table of refused
// CreateDevice calls comes first: each case alters an argument set that is otherwise accepted, and
// one parameterised test runs them all. The tests after it cover the values written back into the
// parameters, the rules for Reset and scenes, and lifetimes, which they follow through counts of
// live objects. The threading test compares a serialised device with one made without that flag,
// using the device's own count of overlapping calls.
struct CreateCase {
    // Also becomes the test's name suffix, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    // Gets the arguments by reference and edits them in place, so a case states only what differs
    // from the accepted call.
    std::function<void(UINT& adapter, D3DDEVTYPE& type, HWND& focus, DWORD& flags, D3DPRESENT_PARAMETERS& p)> change;
    // Has to be a failure code, because the test also requires a null device and untouched
    // parameters.
    HRESULT expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside CreateCase;
// without it a failure would print the struct's raw bytes.
void PrintTo(const CreateCase& c, std::ostream* os)
{
    *os << c.name;
}

// D3D9Test already brings in the test base class, so only the parameter interface is added for
// GetParam.
class CreateDeviceChecks : public D3D9Test, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateDeviceChecks, RefusesWhatTheRuntimeRefuses)
{
    UINT adapter = D3DADAPTER_DEFAULT;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    HWND focus = Desktop();
    DWORD flags = kVideoFlags;
    D3DPRESENT_PARAMETERS parameters = VideoParameters();
    GetParam().change(adapter, type, focus, flags, parameters);
    // A non-null start shows that the refused call itself clears the out pointer.
    IDirect3DDevice9* created = reinterpret_cast<IDirect3DDevice9*>(1);
    // Copied after the case has made its change, so the comparison sees only what CreateDevice
    // did.
    const D3DPRESENT_PARAMETERS before = parameters;
    EXPECT_EQ(d3d->CreateDevice(adapter, type, focus, flags, &parameters, &created), GetParam().expected);
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(std::memcmp(&before, &parameters, sizeof parameters), 0) << "a refused call changed the parameters";
    // A count of 2 would mean that a refused call left a device behind.
    EXPECT_EQ(sim::Live(sim::Object::Device), 1);  // the fixture's
}

// SetUp creates its device with the same starting arguments and succeeds, so each refusal is due
// to the case's change. A new case should break one rule only, or it no longer shows which check
// refused it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDeviceChecks,
    ::testing::Values(
        CreateCase{"AdapterOutOfRange", [](UINT& a, auto&, auto&, auto&, auto&) { a = 1; }, D3DERR_INVALIDCALL},
        CreateCase{
            "ReferenceDevice", [](auto&, D3DDEVTYPE& t, auto&, auto&, auto&) { t = D3DDEVTYPE_REF; },
            D3DERR_NOTAVAILABLE},
        CreateCase{
            "NoWindowAtAll",
            [](auto&, auto&, HWND& f, auto&, D3DPRESENT_PARAMETERS& p) {
                // Both windows have to go, since a windowed device accepts either one.
                f = nullptr;
                p.hDeviceWindow = nullptr;
            },
            D3DERR_INVALIDCALL},
        CreateCase{
            "FourBackBuffers", [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) { p.BackBufferCount = 4; },
            D3DERR_INVALIDCALL},
        CreateCase{
            "SwapEffectZero",
            [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) { p.SwapEffect = static_cast<D3DSWAPEFFECT>(0); },
            D3DERR_INVALIDCALL},
        CreateCase{
            "SwapEffectCopyWithTwoBuffers",
            [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) {
                // COPY works with a single back buffer, which is what the starting parameters
                // have, so the count is raised to 2 to break the rule.
                p.SwapEffect = D3DSWAPEFFECT_COPY;
                p.BackBufferCount = 2;
            },
            D3DERR_INVALIDCALL},
        CreateCase{
            "MultisampleWithFlip",
            [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) {
                // Multisampling requires the DISCARD swap effect, so the valid sample type is
                // refused because of FLIP.
                p.SwapEffect = D3DSWAPEFFECT_FLIP;
                p.MultiSampleType = D3DMULTISAMPLE_4_SAMPLES;
            },
            D3DERR_INVALIDCALL},
        CreateCase{
            "WindowedWithRefreshRate",
            [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) { p.FullScreen_RefreshRateInHz = 60; },
            D3DERR_INVALIDCALL},
        CreateCase{
            "BadPresentationInterval",
            [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) { p.PresentationInterval = 3; },
            D3DERR_INVALIDCALL},
        CreateCase{
            "DepthStencilWithoutFormat",
            [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) { p.EnableAutoDepthStencil = TRUE; },
            D3DERR_INVALIDCALL},
        CreateCase{
            "FullscreenWithoutSize", [](auto&, auto&, auto&, auto&, D3DPRESENT_PARAMETERS& p) { p.Windowed = FALSE; },
            D3DERR_INVALIDCALL},
        CreateCase{
            "NoVertexProcessingFlag",
            [](auto&, auto&, auto&, DWORD& f, auto&) { f &= ~D3DCREATE_HARDWARE_VERTEXPROCESSING; },
            D3DERR_INVALIDCALL},
        CreateCase{
            "TwoVertexProcessingFlags",
            [](auto&, auto&, auto&, DWORD& f, auto&) { f |= D3DCREATE_SOFTWARE_VERTEXPROCESSING; }, D3DERR_INVALIDCALL},
        CreateCase{
            "PureDeviceWithSoftwareVertexProcessing",
            [](auto&, auto&, auto&, DWORD& f, auto&) {
                // Replaces the flags instead of adding to them; keeping the hardware flag would
                // trip the check for two vertex processing flags instead.
                f = D3DCREATE_PUREDEVICE | D3DCREATE_SOFTWARE_VERTEXPROCESSING;
            },
            D3DERR_INVALIDCALL}),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// The desktop window's client area is the primary screen: a device of the second adapter with a
// zero back-buffer size takes adapter 0's desktop size, not its own.
TEST_F(D3D9Test, ZeroBackBufferOnTheSecondAdapterTakesTheDesktopWindowsClientArea)
{
    // The two adapters get different desktop sizes, so the size written back tells which one was
    // used.
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters[0].desktopWidth = 2560;
    machine.adapters[0].desktopHeight = 1440;
    machine.adapters.push_back(machine.adapters[0]);
    machine.adapters[1].desktopWidth = 1280;
    machine.adapters[1].desktopHeight = 1024;
    // The runtime object dates from SetUp, so the test needs CreateDevice to use the machine as it
    // is now.
    sim::SetMachine(machine);

    for (UINT adapter : {0u, 1u}) {
        D3DPRESENT_PARAMETERS parameters = VideoParameters();
        CComPtr<IDirect3DDevice9> created;
        ASSERT_EQ(d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, Desktop(), kVideoFlags, &parameters, &created), D3D_OK);
        EXPECT_EQ(parameters.BackBufferWidth, 2560u) << "adapter " << adapter;
        EXPECT_EQ(parameters.BackBufferHeight, 1440u) << "adapter " << adapter;
        // CreateDevice has written 2560x1440 into the old copy. Resetting with that would just
        // keep an explicit size and prove nothing.
        parameters = VideoParameters();
        ASSERT_EQ(created->Reset(&parameters), D3D_OK);
        EXPECT_EQ(parameters.BackBufferWidth, 2560u) << "adapter " << adapter << " after Reset";
    }
}

// Each call passes one null and is otherwise acceptable, so the null is the cause of the refusal.
TEST_F(D3D9Test, CreateDeviceRefusesNullArguments)
{
    D3DPRESENT_PARAMETERS parameters = VideoParameters();
    IDirect3DDevice9* created = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, Desktop(), kVideoFlags, nullptr, &created), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, Desktop(), kVideoFlags, &parameters, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, ZeroBackBufferSizeIsFilledFromTheDesktopAndWrittenBack)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters[0].desktopWidth = 2560;
    machine.adapters[0].desktopHeight = 1440;
    sim::SetMachine(machine);

    D3DPRESENT_PARAMETERS parameters = VideoParameters();
    // An unknown format and a count of zero are requests to fill in, not errors: they come back as
    // X8R8G8B8 and 1.
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.BackBufferCount = 0;
    // Only a focus window: windowed devices accept either window.
    parameters.hDeviceWindow = nullptr;
    CComPtr<IDirect3DDevice9> created;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, Desktop(), kVideoFlags, &parameters, &created), D3D_OK);
    EXPECT_EQ(parameters.BackBufferWidth, 2560u);
    EXPECT_EQ(parameters.BackBufferHeight, 1440u);
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(parameters.BackBufferCount, 1u);

    // An explicit size stays.
    parameters = VideoParameters();
    // Differs from the desktop size, so a Reset that filled in the size regardless would be
    // noticed.
    parameters.BackBufferWidth = 640;
    parameters.BackBufferHeight = 480;
    EXPECT_EQ(created->Reset(&parameters), D3D_OK);
    EXPECT_EQ(parameters.BackBufferWidth, 640u);
    EXPECT_EQ(parameters.BackBufferHeight, 480u);

    D3DDEVICE_CREATION_PARAMETERS creation{};
    // Read after the Reset, which shows that the values given to CreateDevice outlast it.
    ASSERT_EQ(created->GetCreationParameters(&creation), D3D_OK);
    EXPECT_EQ(creation.AdapterOrdinal, 0u);
    EXPECT_EQ(creation.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(creation.hFocusWindow, Desktop());
    EXPECT_EQ(creation.BehaviorFlags, kVideoFlags);
}

TEST_F(D3D9Test, ResetWithLiveDefaultPoolSurfacesFailsOnlyOnThePlainRuntime)
{
    plainDevice = MakeDevice(plain);
    ASSERT_NE(plainDevice, nullptr);
    // Holds a bare pointer without a reference; the fixture's members keep both devices alive.
    struct Case {
        IDirect3DDevice9* device;
        HRESULT withSurface;
    };
    for (const Case& c : {Case{plainDevice, D3DERR_INVALIDCALL}, Case{device, D3D_OK}}) {
        D3DPRESENT_PARAMETERS parameters = VideoParameters();
        {
            // The inner scope ends both surfaces before the second Reset, which must succeed on
            // either runtime.
            CComPtr<IDirect3DSurface9> surface = Plain(c.device, 64, 64, D3DFMT_X8R8G8B8);
            // System-memory surfaces survive a reset on either runtime.
            CComPtr<IDirect3DSurface9> cpu = Plain(c.device, 64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM);
            // Both surfaces are alive here, but only the default-pool one can cause the plain
            // runtime's refusal.
            EXPECT_EQ(c.device->Reset(&parameters), c.withSurface);
        }
        EXPECT_EQ(c.device->Reset(&parameters), D3D_OK);
    }
    // No surface is left by now, so the refusal comes from the four back buffers alone.
    D3DPRESENT_PARAMETERS bad = VideoParameters();
    bad.BackBufferCount = 4;
    EXPECT_EQ(device->Reset(&bad), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3D9Test, ScenesDoNotNest)
{
    // A new device has no open scene, so there is nothing to end.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_TRUE(sim::d3d9::InScene(device));  // the refused call left the scene open
    EXPECT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    // A last full pair shows that the refused calls left no state behind.
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->EndScene(), D3D_OK);
}

TEST_F(D3D9Test, DeviceKeepsItsRuntimeAndSurfacesKeepTheirDevice)
{
    // Detach moves the fixture's reference into `raw`. TearDown then finds `device` empty, and the
    // test must do the release itself.
    IDirect3DDevice9* raw = device.Detach();
    IDirect3DSurface9* surface = Plain(raw, 16, 16, D3DFMT_X8R8G8B8).Detach();
    // Drops the fixture's reference to the extended runtime, leaving the device as its only owner.
    d3d.Release();
    EXPECT_EQ(sim::Live(sim::Object::Direct3D9), 2);  // the fixture's plain one and the device's

    CComPtr<IDirect3D9> runtime;
    ASSERT_EQ(raw->GetDirect3D(&runtime), D3D_OK);
    CComPtr<IDirect3D9Ex> ex;
    EXPECT_EQ(runtime.QueryInterface(&ex), S_OK);  // the device's runtime is the extended one
    // This reference and the next must go before the counts below, or the runtime would outlive
    // its device.
    ex.Release();
    runtime.Release();

    EXPECT_EQ(raw->Release(), 1u);  // the surface's reference remains
    EXPECT_EQ(sim::Live(sim::Object::Device), 1);
    CComPtr<IDirect3DDevice9> owner;
    ASSERT_EQ(surface->GetDevice(&owner), D3D_OK);
    EXPECT_EQ(owner.p, raw);
    // One reference is the surface's and the other is `owner`.
    EXPECT_EQ(RefCount(owner), 2u);
    owner.Release();
    // Ends the whole chain: the surface lets go of the device, and the device of the extended
    // runtime. That leaves 0 surfaces, 0 devices and the fixture's plain runtime.
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(sim::Live(sim::Object::Surface), 0);
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);
    EXPECT_EQ(sim::Live(sim::Object::Direct3D9), 1);
}

TEST_F(D3D9Test, DeviceAnswersForIUnknownAndIDirect3DDevice9)
{
    CComPtr<IUnknown> unknown;
    EXPECT_EQ(device->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM requires the same IUnknown pointer from an object each time, because callers compare it
    // to tell objects apart.
    EXPECT_EQ(unknown.p, static_cast<IUnknown*>(device.p));
    void* none = nullptr;
    EXPECT_EQ(device->QueryInterface(IID_IDirect3D9, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(sim::d3d9::IsDeviceOfThisRuntime(unknown));
    // A runtime object is a valid COM object but no device, so the check has to look at more than
    // a non-null pointer.
    EXPECT_FALSE(sim::d3d9::IsDeviceOfThisRuntime(d3d));
    EXPECT_TRUE(sim::d3d9::IsExDevice(device));
    plainDevice = MakeDevice(plain);
    EXPECT_FALSE(sim::d3d9::IsExDevice(plainDevice));
}

// Two threads hammer one device with lock/unlock pairs and scenes; the device counts calls that
// started while another was running.
unsigned long OverlapsUnderLoad(IDirect3DDevice9* device, IDirect3DSurface9* a, IDirect3DSurface9* b)
{
    // A starting gate: both threads spin until it opens, so the first cannot finish its loop
    // before the second has begun.
    std::atomic<bool> go{false};
    auto work = [&](IDirect3DSurface9* surface) {
        while (!go) {
        }
        for (int i = 0; i < 20000; ++i) {
            D3DLOCKED_RECT locked;
            // Each thread locks its own surface, so neither meets the other's lock; what they
            // share is the device.
            if (surface->LockRect(&locked, nullptr, 0) == D3D_OK) {
                surface->UnlockRect();
            }
        }
    };
    std::thread first(work, a);
    std::thread second(work, b);
    go = true;
    first.join();
    second.join();
    // Read after both joins, when no call is running that could still change the count.
    return sim::d3d9::DeviceCallOverlaps(device);
}

TEST_F(D3D9Test, MultithreadedDeviceSerialisesEveryCall)
{
    // The two threads make up to 80000 calls between them, which would otherwise all go into the
    // trace.
    sim::SetTraceEnabled(false);
    {
        CComPtr<IDirect3DSurface9> a = Plain(device, 64, 64, D3DFMT_X8R8G8B8);
        CComPtr<IDirect3DSurface9> b = Plain(device, 64, 64, D3DFMT_X8R8G8B8);
        EXPECT_EQ(OverlapsUnderLoad(device, a, b), 0u);
    }
    // Without the flag calls do overlap, which shows that the count sees them. One thread makes
    // long calls (with the checks on, a read-only lock checksums the whole surface) so that the
    // other enters while one is running even when both share one busy core.
    sim::d3d9::SetReadOnlyLockChecks(true);
    // Turns the checks off again on any way out of the test. It is declared before the device and
    // surfaces, so they are released first and the checks end last.
    struct ChecksOff {
        ~ChecksOff() { sim::d3d9::SetReadOnlyLockChecks(false); }
    } checksOff;
    // The behaviour flags leave out D3DCREATE_MULTITHREADED, so nothing serialises the calls.
    CComPtr<IDirect3DDevice9> unguarded = MakeDevice(d3d, D3DCREATE_FPU_PRESERVE | D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // At 4 bytes a pixel this is 16 MiB to checksum for each read-only lock, against 16 KiB for
    // the small surface.
    CComPtr<IDirect3DSurface9> big = Plain(unguarded, 2048, 2048, D3DFMT_X8R8G8B8);
    CComPtr<IDirect3DSurface9> small = Plain(unguarded, 64, 64, D3DFMT_X8R8G8B8);
    std::atomic<bool> done{false};
    std::thread slow([&] {
        // Stops at the first overlap counted, or after 200 locks if there is none, so the test
        // ends either way.
        for (int i = 0; i < 200 && sim::d3d9::DeviceCallOverlaps(unguarded) == 0; ++i) {
            D3DLOCKED_RECT locked;
            if (big->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
                big->UnlockRect();
            }
        }
        // Set on both ways out of the loop; the main thread's loop below waits for nothing else.
        done = true;
    });
    // Keeps entering the device with short calls for as long as the slow thread runs.
    while (!done) {
        D3DLOCKED_RECT locked;
        if (small->LockRect(&locked, nullptr, 0) == D3D_OK) {
            small->UnlockRect();
        }
    }
    // The thread uses this function's locals by reference, so it must have ended before they go
    // out of scope.
    slow.join();
    EXPECT_GT(sim::d3d9::DeviceCallOverlaps(unguarded), 0u);
    // Undoes the switch at the top, so that calls are recorded again after this test.
    sim::SetTraceEnabled(true);
}

TEST_F(D3D9Test, TraceShowsEachThreadsCalls)
{
    CComPtr<IDirect3DSurface9> surface = Plain(device, 16, 16, D3DFMT_X8R8G8B8);
    // Comes after the surface is made, so that the trace holds the two scene calls only.
    sim::ClearTrace();
    // Written by the worker and read after join, which orders the two accesses, so it need not be
    // atomic.
    std::thread::id other;
    std::thread worker([&] {
        other = std::this_thread::get_id();
        EXPECT_EQ(device->BeginScene(), D3D_OK);
    });
    // Joining before EndScene fixes the order of the trace entries. It also shows that a scene
    // belongs to the device: one thread opens it and another closes it.
    worker.join();
    EXPECT_EQ(device->EndScene(), D3D_OK);
    const auto trace = sim::Trace();
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].operation, "IDirect3DDevice9::BeginScene");
    EXPECT_EQ(trace[0].thread, other);
    EXPECT_EQ(trace[1].operation, "IDirect3DDevice9::EndScene");
    EXPECT_EQ(trace[1].thread, std::this_thread::get_id());
}

}  // namespace
