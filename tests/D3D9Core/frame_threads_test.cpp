// SPDX-License-Identifier: BSD-2-Clause
// A frame, its clones and their device released from different threads, in every order and all
// at once: each object dies exactly once, with its last handle, and nothing stays alive.
#include <sim/FrameTestSupport.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace testsupport::sim;

namespace {

using FrameThreads = FrameTest;

// The handles of one frame family: the device, the frame and two clones.
struct Family {
    boost::intrusive_ptr<const Tarsil::IRefCountable> handles[4];
};

Family MakeFamily(boost::intrusive_ptr<DeviceD3D9> device, bool lockOne)
{
    auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{64, 48, 1, 1});
    frame->SetTimeStamp(1);
    auto shallow = Video(frame).Clone(Tarsil::CloneMode::Shallow);
    auto writable = Video(frame).Clone(Tarsil::CloneMode::ShallowWritable);
    // A frame released while it holds the lock must not leave the surface locked.
    if (lockOne)
        Frame(writable).Lock(0);
    Family family;
    family.handles[0] = device;
    family.handles[1] = frame;
    family.handles[2] = shallow;
    family.handles[3] = writable;
    return family;
}

TEST_F(FrameThreads, EveryReleaseOrderOnItsOwnThreadFreesEverythingOnce)
{
    std::vector<int> order = {0, 1, 2, 3};
    do {
        for (bool lockOne : {false, true}) {
            SCOPED_TRACE(
                ::testing::Message() << "order " << order[0] << order[1] << order[2] << order[3]
                                     << (lockOne ? " locked" : ""));
            Family family = MakeFamily(Tarsil::Proc::OpenDeviceD3D9(0), lockOne);
            // The fixture's own handle would keep the device; it goes with the family's handles.
            device.reset();
            for (int index : order) {
                std::thread releaser([handle = std::move(family.handles[index])]() mutable { handle.reset(); });
                releaser.join();
            }
            EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
            // The registry forgot the device: the adapter gets a new one.
            device = Tarsil::Proc::OpenDeviceD3D9(0);
            EXPECT_EQ(device->GetRefCount(), 1u);
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(FrameThreads, ConcurrentReleasesOfManyFamiliesLeaveNothingAlive)
{
    constexpr int kRounds = 25;
    constexpr int kThreads = 4;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<Family> families;
        for (int i = 0; i < kThreads; ++i)
            families.push_back(MakeFamily(device, i % 2 == 1));
        if (round % 2 == 1)
            device.reset();  // then the last frame handle destroys the device

        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // Thread t takes handle t of every family, so each family dies across all threads.
            std::vector<boost::intrusive_ptr<const Tarsil::IRefCountable>> mine;
            for (Family& family : families)
                mine.push_back(std::move(family.handles[(t + round) % 4]));
            threads.emplace_back([&go, mine = std::move(mine)]() mutable {
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                mine.clear();
            });
        }
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_EQ(sim::Live(sim::Object::Surface), 0) << "round " << round;
        if (!device)
            device = Tarsil::Proc::OpenDeviceD3D9(0);
        EXPECT_EQ(device->GetRefCount(), 1u) << "round " << round;
    }
}

}  // namespace
