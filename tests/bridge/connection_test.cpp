// SPDX-License-Identifier: BSD-2-Clause
// GetConnection's one attempt with its logged reasons, the bridge's formats, DestroyConnection
// from any thread, and many threads opening, using and releasing devices with bridges at once.
#include <ogl/BridgeTestSupport.h>
#include "ConnectionLines.h"

#include <D3D9Core/Formats.h>
#include <errors/LogCapture.h>

#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace testsupport::ogl;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Both adapters are equal, so ordinal 1 offers the same vendor and formats as ordinal 0 and a test
// can change the ordinal alone.
sim::Machine TwoNvidiaAdapters()
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters.push_back(machine.adapters.front());
    return machine;
}

// One attempt at a bridge. Since machine runs before the device is opened and afterOpen runs
// after, a fault injected in afterOpen meets GetConnection's calls and not those of opening the
// device. The lines are compared in order and in full, so an extra or missing one fails the case.
struct ConnectionCase {
    std::string name;
    std::function<void(sim::Machine&)> machine;  // before the device is made
    unsigned adapter;
    std::function<void()> afterOpen;  // after the device is made, before GetConnection
    std::vector<std::string> lines;
    bool connects;
};

// gtest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ConnectionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Cases whose OpenGL context is the default one (vendor "NVIDIA Corporation", interop offered).
const std::vector<ConnectionCase> connectionCases = {
    {"no_interop_formats",
     [](sim::Machine& m) { m.adapters[0].convertsToX8R8G8B8 = {static_cast<uint32_t>(Tarsil::Proc::nv12D3DFormat)}; },
     0,
     [] {},
     {"There is no supported pixel formats to work with NV_DX_interop"},
     false},
    {"no_interop_formats_and_not_wddm",
     [](sim::Machine& m) {
         // Both obstacles hold at once; the single expected line requires that the missing formats
         // are reported ahead of the WDDM reason.
         m.adapters[0].convertsToX8R8G8B8 = {static_cast<uint32_t>(Tarsil::Proc::nv12D3DFormat)};
         m.extendedRuntimeWorks = false;
     },
     0,
     [] {},
     {"There is no supported pixel formats to work with NV_DX_interop"},
     false},
    {"not_wddm", [](sim::Machine& m) { m.extendedRuntimeWorks = false; }, 0, [] {}, {"Is not WDDM"}, false},
    {"vendor_not_in_table",
     [](sim::Machine& m) { m.adapters[0].vendorId = 0x1002; },
     0,
     [] {},
     {trying, failed, cannotOpen},
     false},
    {"intel_adapter_nvidia_context",
     [](sim::Machine& m) { m.adapters[0].vendorId = 0x8086; },
     0,
     [] {},
     {trying, skipped, cannotOpen},
     false},
    {"adapter_out_of_range",
     [](sim::Machine& m) { m = TwoNvidiaAdapters(); },
     1,
     [] { sim::SetMachine(sim::BuiltinMachine()); },
     {trying, failed, cannotOpen},
     false},
    {"interop_device_refused",
     [](sim::Machine&) {},
     0,
     [] {
         // The expected lines leave out the "failed" one, which tells a refused interop device
         // from an adapter that could not be matched.
         sim::InjectFault({"wglDXOpenDeviceNV", 1, S_OK, ERROR_OPEN_FAILED});
     },
     {trying, cannotOpen},
     false},
    {"adapter_identifier_refused",
     [](sim::Machine&) {},
     0,
     [] {
         sim::InjectFault({"IDirect3D9::GetAdapterIdentifier", 1, D3DERR_INVALIDCALL});
     },
     {trying, failed, cannotOpen},
     false},
    {"null_vendor_text",
     [](sim::Machine&) {},
     0,
     [] {
         (void)OglManager::GetInstance();
         // The OglManager instance is obtained before the fault is set, so glGetString calls made
         // while creating it cannot use the fault up.
         sim::InjectFault({"glGetString", 1, S_OK, ERROR_INVALID_HANDLE});
     },
     {trying, failed, cannotOpen},
     false},
    {"success_nvidia_in_capitals", [](sim::Machine&) {}, 0, [] {}, {trying, succeeded, created}, true},
    {"success_on_second_adapter",
     [](sim::Machine& m) { m = TwoNvidiaAdapters(); },
     1,
     [] {},
     {trying, succeeded, created},
     true},
};

class Connection : public BridgeTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(Connection, LogsItsReasonAndTriesOnce)
{
    const ConnectionCase& c = GetParam();
    sim::Machine machine = sim::BuiltinMachine();
    c.machine(machine);
    sim::SetMachine(machine);
    device = Tarsil::Proc::OpenDeviceD3D9(c.adapter);
    const std::vector<PixFmt> before = device->GetSupportedPixFmts();
    c.afterOpen();

    testsupport::errors::LogCapture log;
    ConnectD3D92OpenGL* const first = device->GetConnection();
    sim::ClearFaults();
    EXPECT_EQ(first != nullptr, c.connects);
    EXPECT_THAT(BridgeLines(log), ElementsAreArray(c.lines));
    EXPECT_EQ(sim::Live(sim::Object::InteropDevice), c.connects ? 1 : 0);
    if (c.connects)
        EXPECT_THAT(device->GetSupportedPixFmts(), ElementsAre(PixFmt::BGRA));
    else
        EXPECT_EQ(device->GetSupportedPixFmts(), before);

    // Later calls give the same answer without another attempt.
    log.Clear();
    sim::ClearTrace();
    EXPECT_EQ(device->GetConnection(), first);
    EXPECT_EQ(device->GetConnection(), first);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(sim::Trace().empty());

    device.reset();
    AwaitQueuedOpenGLTasks();
    EXPECT_EQ(sim::Live(sim::Object::InteropDevice), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Connection, ::testing::ValuesIn(connectionCases), testsupport::sim::ByName());

TEST_F(BridgeTest, FormatsBeforeAndWithTheBridge)
{
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    // Held as a reference on purpose: the last check would fail if GetConnection changed this list
    // in place or destroyed it.
    const std::vector<PixFmt>& before = device->GetSupportedPixFmts();
    EXPECT_THAT(before, ElementsAre(PixFmt::NV12, PixFmt::BGRA));
    ASSERT_NE(device->GetConnection(), nullptr);
    EXPECT_THAT(device->GetSupportedPixFmts(), ElementsAre(PixFmt::BGRA));
    EXPECT_THAT(before, ElementsAre(PixFmt::NV12, PixFmt::BGRA)) << "an earlier reference keeps its list";
}

TEST_F(BridgeTest, GetConnectionOnTheOpenGLThreadOpensDirectly)
{
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    testsupport::errors::LogCapture log;
    std::thread::id glThread;
    OnGL([&] {
        glThread = std::this_thread::get_id();
        bridge = device->GetConnection();
    });
    ASSERT_NE(bridge, nullptr);
    EXPECT_THAT(BridgeLines(log), ElementsAre(trying, succeeded, created));
    const auto opens = testsupport::sim::CallsOf("wglDXOpenDeviceNV");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].thread, glThread);
}

// Cases whose OpenGL context must be made with another machine run in a child process of their
// own, which makes the service's context afresh.
void InFreshProcess(
    const std::function<void(sim::Machine&)>& configure, const std::vector<std::string>& lines, bool connects)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            sim::Machine machine = sim::BuiltinMachine();
            configure(machine);
            sim::SetMachine(machine);
            bool ok = true;
            {
                DevicePtr device = Tarsil::Proc::OpenDeviceD3D9(0);
                testsupport::errors::LogCapture log;
                ConnectD3D92OpenGL* bridge = device->GetConnection();
                std::vector<std::string> got;
                for (const testsupport::errors::LogLine& line : log.Lines())
                    if (line.file == "ConnectD3D92OpenGL.cpp" && line.severity == google::GLOG_INFO)
                        got.push_back(line.text);
                if (got != lines || (bridge != nullptr) != connects) {
                    ok = false;
                    std::fprintf(stderr, "bridge %s, lines:\n", bridge ? "made" : "not made");
                    for (const auto& text : got)
                        std::fprintf(stderr, "  %s\n", text.c_str());
                }
            }
            if (connects)
                AwaitQueuedOpenGLTasks();
            if (sim::LiveTotal() != 0) {
                ok = false;
                std::fprintf(stderr, "leaked: %s\n", sim::LiveReport().c_str());
            }
            std::fflush(stderr);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(BridgeTest, ExtensionMissing)
{
    // No "trying" line is expected: the missing extension is reported before an attempt is
    // announced.
    InFreshProcess([](sim::Machine& m) { m.hasNvDxInterop = false; }, {"NV_DX_interop unsupported"}, false);
}

// The refusals come in a fixed order, and only the first that applies is logged: the formats,
// then the runtime, then the extension.
TEST_F(BridgeTest, ExtensionMissingOnThePlainRuntimeIsRefusedForTheRuntime)
{
    InFreshProcess(
        [](sim::Machine& m) {
            m.hasNvDxInterop = false;
            m.extendedRuntimeWorks = false;
        },
        {"Is not WDDM"}, false);
}

TEST_F(BridgeTest, EveryRefusalAtOnceIsRefusedForTheFormats)
{
    InFreshProcess(
        [](sim::Machine& m) {
            m.hasNvDxInterop = false;
            m.extendedRuntimeWorks = false;
            m.adapters[0].convertsToX8R8G8B8 = {static_cast<uint32_t>(Tarsil::Proc::nv12D3DFormat)};
        },
        {"There is no supported pixel formats to work with NV_DX_interop"}, false);
}

TEST_F(BridgeTest, NvidiaInCapitalsAmongOtherWords)
{
    // The vendor word stands in the middle of the text, so a comparison of the whole text or of
    // its start would not find it.
    InFreshProcess(
        [](sim::Machine& m) { m.glVendor = "Simulated NVIDIA Corporation GPU"; }, {trying, succeeded, created}, true);
}

TEST_F(BridgeTest, IntelContextNvidiaAdapter)
{
    // The reverse of intel_adapter_nvidia_context. Two known vendors that differ give "skipped",
    // while an adapter vendor outside the table gives "failed".
    InFreshProcess([](sim::Machine& m) { m.glVendor = "Intel"; }, {trying, skipped, cannotOpen}, false);
}

TEST_F(BridgeTest, IntelContextIntelAdapter)
{
    // Context and adapter are both changed to Intel: what counts is that the two agree, not that
    // they are NVIDIA.
    InFreshProcess(
        [](sim::Machine& m) {
            m.glVendor = "Intel Open Source Technology Center";
            m.adapters[0].vendorId = 0x8086;
        },
        {trying, succeeded, created}, true);
}

// A device released at process exit after the OpenGL service has shut down: the bridge cannot be
// closed any more and is left behind, and the release must not end the process with an error.
TEST_F(BridgeTest, DeviceReleasedAfterTheServiceShutDownExitsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
#if defined(__SANITIZE_ADDRESS__)
            // What is left behind at this exit (the bridge, Mesa's context) is not a leak here.
            __lsan_disable();
#endif
            // Registered before the device is made, so run after its release: the bridge was
            // left behind, its interop device still open, and nothing was closed.
            (void)sim::Trace();
            std::atexit([] {
                const bool left = sim::Live(sim::Object::InteropDevice) == 1 &&
                                  testsupport::sim::CountCalls("wglDXCloseDeviceNV") == 0 &&
                                  testsupport::sim::CountCalls("wglDXUnregisterObjectNV") == 0;
                std::fflush(stderr);
                std::_Exit(left ? 0 : 4);
            });
            // Made before the service starts, so released after it has shut down.
            static DevicePtr kept = Tarsil::Proc::OpenDeviceD3D9(0);
            if (!kept->GetConnection())
                std::_Exit(2);
            sim::ClearTrace();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A device with a bridge and a shared surface, released by the test: the shared surface is
// unregistered and the interop device closed on the OpenGL thread, directly when the release
// runs there, through a task that the release queues otherwise.
class Destroy : public BridgeTest {
protected:
    void SetUp() override
    {
        BridgeTest::SetUp();
        OpenBridge();
        const CComPtr<IDirect3DSurface9> source = Nv12Surface(BarsAndGradient(32, 16));
        // This transfer is what creates the shared surface and its registration; opening the
        // bridge alone would leave nothing to unregister.
        ToOGL(source, MakeFrame(PixFmt::RGB24, 32, 16));
        OnGL([this] { glThread = std::this_thread::get_id(); });
        ASSERT_EQ(sim::Live(sim::Object::InteropObject), 1);
        // Drops the calls of the setup, so the exact list checked later holds only what the
        // release did.
        sim::ClearTrace();
    }

    void ExpectClosedOnTheOpenGLThread()
    {
        AwaitQueuedOpenGLTasks();
        EXPECT_EQ(sim::Live(sim::Object::InteropObject), 0);
        EXPECT_EQ(sim::Live(sim::Object::InteropDevice), 0);
        const auto operations = testsupport::sim::OperationsWithPrefix("wglDX");
        EXPECT_THAT(operations, ElementsAre("wglDXUnregisterObjectNV", "wglDXCloseDeviceNV"));
        for (const auto& call : sim::Trace()) {
            if (call.operation.compare(0, 5, "wglDX") == 0) {
                EXPECT_EQ(call.thread, glThread) << call.operation;
            }
        }
    }

    std::thread::id glThread;
};

TEST_F(Destroy, LastReleaseOnAnotherThreadClosesThroughATask)
{
    testsupport::sim::RunWithin(60s, [this] {
        std::thread releaser([device = std::move(device)]() mutable { device.reset(); });
        releaser.join();
    });
    ExpectClosedOnTheOpenGLThread();
}

TEST_F(Destroy, LastReleaseOnTheOpenGLThreadClosesDirectly)
{
    long interopDevicesAfter = -1, interopObjectsAfter = -1;
    testsupport::sim::RunWithin(60s, [&] {
        OnGL([&] {
            device.reset();
            // Closed before the release returned: a queued close would run after this task.
            interopDevicesAfter = sim::Live(sim::Object::InteropDevice);
            interopObjectsAfter = sim::Live(sim::Object::InteropObject);
        });
    });
    EXPECT_EQ(interopDevicesAfter, 0);
    EXPECT_EQ(interopObjectsAfter, 0);
    ExpectClosedOnTheOpenGLThread();
}

TEST_F(BridgeTest, DeviceWithoutBridgeClosesNothing)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.adapters[0].vendorId = 0x8086;
    sim::SetMachine(machine);
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    EXPECT_EQ(device->GetConnection(), nullptr);
    sim::ClearTrace();
    device.reset();
    EXPECT_TRUE(testsupport::sim::OperationsWithPrefix("wglDX").empty());
}

// Threads that each open a device of one of two adapters, take its bridge, move a picture into
// an OpenGL frame and release everything, many times over: no deadlock, no leak.
TEST_F(BridgeTest, ManyThreadsOpenUseAndReleaseDevicesWithBridges)
{
    sim::SetMachine(TwoNvidiaAdapters());
    OnGL([this] { shaders = std::make_unique<ShaderStorage>(); });
    const Nv12Picture picture = BarsAndGradient(32, 16);
    std::atomic<int> failures{0};
    testsupport::sim::RunWithin(120s, [&] {
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                for (unsigned round = 0; round < 8; ++round) {
                    try {
                        DevicePtr own = Tarsil::Proc::OpenDeviceD3D9((t + round) % 2);
                        ConnectD3D92OpenGL* connection = own->GetConnection();
                        if (!connection) {
                            ++failures;
                            continue;
                        }
                        CComPtr<IDirect3DSurface9> source = own->CreateRenderTargetSurface(32, 16, nv12);
                        Write(source, picture);
                        OnGL([&] {
                            FramePtr target = Frame::Create();
                            target->Allocate(PixFmt::RGB24, 32, 16);
                            connection->MoveData2OGL(source, target, *shaders);
                        });
                    } catch (const std::exception& error) {
                        std::fprintf(stderr, "%s\n", error.what());
                        ++failures;
                    }
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    });
    EXPECT_EQ(failures.load(), 0);
    AwaitQueuedOpenGLTasks();
    EXPECT_EQ(sim::Live(sim::Object::InteropDevice), 0);
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);
}

}  // namespace
