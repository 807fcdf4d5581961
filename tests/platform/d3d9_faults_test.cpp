// SPDX-License-Identifier: BSD-2-Clause
// Failures injected into d3d9.dll's operations reach the caller with the configured code, change
// nothing else, and leave the next call working. Each call is also traced under its name.
#include "D3D9Test.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

// One operation: `call` makes it and returns its result; `unchanged` checks after an injected
// failure that the call did nothing.
struct FaultCase {
    // This string does three jobs: it selects the operation that fails, it must equal the name
    // recorded in the trace, and with its colons removed it becomes the test's name.
    const char* operation;
    // Runs twice in each test, first with the fault and then without it, so it must also work from
    // the state that the failed call left behind.
    std::function<HRESULT(D3D9Test& test, IDirect3D9Ex* d3d, IDirect3DDevice9* device)> call;
    // Runs between those two calls, so it sees what the failure left before the second call can
    // change it.
    std::function<void(IDirect3DDevice9* device)> unchanged;
};

class InjectedFaults : public D3D9Test, public ::testing::WithParamInterface<FaultCase> {
public:
    using D3D9Test::Plain;
    // Static because the table's lambdas receive only a D3D9Test, the runtime and the device, and
    // so have no way to reach a member of this fixture.
    static inline CComPtr<IDirect3DSurface9> src;
    static inline CComPtr<IDirect3DSurface9> dst;
    // Takes the device of the CreateDevice case. It must be empty whenever its address is passed,
    // since the new pointer is written over the old one without releasing it.
    static inline CComPtr<IDirect3DDevice9> made;

protected:
    void SetUp() override
    {
        // The base goes first because it provides the device on which both surfaces are made.
        D3D9Test::SetUp();
        src = Plain(device, 16, 16, D3DFMT_X8R8G8B8);
        dst = Plain(device, 16, 16, D3DFMT_X8R8G8B8);
    }
    void TearDown() override
    {
        // Static pointers are not destroyed with the fixture. Anything kept here would live on
        // into the next test and upset the counts of live objects there.
        src.Release();
        dst.Release();
        made.Release();
        D3D9Test::TearDown();
    }
};

void PrintTo(const FaultCase& c, std::ostream* os)
{
    *os << c.operation;
}

constexpr HRESULT kInjected = D3DERR_DEVICELOST;

TEST_P(InjectedFaults, ReachTheCallerAndChangeNothing)
{
    const FaultCase& c = GetParam();
    // The trace is emptied and the fault set only after SetUp, so the fixture's own calls neither
    // use up the fault nor supply the name looked for below.
    sim::ClearTrace();
    sim::InjectFault(sim::Fault{c.operation, 1, kInjected, 0});
    EXPECT_EQ(c.call(*this, d3d, device), kInjected);
    c.unchanged(device);
    // Copied before the second call, so a name recorded by the successful repeat cannot satisfy
    // the check.
    const auto trace = sim::Trace();
    EXPECT_TRUE(
        std::any_of(trace.begin(), trace.end(), [&](const sim::Call& call) { return call.operation == c.operation; }))
        << c.operation << " is not in the trace";
    made.Release();
    EXPECT_TRUE(SUCCEEDED(c.call(*this, d3d, device))) << "the fault outlived its one call";
}

// For operations whose case has no state to compare afterwards.
void Nothing(IDirect3DDevice9*) {}

INSTANTIATE_TEST_SUITE_P(
    Cases, InjectedFaults,
    ::testing::Values(
        FaultCase{
            "Direct3DCreate9Ex",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9*) {
                IDirect3D9Ex* ex = nullptr;
                const HRESULT hr = Direct3DCreate9Ex(D3D_SDK_VERSION, &ex);
                if (ex != nullptr) {
                    ex->Release();
                }
                return hr;
            },
            [](IDirect3DDevice9*) { EXPECT_EQ(sim::Live(sim::Object::Direct3D9), 2); }},
        FaultCase{
            "Direct3DCreate9",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9*) {
                // This function reports failure as a null pointer without a code, so null is
                // turned into kInjected to fit the comparison that all cases share.
                IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
                if (d3d == nullptr) {
                    return kInjected;
                }
                d3d->Release();
                return D3D_OK;
            },
            [](IDirect3DDevice9*) { EXPECT_EQ(sim::Live(sim::Object::Direct3D9), 2); }},
        FaultCase{
            "IDirect3D9::CreateDevice",
            [](D3D9Test&, IDirect3D9Ex* d3d, IDirect3DDevice9*) {
                D3DPRESENT_PARAMETERS p{};
                p.SwapEffect = D3DSWAPEFFECT_DISCARD;
                p.Windowed = TRUE;
                p.hDeviceWindow = reinterpret_cast<HWND>(1);
                return d3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, kVideoFlags, &p, &InjectedFaults::made);
            },
            [](IDirect3DDevice9*) { EXPECT_EQ(sim::Live(sim::Object::Device), 1); }},
        FaultCase{
            "IDirect3D9::CheckDeviceFormatConversion",
            [](D3D9Test&, IDirect3D9Ex* d3d, IDirect3DDevice9*) {
                return d3d->CheckDeviceFormatConversion(0, D3DDEVTYPE_HAL, kNv12, D3DFMT_X8R8G8B8);
            },
            Nothing},
        FaultCase{
            "IDirect3D9::GetAdapterIdentifier",
            [](D3D9Test&, IDirect3D9Ex* d3d, IDirect3DDevice9*) {
                D3DADAPTER_IDENTIFIER9 id{};
                const HRESULT hr = d3d->GetAdapterIdentifier(0, 0, &id);
                // Checks both directions at once: a failed call must leave the zeroed structure
                // without a vendor, and a successful one must fill it in. The two runs of the
                // lambda cover both.
                EXPECT_EQ(id.VendorId == 0, FAILED(hr));
                return hr;
            },
            Nothing},
        FaultCase{
            "IDirect3DDevice9::Reset",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9* device) {
                D3DPRESENT_PARAMETERS p = D3D9Test::VideoParametersForTests();
                return device->Reset(&p);
            },
            Nothing},
        FaultCase{
            "IDirect3DDevice9::BeginScene",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9* device) {
                const HRESULT hr = device->BeginScene();
                // Only a scene that was really opened is closed, so a successful run leaves the
                // device outside a scene again.
                if (SUCCEEDED(hr)) {
                    device->EndScene();
                }
                return hr;
            },
            [](IDirect3DDevice9* device) { EXPECT_FALSE(sim::d3d9::InScene(device)); }},
        FaultCase{
            "IDirect3DDevice9::EndScene",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9* device) {
                // The injected failure leaves the scene open, so on the second run there is
                // already one to end, and another BeginScene would be refused.
                if (!sim::d3d9::InScene(device)) {
                    EXPECT_EQ(device->BeginScene(), D3D_OK);
                }
                return device->EndScene();
            },
            [](IDirect3DDevice9* device) { EXPECT_TRUE(sim::d3d9::InScene(device)); }},
        FaultCase{
            "IDirect3DDevice9::StretchRect",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9* device) {
                return device->StretchRect(InjectedFaults::src, nullptr, InjectedFaults::dst, nullptr, D3DTEXF_NONE);
            },
            Nothing},
        FaultCase{
            "IDirect3DDevice9::CreateOffscreenPlainSurface",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9* device) {
                // The local pointer frees a created surface on return. The 2 surfaces expected
                // after the failure are src and dst from SetUp.
                CComPtr<IDirect3DSurface9> surface;
                return device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &surface, nullptr);
            },
            [](IDirect3DDevice9*) { EXPECT_EQ(sim::Live(sim::Object::Surface), 2); }},
        FaultCase{
            "IDirect3DSurface9::LockRect",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9*) {
                D3DLOCKED_RECT locked{};
                const HRESULT hr = InjectedFaults::src->LockRect(&locked, nullptr, 0);
                if (SUCCEEDED(hr)) {
                    InjectedFaults::src->UnlockRect();
                }
                return hr;
            },
            [](IDirect3DDevice9*) { EXPECT_FALSE(sim::d3d9::IsCpuLocked(InjectedFaults::src)); }},
        FaultCase{
            "IDirect3DSurface9::UnlockRect",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9*) {
                D3DLOCKED_RECT locked{};
                // As with EndScene, the failed unlock leaves the surface locked. The second run
                // must therefore skip LockRect and go straight to the unlock.
                if (!sim::d3d9::IsCpuLocked(InjectedFaults::src)) {
                    EXPECT_EQ(InjectedFaults::src->LockRect(&locked, nullptr, 0), D3D_OK);
                }
                return InjectedFaults::src->UnlockRect();
            },
            [](IDirect3DDevice9*) { EXPECT_TRUE(sim::d3d9::IsCpuLocked(InjectedFaults::src)); }},
        FaultCase{
            "IDirect3DSurface9::GetDesc",
            [](D3D9Test&, IDirect3D9Ex*, IDirect3DDevice9*) {
                D3DSURFACE_DESC desc{};
                return InjectedFaults::src->GetDesc(&desc);
            },
            Nothing}),
    [](const ::testing::TestParamInfo<FaultCase>& info) {
        std::string name = info.param.operation;
        // GoogleTest does not accept colons in test names, so "IDirect3DDevice9::Reset" becomes
        // "IDirect3DDevice9Reset".
        name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
        return name;
    });

}  // namespace
