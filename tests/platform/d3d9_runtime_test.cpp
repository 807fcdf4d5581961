// SPDX-License-Identifier: BSD-2-Clause
// The runtime objects of d3d9.dll: creation, the interfaces they answer for, adapters and the
// format-conversion check.
#include "D3D9Test.h"

#include <string>

namespace {

using RuntimeTest = testsupport::sim::SimTest;

// Only the version passed differs between a refused and an accepted creation: 31 is not
// D3D_SDK_VERSION, so the plain call returns null and the extended one an error code.
TEST_F(RuntimeTest, CreationFollowsSdkVersionAndTheExtendedRuntimeFlag)
{
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    // The pointer starts as a non-null dummy, so the null check below proves that the failing call
    // wrote to its out parameter. The pointer is never dereferenced.
    IDirect3D9Ex* ex = reinterpret_cast<IDirect3D9Ex*>(1);
    EXPECT_EQ(Direct3DCreate9Ex(31, &ex), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(ex, nullptr);

    // SetMachine must come before the creation call it is meant to affect. Here the SDK version is
    // right, so the refusal can come only from the flag.
    sim::Machine machine = sim::BuiltinMachine();
    machine.extendedRuntimeWorks = false;
    sim::SetMachine(machine);
    EXPECT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(ex, nullptr);
    // Without a working extended runtime the plain one still works.
    CComPtr<IDirect3D9> d3d;
    // Direct3DCreate9 returns a pointer that already owns a reference. Attach takes it over; an
    // assignment would add a second one and the object would outlive the test.
    d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_NE(d3d, nullptr);
    // A count of one also shows that the four refused calls left no object behind.
    EXPECT_EQ(sim::Live(sim::Object::Direct3D9), 1);
}

TEST_F(RuntimeTest, ExtendedObjectAnswersForBothInterfacesPlainOneOnlyForIDirect3D9)
{
    CComPtr<IDirect3D9Ex> ex;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &ex), D3D_OK);
    CComPtr<IDirect3D9> viaEx;
    ASSERT_EQ(ex->QueryInterface(IID_IDirect3D9, reinterpret_cast<void**>(&viaEx)), S_OK);
    // The extended interface derives from the plain one, so both pointers must name the same
    // object, and asking back through the plain one must lead to it again.
    EXPECT_EQ(static_cast<IUnknown*>(viaEx.p), static_cast<IUnknown*>(ex.p));
    CComPtr<IDirect3D9Ex> exAgain;
    EXPECT_EQ(viaEx->QueryInterface(IID_IDirect3D9Ex, reinterpret_cast<void**>(&exAgain)), S_OK);
    EXPECT_EQ(exAgain.p, ex.p);

    CComPtr<IDirect3D9> d3d;
    d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    // Non-null on purpose: a refused QueryInterface has to clear the pointer as well as return
    // E_NOINTERFACE.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(d3d->QueryInterface(IID_IDirect3D9Ex, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(d3d->QueryInterface(IID_IDirect3DDevice9, &none), E_NOINTERFACE);
}

TEST_F(RuntimeTest, LastReleaseFreesTheObjectAndCountsAreExact)
{
    // A raw pointer is used because a smart pointer would hold and drop references itself, and the
    // exact counts would no longer be the test's own. Creation gives count 1, so AddRef answers 2.
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(sim::Live(sim::Object::Direct3D9), 1);
    EXPECT_EQ(d3d->Release(), 0u);
    EXPECT_EQ(sim::Live(sim::Object::Direct3D9), 0);
}

TEST_F(RuntimeTest, AdapterIdentifierComesFromTheMachine)
{
    sim::Machine machine = sim::BuiltinMachine();
    sim::Adapter second;
    second.vendorId = 0x8086;
    second.deviceId = 0x3E92;
    second.subSysId = 0x12345678;
    second.revision = 2;
    second.description = "Intel(R) UHD Graphics 630";
    second.driver = "igdumdim64.dll";
    // Four 16-bit fields, highest first: 26.20.100.7. The upper half of the 64 bits is therefore
    // (26 << 16) | 20, which the HighPart check below repeats.
    second.driverVersion = (uint64_t{26} << 48) | (uint64_t{20} << 32) | (uint64_t{100} << 16) | 7;
    machine.adapters.push_back(second);
    sim::SetMachine(machine);

    CComPtr<IDirect3D9> d3d;
    d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);

    D3DADAPTER_IDENTIFIER9 first{};
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &first), D3D_OK);
    // Only this call passes the WHQL flag. The level must be non-zero here and zero for the first
    // adapter, which was asked with flags 0.
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, D3DENUM_WHQL_LEVEL, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Intel(R) UHD Graphics 630");
    EXPECT_STREQ(id.Driver, "igdumdim64.dll");
    // Display names count from 1 while adapter indexes count from 0, so adapter 1 is DISPLAY2.
    EXPECT_STREQ(id.DeviceName, "\\\\.\\DISPLAY2");
    EXPECT_EQ(static_cast<uint64_t>(id.DriverVersion.QuadPart), second.driverVersion);
    EXPECT_EQ(id.DriverVersion.HighPart, (26 << 16) | 20);
    EXPECT_EQ(id.VendorId, 0x8086u);
    EXPECT_EQ(id.DeviceId, 0x3E92u);
    EXPECT_EQ(id.SubSysId, 0x12345678u);
    EXPECT_EQ(id.Revision, 2u);
    EXPECT_NE(id.WHQLLevel, 0u);
    EXPECT_EQ(first.WHQLLevel, 0u);
    EXPECT_STREQ(first.Description, sim::Adapter{}.description.c_str());
    EXPECT_NE(id.DeviceIdentifier, first.DeviceIdentifier);
    EXPECT_NE(id.DeviceIdentifier, GUID_NULL);

    D3DADAPTER_IDENTIFIER9 again{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &again), D3D_OK);
    // The identifier must be stable between calls and must not depend on the WHQL flag, which
    // differs between the two.
    EXPECT_EQ(again.DeviceIdentifier, id.DeviceIdentifier);

    // With two adapters, index 2 is the first one out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, nullptr), D3DERR_INVALIDCALL);

    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3D_OK);
    // The second adapter sets no mode above, so these are the values a default sim::Adapter
    // brings.
    EXPECT_EQ(mode.Width, 1920u);
    EXPECT_EQ(mode.Height, 1080u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(2, &mode), D3DERR_INVALIDCALL);
    EXPECT_NE(d3d->GetAdapterMonitor(1), nullptr);
    EXPECT_EQ(d3d->GetAdapterMonitor(2), nullptr);
}

struct ConversionCase {
    const char* name;
    std::vector<uint32_t> converts;  // the adapter's convertsToX8R8G8B8
    UINT adapter;
    D3DDEVTYPE type;
    D3DFORMAT source;
    D3DFORMAT target;
    HRESULT expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormatConversion : public testsupport::sim::SimTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(FormatConversion, AnswersFromTheAdaptersList)
{
    const ConversionCase& c = GetParam();
    sim::Machine machine = sim::BuiltinMachine();
    // The list is replaced on adapter 0 only. A case that asks for adapter 1 thus tests the index
    // check, whatever its list holds.
    machine.adapters[0].convertsToX8R8G8B8 = c.converts;
    sim::SetMachine(machine);
    CComPtr<IDirect3D9> d3d;
    d3d.Attach(Direct3DCreate9(D3D_SDK_VERSION));
    EXPECT_EQ(d3d->CheckDeviceFormatConversion(c.adapter, c.type, c.source, c.target), c.expected);
}

// These are source formats. X8R8G8B8 is among them, so the ToNv12 case is refused for its target,
// not for its source.
const std::vector<uint32_t> kDefault = {kNv12, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};

// The lambda turns the case name into the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatConversion,
    ::testing::Values(
        ConversionCase{"Nv12ToX8", kDefault, 0, D3DDEVTYPE_HAL, kNv12, D3DFMT_X8R8G8B8, D3D_OK},
        ConversionCase{"BgraToX8", kDefault, 0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3D_OK},
        ConversionCase{"BgraToA8", kDefault, 0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, D3D_OK},
        // Every 32-bit RGB target that StretchRect writes, not only X8R8G8B8.
        ConversionCase{"Nv12ToA8", kDefault, 0, D3DDEVTYPE_HAL, kNv12, D3DFMT_A8R8G8B8, D3D_OK},
        ConversionCase{"Nv12ToA8B8G8R8", kDefault, 0, D3DDEVTYPE_HAL, kNv12, D3DFMT_A8B8G8R8, D3D_OK},
        ConversionCase{"BgraToX8B8G8R8", kDefault, 0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_X8B8G8R8, D3D_OK},
        ConversionCase{
            "RgbaNotListed", kDefault, 0, D3DDEVTYPE_HAL, D3DFMT_A8B8G8R8, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
        ConversionCase{
            "Nv12NotListed", {D3DFMT_A8R8G8B8}, 0, D3DDEVTYPE_HAL, kNv12, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
        ConversionCase{"EmptyList", {}, 0, D3DDEVTYPE_HAL, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
        ConversionCase{"ToNv12", kDefault, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, kNv12, D3DERR_NOTAVAILABLE},
        ConversionCase{"RefDevice", kDefault, 0, D3DDEVTYPE_REF, kNv12, D3DFMT_X8R8G8B8, D3DERR_NOTAVAILABLE},
        ConversionCase{"AdapterOutOfRange", kDefault, 1, D3DDEVTYPE_HAL, kNv12, D3DFMT_X8R8G8B8, D3DERR_INVALIDCALL}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

}  // namespace
