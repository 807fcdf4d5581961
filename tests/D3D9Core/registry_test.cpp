// SPDX-License-Identifier: BSD-2-Clause
// The device registry: one live device per adapter, shared by every caller, gone with its last
// handle, also when handles are taken and dropped on many threads at once.
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <errors/LogCapture.h>
#include <sim/SimTest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::OpenDeviceD3D9;
using DevicePtr = boost::intrusive_ptr<DeviceD3D9>;
using namespace std::chrono_literals;

namespace {

class Registry : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        sim::Machine machine = sim::BuiltinMachine();
        machine.adapters.push_back(sim::Adapter{});
        machine.adapters[1].description = "second adapter";
        sim::SetMachine(machine);
    }
};

TEST_F(Registry, SameAdapterGivesTheSameDeviceWithOneMoreReference)
{
    DevicePtr first = OpenDeviceD3D9(0);
    EXPECT_EQ(first->GetRefCount(), 1u);
    DevicePtr second = OpenDeviceD3D9(0);
    EXPECT_EQ(second.get(), first.get());
    EXPECT_EQ(first->GetRefCount(), 2u);
    DevicePtr third = OpenDeviceD3D9(0);
    EXPECT_EQ(first->GetRefCount(), 3u);
    second.reset();
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3D9::CreateDevice"), 1u);
}

TEST_F(Registry, TwoAdaptersGiveTwoDevices)
{
    DevicePtr zero = OpenDeviceD3D9(0);
    DevicePtr one = OpenDeviceD3D9(1);
    EXPECT_NE(zero.get(), one.get());
    EXPECT_NE(zero->DeviceHandle(), one->DeviceHandle());
    EXPECT_EQ(sim::Live(sim::Object::Device), 2);

    // Releasing one leaves the other's entry alone.
    zero.reset();
    DevicePtr oneAgain = OpenDeviceD3D9(1);
    EXPECT_EQ(oneAgain.get(), one.get());
    EXPECT_EQ(one->GetRefCount(), 2u);
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3D9::CreateDevice"), 2u);
}

TEST_F(Registry, AfterTheLastReleaseTheNextOpenCreatesANewDevice)
{
    DevicePtr device = OpenDeviceD3D9(0);
    device.reset();
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);

    device = OpenDeviceD3D9(0);
    EXPECT_EQ(device->GetRefCount(), 1u);
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3D9::CreateDevice"), 2u);
}

// A failing creation leaves the registry as it was and the mutex free, whether it fails before
// the device object exists or after (then the object dies inside the registry's own call).
struct FailingCreation {
    const char* name;
    unsigned int adapter;
    std::vector<sim::Fault> faults;
};

void PrintTo(const FailingCreation& c, std::ostream* os)
{
    *os << c.name;
}

class RegistryFailure : public Registry, public ::testing::WithParamInterface<FailingCreation> {};

TEST_P(RegistryFailure, LeavesTheRegistryAsItWas)
{
    DevicePtr zero = OpenDeviceD3D9(0);
    testsupport::sim::InjectFaults(GetParam().faults);

    testsupport::sim::RunWithin(10s, [&] {
        const auto caught = testsupport::errors::Capture([&] { OpenDeviceD3D9(GetParam().adapter); });
        EXPECT_NE(caught.form, testsupport::errors::Form::None);

        sim::ClearFaults();
        DevicePtr zeroAgain = OpenDeviceD3D9(0);
        EXPECT_EQ(zeroAgain.get(), zero.get());
        EXPECT_EQ(zero->GetRefCount(), 2u);

        DevicePtr one = OpenDeviceD3D9(1);
        ASSERT_TRUE(one);
        EXPECT_NE(one.get(), zero.get());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryFailure,
    ::testing::Values(
        FailingCreation{"AdapterBeyondTheMachine", 7, {}},
        FailingCreation{"BeforeTheObject", 1, {{"IDirect3D9::CreateDevice", 1, E_FAIL, 0}}},
        FailingCreation{"AfterTheObject", 1, {{"IDirect3D9::CheckDeviceFormatConversion", 0, E_FAIL, 0}}},
        FailingCreation{"AtTheLastStep", 1, {{"IDirect3D9::GetAdapterIdentifier", 1, E_FAIL, 0}}}),
    testsupport::sim::ByName());

TEST_F(Registry, ReleaseOnAnotherThreadRemovesTheEntry)
{
    DevicePtr device = OpenDeviceD3D9(0);
    std::thread([moved = std::move(device)]() mutable { moved.reset(); }).join();
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);

    DevicePtr fresh = OpenDeviceD3D9(0);
    EXPECT_EQ(fresh->GetRefCount(), 1u);
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3D9::CreateDevice"), 2u);
}

// Many threads open and release one adapter while its device keeps dying and being re-created
// on whichever thread drops the last handle. A dying device handed out again would be destroyed
// under its new holder (a use after free, then a second destruction), so each handle is used
// while it is held.
TEST_F(Registry, ConcurrentOpensNeverGetADyingDevice)
{
    constexpr int threadCount = 6;
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    std::atomic<long> opens{0};
    std::atomic<long> faults{0};
    std::atomic<bool> stop{false};
    // Every creation logs its runtime loading once; the trace keeps only the latest calls.
    testsupport::errors::LogCapture log;

    // Keeps a handle now and then, so the device sometimes survives a burst of releases, and
    // drops it on its own thread.
    std::thread keeper([&] {
        while (!stop.load()) {
            DevicePtr kept = OpenDeviceD3D9(0);
            std::this_thread::sleep_for(2ms);
            kept.reset();
            std::this_thread::sleep_for(1ms);
        }
    });

    std::vector<std::thread> workers;
    for (int t = 0; t < threadCount; ++t) {
        workers.emplace_back([&, t] {
            while (std::chrono::steady_clock::now() < end) {
                DevicePtr device = OpenDeviceD3D9(0);
                if (!device || device->GetRefCount() < 1 || !device->Handle() || !device->DeviceHandle() ||
                    device->GetSupportedPixFmts().size() != 2)
                    ++faults;
                if (t % 3 == 0) {
                    // Use the device through Direct3D while holding it.
                    auto surface = device->CreateRenderTargetSurface(16, 16, D3DFMT_X8R8G8B8);
                    if (!surface)
                        ++faults;
                }
                ++opens;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    stop = true;
    keeper.join();

    EXPECT_EQ(faults.load(), 0);
    EXPECT_GT(opens.load(), threadCount);
    // Devices died and were re-created during the run.
    EXPECT_GT(log.Find("try load D3D9 WDDM version(Direct3DCreate9Ex)").size(), 1u);
    EXPECT_EQ(sim::Live(sim::Object::Device), 0);
    EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
}

}  // namespace
