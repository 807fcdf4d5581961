// SPDX-License-Identifier: BSD-2-Clause
// Device creation: every failing step, the format test, the handles, the runtime choice and the
// device's teardown.
#include <ogl/OnGL.h>
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <errors/LogCapture.h>
#include <sim/SimTest.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

using Tarsil::PixFmt;
using Tarsil::Proc::OpenDeviceD3D9;
using ::testing::HasSubstr;
using testsupport::errors::Form;

namespace {

// Opens Direct3D 9 devices on the simulated machine and checks the outcome by the error caught, by
// the trace of calls and by the number of simulated objects still alive. Faults and machine
// changes have to be in force before OpenDeviceD3D9, which runs the whole creation. One table
// makes creation fail at one step after another, and two more vary the adapter's format
// conversions and the available runtimes. Single tests between them cover the order of the calls,
// the handles and a release on another thread. A test that expects zero live objects must have
// dropped its device first.
struct CreateFailure {
    const char* name;
    std::vector<sim::Fault> faults;
    Form form;
    const char* message;
    bool handleOpened;  // the failure comes after OpenDeviceHandle, which must then be closed again
};

void PrintTo(const CreateFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

class DeviceCreateFailure : public testsupport::sim::SimTest, public ::testing::WithParamInterface<CreateFailure> {};

TEST_P(DeviceCreateFailure, RaisesItsErrorAndLeavesNothingBehind)
{
    const CreateFailure& failure = GetParam();
    testsupport::sim::InjectFaults(failure.faults);

    const auto caught = testsupport::errors::Capture([] { OpenDeviceD3D9(0); });

    EXPECT_EQ(testsupport::errors::FormName(caught.form), testsupport::errors::FormName(failure.form)) << caught.what;
    EXPECT_EQ(caught.message, failure.message);
    // Only the LogicError form is expected to carry a call stack; the message compared above is
    // the text without it.
    if (failure.form == Form::LogicError) {
        EXPECT_TRUE(caught.hasLineFeed) << "the call stack follows a line feed";
    }
    EXPECT_THAT(caught.function, HasSubstr("Tarsil::Proc::DeviceD3D9::Create("));
    EXPECT_EQ(caught.file, "Proc/D3D9Core/DeviceD3D9.cpp");
    EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
    // The counts are exact: a handle that was never opened must not be closed, and an opened one
    // is closed once.
    EXPECT_EQ(
        testsupport::sim::CountCalls("IDirect3DDeviceManager9::CloseDeviceHandle"), failure.handleOpened ? 1u : 0u);

    // No entry was left: the next open creates a device from the start.
    sim::ClearFaults();
    // Drops the failed attempt's calls, so that the CreateDevice count below belongs to the second
    // open alone.
    sim::ClearTrace();
    auto device = OpenDeviceD3D9(0);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetRefCount(), 1u);
    // A device entry kept from the failed open would be handed out again and leave this at 0.
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3D9::CreateDevice"), 1u);
}

// Messages show the code as a signed decimal: 0x8876086C is 2289436780 unsigned, and less 2^32
// that is -2005530516.
const HRESULT invalidCall = D3DERR_INVALIDCALL;

// In order of creation. handleOpened turns true at DecoderService, the first step after a
// successful OpenDeviceHandle; the OpenDeviceHandle case itself has no handle to close. The two
// GetVideoService faults differ in the call number, 1 for the decoder and 2 for the processor.
// NoFormatConverts uses 0, which fails every check, as one convertible format would be enough for
// a device. NoRuntime has to break both creation functions, because the plain one is tried when
// the extended one fails.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, DeviceCreateFailure,
    ::testing::Values(
        CreateFailure{
            "NoRuntime",
            {{"Direct3DCreate9Ex", 1, E_FAIL, 0}, {"Direct3DCreate9", 1, E_FAIL, 0}},
            Form::LogicError,
            "Direct3DCreate9 failed",
            false},
        // Without a focus window the windowed device cannot be created.
        CreateFailure{
            "NoFocusWindow",
            {{"WindowFromPoint", 1, S_OK, 1400}},
            Form::LogicError,
            "IDirect3D9Ex::CreateDeviceEx failed with code -2005530516",
            false},
        CreateFailure{
            "CreateDevice",
            {{"IDirect3D9::CreateDevice", 1, D3DERR_NOTAVAILABLE, 0}},
            Form::LogicError,
            "IDirect3D9Ex::CreateDeviceEx failed with code -2005530518",
            false},
        CreateFailure{
            "DeviceManager",
            {{"DXVA2CreateDirect3DDeviceManager9", 1, E_OUTOFMEMORY, 0}},
            Form::LogicError,
            "DXVA2CreateDirect3DDeviceManager9 failed with code -2147024882",
            false},
        // A success code that comes without the manager fails too, and shows that code.
        CreateFailure{
            "DeviceManagerMissing",
            {{"DXVA2CreateDirect3DDeviceManager9", 1, S_OK, 0}},
            Form::LogicError,
            "DXVA2CreateDirect3DDeviceManager9 failed with code 0",
            false},
        CreateFailure{
            "ResetDevice",
            {{"IDirect3DDeviceManager9::ResetDevice", 1, E_INVALIDARG, 0}},
            Form::LogicError,
            "IDirect3DDeviceManager9::ResetDevice failed with code -2147024809",
            false},
        CreateFailure{
            "OpenDeviceHandle",
            {{"IDirect3DDeviceManager9::OpenDeviceHandle", 1, DXVA2_E_NOT_INITIALIZED, 0}},
            Form::LogicError,
            "IDirect3DDeviceManager9::OpenDeviceHandle failed with code -2147217408",
            false},
        CreateFailure{
            "DecoderService",
            {{"IDirect3DDeviceManager9::GetVideoService", 1, E_NOINTERFACE, 0}},
            Form::LogicError,
            "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoDecoderService failed with code "
            "-2147467262",
            true},
        CreateFailure{
            "ProcessorService",
            {{"IDirect3DDeviceManager9::GetVideoService", 2, E_FAIL, 0}},
            Form::LogicError,
            "IDirect3DDeviceManager9::GetVideoService with IID_IDirectXVideoProcessorService failed with code "
            "-2147467259",
            true},
        CreateFailure{
            "NoFormatConverts",
            {{"IDirect3D9::CheckDeviceFormatConversion", 0, D3DERR_NOTAVAILABLE, 0}},
            Form::Exception,
            "No supported pixel formats were found",
            true},
        CreateFailure{
            "AdapterIdentifier",
            {{"IDirect3D9::GetAdapterIdentifier", 1, invalidCall, 0}},
            Form::LogicError,
            "IDirect3D9Ex::GetAdapterIdentifier failed with code -2005530516",
            true}),
    testsupport::sim::ByName());

class DeviceCreate : public testsupport::sim::SimTest {};

TEST_F(DeviceCreate, AdapterBeyondTheMachineFailsInCreateDevice)
{
    // No fault is injected: the simulated runtime itself refuses ordinal 3, with the same code as
    // when there is no focus window.
    const auto caught = testsupport::errors::Capture([] { OpenDeviceD3D9(3); });
    EXPECT_EQ(caught.form, Form::LogicError);
    EXPECT_EQ(caught.message, "IDirect3D9Ex::CreateDeviceEx failed with code -2005530516");
    EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
}

TEST_F(DeviceCreate, FailedResetDoesNotFailCreation)
{
    sim::InjectFault({"IDirect3DDevice9::Reset", 1, D3DERR_INVALIDCALL, 0});
    auto device = OpenDeviceD3D9(0);
    ASSERT_TRUE(device);
    // Shows that the reset was tried and met the fault; without this the test would also pass if
    // the step were skipped.
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3DDevice9::Reset"), 1u);
}

TEST_F(DeviceCreate, CallsTheStepsInOrderWithTheVideoFlags)
{
    auto device = OpenDeviceD3D9(0);
    const std::vector<std::string> steps = {
        "WindowFromPoint",
        "IDirect3D9::CreateDevice",
        "IDirect3DDevice9::Reset",
        "DXVA2CreateDirect3DDeviceManager9",
        "IDirect3DDeviceManager9::ResetDevice",
        "IDirect3DDeviceManager9::OpenDeviceHandle",
        "IDirect3DDeviceManager9::GetVideoService",
        "IDirect3DDeviceManager9::GetVideoService",
        "IDirect3D9::CheckDeviceFormatConversion",
        "IDirect3D9::CheckDeviceFormatConversion",
        "IDirect3D9::GetAdapterIdentifier"};
    // Calls that are not in steps are dropped, so others may come between; a listed call that is
    // repeated, missing or out of order still fails the comparison.
    std::vector<std::string> seen;
    for (auto& call : sim::Trace())
        if (std::find(steps.begin(), steps.end(), call.operation) != steps.end())
            seen.push_back(call.operation);
    EXPECT_EQ(seen, steps);

    const auto create = testsupport::sim::CallsOf("IDirect3D9::CreateDevice");
    ASSERT_EQ(create.size(), 1u);
    // Behaviour flags 0x56 = 86: FPU_PRESERVE | MULTITHREADED | PUREDEVICE | HARDWARE_VERTEXPROCESSING.
    EXPECT_THAT(create[0].arguments, HasSubstr("adapter=0 type=1 "));
    EXPECT_THAT(create[0].arguments, HasSubstr(" flags=86"));
}

TEST_F(DeviceCreate, HandlesAreTheManagerAndTheDeviceWithoutNewReferences)
{
    auto device = OpenDeviceD3D9(0);
    auto* manager = static_cast<IDirect3DDeviceManager9*>(device->Handle());
    auto* d3dDevice = static_cast<IDirect3DDevice9*>(device->DeviceHandle());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(d3dDevice, nullptr);

    // AddRef and Release return the count: Handle and DeviceHandle did not change it.
    const ULONG managerCount = manager->AddRef() - 1;
    manager->Release();
    // Had Handle taken a reference, this second call would raise the next reading by one.
    device->Handle();
    EXPECT_EQ(manager->AddRef() - 1, managerCount);
    manager->Release();

    const ULONG deviceCount = d3dDevice->AddRef() - 1;
    d3dDevice->Release();
    device->DeviceHandle();
    EXPECT_EQ(d3dDevice->AddRef() - 1, deviceCount);
    d3dDevice->Release();

    // The manager shares this very device.
    IDirect3DDevice9* managed = nullptr;
    HANDLE handle = nullptr;
    ASSERT_EQ(manager->OpenDeviceHandle(&handle), S_OK);
    // On success LockDevice hands out a reference to the device, which the Release below gives
    // back.
    ASSERT_EQ(manager->LockDevice(handle, &managed, TRUE), S_OK);
    EXPECT_EQ(managed, d3dDevice);
    manager->UnlockDevice(handle, FALSE);
    managed->Release();
    manager->CloseDeviceHandle(handle);
}

TEST_F(DeviceCreate, ReleasedOnAnotherThreadIsTornDownCompletely)
{
    auto device = OpenDeviceD3D9(0);
    EXPECT_GT(sim::LiveTotal(), 0);
    // The init capture moves the test's only pointer into the thread, and mutable lets the lambda
    // reset it there. The join makes the teardown complete before the objects are counted.
    std::thread([moved = std::move(device)]() mutable { moved.reset(); }).join();
    EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3DDeviceManager9::CloseDeviceHandle"), 1u);
}

// The format test: what the adapter converts to X8R8G8B8 decides what the device reports.
struct FormatCase {
    const char* name;
    // Source format numbers that the adapter can convert to X8R8G8B8; a format that creation does
    // not test has no effect.
    std::vector<uint32_t> converts;
    // In the order in which they are tested, since the lists are compared element by element.
    std::vector<PixFmt> reported;  // empty: creation fails
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceFormats : public testsupport::sim::SimTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DeviceFormats, ReportsWhatTheAdapterConverts)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters[0].convertsToX8R8G8B8 = GetParam().converts;
    sim::SetMachine(machine);

    const auto& expected = GetParam().reported;
    if (expected.empty()) {
        const auto caught = testsupport::errors::Capture([] { OpenDeviceD3D9(0); });
        EXPECT_EQ(caught.form, Form::Exception);
        EXPECT_EQ(caught.message, "No supported pixel formats were found");
        EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
    } else {
        auto device = OpenDeviceD3D9(0);
        // Has to be asked before GetConnection below, which brings in the bridge and so can
        // shorten the list.
        EXPECT_EQ(device->GetSupportedPixFmts(), expected);
        // With a bridge only the formats that it handles remain: NV12 goes. Without one (no
        // format left for it) the report stays the same list.
        std::vector<PixFmt> bridged;
        // For Both this leaves {BGRA}, so a connection is expected; for Nv12Only it leaves
        // nothing, so GetConnection is expected to give null and the list to stay {NV12}.
        for (const PixFmt format : expected)
            if (format != PixFmt::NV12)
                bridged.push_back(format);
        EXPECT_EQ(device->GetConnection() != nullptr, !bridged.empty());
        EXPECT_EQ(device->GetSupportedPixFmts(), bridged.empty() ? expected : bridged);
        // Dropped explicitly so that the close is in the queue before the wait; left to the end of
        // the scope, it would be queued afterwards.
        device.reset();
        // The last release queued the bridge's close.
        testsupport::ogl::AwaitQueuedOpenGLTasks();
    }
    // NV12 is tested first, then BGRA (A8R8G8B8), each against X8R8G8B8.
    const auto checks = testsupport::sim::CallsOf("IDirect3D9::CheckDeviceFormatConversion");
    // Both formats are tested even when the first converts, and opening the bridge adds no further
    // check.
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_THAT(checks[0].arguments, HasSubstr("type=1 source=842094158 target=22"));
    EXPECT_THAT(checks[1].arguments, HasSubstr("type=1 source=21 target=22"));
}

// 22 is the target format itself. In Neither it is the only entry, and creation still fails
// because no check uses 22 as its source.
INSTANTIATE_TEST_SUITE_P(
    AdapterCases, DeviceFormats,
    ::testing::Values(
        FormatCase{"Both", {static_cast<uint32_t>(Tarsil::Proc::nv12D3DFormat), 21, 22}, {PixFmt::NV12, PixFmt::BGRA}},
        FormatCase{"Nv12Only", {static_cast<uint32_t>(Tarsil::Proc::nv12D3DFormat)}, {PixFmt::NV12}},
        FormatCase{"BgraOnly", {21, 22}, {PixFmt::BGRA}}, FormatCase{"Neither", {22}, {}}),
    testsupport::sim::ByName());

// Which runtime the device gets: the extended one when it works, the plain one otherwise.
struct RuntimeCase {
    const char* name;
    bool hasD3D9;
    bool hasExport;
    bool extendedWorks;
    bool plainFails;
    bool created;
    // Checked only when created is true.
    bool wddm;
    std::vector<std::string> logged;
};

void PrintTo(const RuntimeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both texts are matched whole against the log, so they must follow the library's wording exactly.
const std::string tryExtended = "try load D3D9 WDDM version(Direct3DCreate9Ex)";
const std::string tryPlain = "try load D3D9 no WDDM version(Direct3DCreate9)";

class RuntimeLoading : public testsupport::sim::SimTest, public ::testing::WithParamInterface<RuntimeCase> {};

TEST_P(RuntimeLoading, PrefersTheExtendedRuntime)
{
    const RuntimeCase& c = GetParam();
    sim::Machine machine = sim::BuiltinMachine();
    machine.hasD3D9 = c.hasD3D9;
    machine.hasDirect3DCreate9Ex = c.hasExport;
    machine.extendedRuntimeWorks = c.extendedWorks;
    sim::SetMachine(machine);
    if (c.plainFails)
        sim::InjectFault({"Direct3DCreate9", 1, E_FAIL, 0});

    testsupport::errors::LogCapture log;
    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
    const auto caught = testsupport::errors::Capture([&] { device = OpenDeviceD3D9(0); });

    std::vector<std::string> logged;
    for (auto& line : log.Lines()) {
        if (line.text == tryExtended || line.text == tryPlain) {
            logged.push_back(line.text);
            EXPECT_EQ(line.severity, google::GLOG_INFO);
            EXPECT_EQ(line.file, "DeviceD3D9.cpp");
        }
    }
    EXPECT_EQ(logged, c.logged);
    // Two lines mean that the extended runtime was given up, and the plain one must then be tried
    // once; with one line it must not be called.
    EXPECT_EQ(testsupport::sim::CountCalls("Direct3DCreate9"), c.logged.size() == 2 ? 1u : 0u);
    if (c.created) {
        ASSERT_TRUE(device) << caught.what;
        EXPECT_EQ(device->IsWddm(), c.wddm);
    } else {
        EXPECT_FALSE(device);
        EXPECT_EQ(caught.message, "Direct3DCreate9 failed");
    }
    // Needed before the count, since the pointer would otherwise live until the test returns;
    // after a failed creation it is null and reset does nothing.
    device.reset();
    // The runtime object and the library handle of the look-up are gone with the device.
    EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
}

// NoLibrary takes away only the look-up of the extended export: the plain runtime is still
// expected to give a device, with IsWddm false. Only Neither makes both fail, and it expects the
// message of the failed plain creation.
INSTANTIATE_TEST_SUITE_P(
    Runtimes, RuntimeLoading,
    ::testing::Values(
        RuntimeCase{"Extended", true, true, true, false, true, true, {tryExtended}},
        RuntimeCase{"NoExport", true, false, true, false, true, false, {tryExtended, tryPlain}},
        RuntimeCase{"ExtendedFails", true, true, false, false, true, false, {tryExtended, tryPlain}},
        RuntimeCase{"NoLibrary", false, true, true, false, true, false, {tryExtended, tryPlain}},
        RuntimeCase{"Neither", true, true, false, true, false, false, {tryExtended, tryPlain}}),
    testsupport::sim::ByName());

}  // namespace
