// SPDX-License-Identifier: BSD-2-Clause
// dxgi.dll: CreateDXGIFactory, adapter enumeration and descriptions, private data.
#include <sim/SimTest.h>

#include <atlbase.h>
#include <d3d9.h>
#include <dxgi.h>

#include <string>
#include <vector>

namespace {

using DxgiFactoryTest = testsupport::sim::SimTest;

// The descriptor starts zeroed, so if GetDesc fails without writing, the result is an empty string
// and the failure is recorded without ending the test.
std::u16string DescriptionOf(IDXGIAdapter* adapter)
{
    DXGI_ADAPTER_DESC desc{};
    EXPECT_EQ(adapter->GetDesc(&desc), S_OK);
    return std::u16string(desc.Description);
}

// A fatal ASSERT can't be used in a function that returns a value, so a failed creation is
// recorded and a null pointer may come back. Tests that depend on the factory can stop with
// ASSERT_NE on the result.
CComPtr<IDXGIFactory> MakeFactory()
{
    CComPtr<IDXGIFactory> factory;
    EXPECT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    return factory;
}

// Enumerates as a caller counting adapters does: until the first DXGI_ERROR_NOT_FOUND.
std::vector<CComPtr<IDXGIAdapter>> EnumerateAll(IDXGIFactory* factory)
{
    std::vector<CComPtr<IDXGIAdapter>> adapters;
    // The bound of 64 ends the walk even if DXGI_ERROR_NOT_FOUND never comes.
    for (UINT i = 0; i < 64; ++i) {
        CComPtr<IDXGIAdapter> adapter;
        const HRESULT hr = factory->EnumAdapters(i, &adapter);
        if (hr == DXGI_ERROR_NOT_FOUND) {
            EXPECT_EQ(adapter, nullptr);
            break;
        }
        // Another error code is recorded as a failure but doesn't stop the walk, and its index
        // still adds an entry to the result.
        EXPECT_EQ(hr, S_OK) << "adapter " << i;
        EXPECT_NE(adapter, nullptr);
        adapters.push_back(adapter);
    }
    return adapters;
}

// Fields not passed in keep the defaults of sim::Adapter; a test that needs a sub-system id or
// revision sets it afterwards.
sim::Adapter MakeAdapter(uint32_t vendorId, uint32_t deviceId, const std::string& description)
{
    sim::Adapter adapter;
    adapter.vendorId = vendorId;
    adapter.deviceId = deviceId;
    adapter.description = description;
    return adapter;
}

}  // namespace

// The factory answers for its own interface and its bases, and refuses an adapter or Direct3D 9
// interface without leaving an object behind.
TEST_F(DxgiFactoryTest, CreateServesFactoryInterfacesOnly)
{
    struct Case {
        const char* name;
        IID riid;
        HRESULT expected;
    };
    const std::vector<Case> cases = {
        {"IDXGIFactory", IID_IDXGIFactory, S_OK},
        {"IDXGIObject", IID_IDXGIObject, S_OK},
        {"IUnknown", IID_IUnknown, S_OK},
        {"IDXGIAdapter", IID_IDXGIAdapter, E_NOINTERFACE},
        {"IDirect3D9", IID_IDirect3D9, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null start value proves that a refused call clears the output; with a null start
        // the check below would pass even if the call never wrote to it.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDXGIFactory(c.riid, &object), c.expected);
        if (c.expected == S_OK) {
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(sim::Live(sim::Object::DxgiFactory), 1);
            // The pointer is held raw, so the test must give back the reference itself before the
            // live count can return to 0.
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr);
        }
        EXPECT_EQ(sim::Live(sim::Object::DxgiFactory), 0);
    }
    EXPECT_EQ(CreateDXGIFactory(IID_IDXGIFactory, nullptr), DXGI_ERROR_INVALID_CALL);
}

// A dxgiAdapterCount of -1 follows the number of Direct3D adapters, as 3 adapters give 3. Zero or
// more replaces that number: 3 adapters with a count of 1 list one, and 1 adapter with a count of
// 2 lists two.
TEST_F(DxgiFactoryTest, EnumeratesTheMachinesDxgiAdapterCount)
{
    struct Case {
        const char* name;
        size_t direct3dAdapters;
        int dxgiAdapterCount;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"no adapter", 0, -1, 0},
        {"one adapter", 1, -1, 1},
        {"three adapters", 3, -1, 3},
        {"DXGI sees fewer than Direct3D", 3, 1, 1},
        {"DXGI sees more than Direct3D", 1, 2, 2},
        {"DXGI sees none of Direct3D's", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Machine machine = sim::BuiltinMachine();
        machine.adapters.assign(c.direct3dAdapters, sim::Adapter{});
        machine.dxgiAdapterCount = c.dxgiAdapterCount;
        sim::SetMachine(machine);

        // Each case makes its factory after the machine is set, so that the enumeration reflects
        // this case's counts.
        CComPtr<IDXGIFactory> factory = MakeFactory();
        ASSERT_NE(factory, nullptr);
        // The returned vector is a temporary that releases its adapters at the end of this
        // statement, which is why the next line can expect none alive.
        EXPECT_EQ(EnumerateAll(factory).size(), c.expected);
        EXPECT_EQ(sim::Live(sim::Object::DxgiAdapter), 0);

        // Past the end stays past the end, also far past it.
        CComPtr<IDXGIAdapter> adapter;
        // Valid indices run from 0 to expected - 1, so this is the first one past the end. The
        // largest UINT follows because it would turn into -1 if it were handled as a signed index.
        EXPECT_EQ(factory->EnumAdapters(static_cast<UINT>(c.expected), &adapter), DXGI_ERROR_NOT_FOUND);
        EXPECT_EQ(factory->EnumAdapters(0xFFFFFFFFu, &adapter), DXGI_ERROR_NOT_FOUND);
        EXPECT_EQ(adapter, nullptr);
    }
}

// A null output is refused even though index 0 exists, and no adapter is created on the way.
TEST_F(DxgiFactoryTest, EnumAdaptersRefusesNullOut)
{
    CComPtr<IDXGIFactory> factory = MakeFactory();
    EXPECT_EQ(factory->EnumAdapters(0, nullptr), DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(sim::Live(sim::Object::DxgiAdapter), 0);
}

// Carries names and ids from the machine through to DXGI_ADAPTER_DESC, covering text outside
// ASCII, a name that is too long and an adapter the machine doesn't list.
TEST_F(DxgiFactoryTest, DescriptionsComeFromTheMachinesAdapters)
{
    sim::Machine machine = sim::BuiltinMachine();
    // The rocket character takes four bytes in UTF-8 and a surrogate pair in UTF-16, so the
    // conversion must handle more than single code units. The 200 letters exceed the 128-unit
    // Description field, which leaves room for 127 and the terminator.
    machine.adapters = {
        MakeAdapter(0x10DE, 0x1C82, "NVIDIA GeForce GTX 1050 Ti"),
        MakeAdapter(0x1002, 0x73BF, u8"AMD Radeon\u2122 RX 6800 \U0001F680"),
        MakeAdapter(0x8086, 0x3E92, std::string(200, 'x'))};
    machine.adapters[0].subSysId = 0x11223344;
    machine.adapters[0].revision = 0xA1;
    // One more than the three adapters above, so a fourth entry appears that has no sim::Adapter
    // behind it.
    machine.dxgiAdapterCount = 4;
    sim::SetMachine(machine);

    CComPtr<IDXGIFactory> factory = MakeFactory();
    std::vector<CComPtr<IDXGIAdapter>> adapters = EnumerateAll(factory);
    // This has to stop the test on a mismatch, because the loop below uses the same index for
    // adapters and expected.
    ASSERT_EQ(adapters.size(), 4u);

    struct Expected {
        std::u16string description;
        UINT vendorId;
        UINT deviceId;
    };
    const std::vector<Expected> expected = {
        {u"NVIDIA GeForce GTX 1050 Ti", 0x10DE, 0x1C82},
        {u"AMD Radeon\u2122 RX 6800 \U0001F680", 0x1002, 0x73BF},
        {std::u16string(127, u'x'), 0x8086, 0x3E92},       // truncated to the field, still terminated
        {u"Microsoft Basic Render Driver", 0x1414, 0x8C},  // listed after the hardware adapters
    };
    std::vector<DWORD> luids;
    for (size_t i = 0; i < adapters.size(); ++i) {
        SCOPED_TRACE(i);
        DXGI_ADAPTER_DESC desc{};
        ASSERT_EQ(adapters[i]->GetDesc(&desc), S_OK);
        EXPECT_EQ(std::u16string(desc.Description), expected[i].description);
        EXPECT_EQ(desc.VendorId, expected[i].vendorId);
        EXPECT_EQ(desc.DeviceId, expected[i].deviceId);
        luids.push_back(desc.AdapterLuid.LowPart);
    }
    DXGI_ADAPTER_DESC first{};
    adapters[0]->GetDesc(&first);
    EXPECT_EQ(first.SubSysId, 0x11223344u);
    EXPECT_EQ(first.Revision, 0xA1u);
    // A null descriptor gives E_INVALIDARG here, unlike the null output of EnumAdapters, which
    // gives DXGI_ERROR_INVALID_CALL.
    EXPECT_EQ(adapters[0]->GetDesc(nullptr), E_INVALIDARG);
    // Compares every pair once, six for four adapters, so the added software adapter must have its
    // own LUID too.
    for (size_t i = 0; i < luids.size(); ++i)
        for (size_t k = i + 1; k < luids.size(); ++k)
            EXPECT_NE(luids[i], luids[k]) << i << " and " << k << " share a LUID";
}

// An adapter holds a reference to the factory that made it, so the factory outlives the caller's
// last pointer to it and goes away with the adapter.
TEST_F(DxgiFactoryTest, AdapterKeepsItsFactoryAlive)
{
    CComPtr<IDXGIAdapter> adapter;
    {
        // The inner scope drops the test's own factory reference, leaving the adapter's as the one
        // that keeps the live count at 1.
        CComPtr<IDXGIFactory> factory = MakeFactory();
        ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    }
    EXPECT_EQ(sim::Live(sim::Object::DxgiFactory), 1);

    CComPtr<IDXGIFactory> parent;
    EXPECT_EQ(adapter->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&parent)), S_OK);
    ASSERT_NE(parent, nullptr);
    CComPtr<IDXGIAdapter> again;
    EXPECT_EQ(parent->EnumAdapters(0, &again), S_OK);
    // The two adapters are matched by description, which holds whether or not enumeration hands
    // out the same object again.
    EXPECT_EQ(DescriptionOf(again), DescriptionOf(adapter));

    // GetParent added a reference of its own, so the parent pointer and both adapters must all be
    // released before the factory can go.
    parent.Release();
    again.Release();
    adapter.Release();
    EXPECT_EQ(sim::Live(sim::Object::DxgiFactory), 0);
}

// An injected success code leaves the factory unset, unless the fault asks for the call's result
// too: then the factory is made and the code answered with it.
TEST_F(DxgiFactoryTest, InjectedSuccessCodeGivesAFactoryOnlyWithResult)
{
    void* object = reinterpret_cast<void*>(1);
    sim::InjectFault({"CreateDXGIFactory", 1, S_FALSE, 0});
    EXPECT_EQ(CreateDXGIFactory(IID_IDXGIFactory, &object), S_FALSE);
    EXPECT_EQ(object, nullptr);

    // The 1 again means the next call, although CreateDXGIFactory has already been called once in
    // this test. The last argument asks for the result along with the code.
    sim::InjectFault({"CreateDXGIFactory", 1, S_FALSE, 0, true});
    CComPtr<IDXGIFactory> answered;
    EXPECT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&answered)), S_FALSE);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(sim::Live(sim::Object::DxgiFactory), 1);
}

// Failures are injected by operation name and call number; each hits the chosen call and leaves
// the others working.
TEST_F(DxgiFactoryTest, InjectedFailuresReachTheCaller)
{
    sim::InjectFault({"CreateDXGIFactory", 1, E_OUTOFMEMORY, 0});
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDXGIFactory(IID_IDXGIFactory, &object), E_OUTOFMEMORY);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(sim::Live(sim::Object::DxgiFactory), 0);

    // The fault above was used up by the failed call, so this creation succeeds.
    CComPtr<IDXGIFactory> factory = MakeFactory();
    // The second enumeration call fails: a counting caller sees an error that is not NOT_FOUND.
    sim::InjectFault({"IDXGIFactory::EnumAdapters", 2, DXGI_ERROR_DEVICE_REMOVED, 0});
    CComPtr<IDXGIAdapter> first, second;
    EXPECT_EQ(factory->EnumAdapters(0, &first), S_OK);
    EXPECT_EQ(factory->EnumAdapters(0, &second), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(second, nullptr);
    // The one live adapter is the first; the failed call created none.
    EXPECT_EQ(sim::Live(sim::Object::DxgiAdapter), 1);

    // Calls that were made to fail are traced like the others, in call order, hence two creations
    // and two enumerations.
    const auto trace = sim::Trace();
    std::vector<std::string> operations;
    for (const auto& call : trace)
        operations.push_back(call.operation);
    EXPECT_EQ(
        operations,
        (std::vector<std::string>{
            "CreateDXGIFactory", "CreateDXGIFactory", "IDXGIFactory::EnumAdapters", "IDXGIFactory::EnumAdapters"}));
}

// Private data is looked up by GUID and may be plain bytes or an interface; an interface is stored
// together with a reference.
TEST_F(DxgiFactoryTest, PrivateDataRoundTripsAndHoldsInterfaces)
{
    CComPtr<IDXGIFactory> factory = MakeFactory();
    const GUID key = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    const GUID other = {0x87654321, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

    const char payload[] = "payload";
    ASSERT_EQ(factory->SetPrivateData(key, sizeof(payload), payload), S_OK);
    char buffer[32] = {};
    // Two bytes are too few for the 8 of the text with its terminator. The call then reports the
    // size needed instead of data, and since the variable is overwritten it must be set again
    // before each read.
    UINT size = 2;
    EXPECT_EQ(factory->GetPrivateData(key, &size, buffer), DXGI_ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof(payload));
    size = sizeof(buffer);
    EXPECT_EQ(factory->GetPrivateData(key, &size, buffer), S_OK);
    EXPECT_EQ(size, sizeof(payload));
    EXPECT_STREQ(buffer, payload);
    size = sizeof(buffer);
    EXPECT_EQ(factory->GetPrivateData(other, &size, buffer), DXGI_ERROR_NOT_FOUND);
    // For an unknown key the size is cleared, so a leftover 32 can't be taken for the length of
    // data.
    EXPECT_EQ(size, 0u);

    // An attached interface is held until it is replaced; reading it gives a reference.
    CComPtr<IDXGIAdapter> adapter;
    ASSERT_EQ(factory->EnumAdapters(0, &adapter), S_OK);
    ASSERT_EQ(factory->SetPrivateDataInterface(other, adapter), S_OK);
    IUnknown* stored = nullptr;
    size = sizeof(stored);
    ASSERT_EQ(factory->GetPrivateData(other, &size, &stored), S_OK);
    EXPECT_EQ(stored, static_cast<IUnknown*>(adapter.p));
    stored->Release();
    // Detach hands over the reference without releasing it, so the count returned by Release can
    // be checked. It is 1 because the reference obtained by GetPrivateData has already been given
    // back.
    IDXGIAdapter* raw = adapter.Detach();
    EXPECT_EQ(raw->Release(), 1u);  // the factory's reference remains
    EXPECT_EQ(sim::Live(sim::Object::DxgiAdapter), 1);
    // Storing empty data under the same key removes the interface and drops the last reference,
    // which destroys the adapter.
    ASSERT_EQ(factory->SetPrivateData(other, 0, nullptr), S_OK);
    EXPECT_EQ(sim::Live(sim::Object::DxgiAdapter), 0);
}

// Follows the path of a program that loads dxgi.dll at run time instead of linking to it, from
// module to entry point to a working factory.
TEST_F(DxgiFactoryTest, RunTimeLookupFindsTheEntryPoint)
{
    HMODULE module = LoadLibraryExA("dxgi.dll", nullptr, 0);
    ASSERT_NE(module, nullptr);
    using CreateFactory = HRESULT(WINAPI*)(REFIID, void**);
    FARPROC proc = GetProcAddress(module, "CreateDXGIFactory");
    ASSERT_NE(proc, nullptr);
    // Passing through void* avoids compiler warnings about casting between unrelated function
    // pointer types; the signature must match the real entry point, as nothing checks it.
    auto create = reinterpret_cast<CreateFactory>(reinterpret_cast<void*>(proc));
    {
        // The scope releases the factory before FreeLibrary, so no object outlives the test's hold
        // on the module.
        CComPtr<IDXGIFactory> factory;
        ASSERT_EQ(create(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
        EXPECT_EQ(EnumerateAll(factory).size(), 1u);
    }
    // A name that isn't exported gives null, so a program that probes for CreateDXGIFactory1 has
    // to fall back to CreateDXGIFactory.
    EXPECT_EQ(GetProcAddress(module, "CreateDXGIFactory1"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}
