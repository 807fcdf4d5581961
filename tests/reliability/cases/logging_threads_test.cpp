// SPDX-License-Identifier: BSD-2-Clause
// Many threads logging at the same moment through the library: every line arrives whole, and the
// ThreadSanitizer build reports nothing of ours (glibc's time-zone code is suppressed by name).
#include <errors/LogCapture.h>
#include <sim/FrameTestSupport.h>

#include <D3D9Core/DeviceHolderD3D9.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace testsupport::sim;

using LoggingThreads = testsupport::sim::SimTest;

TEST_F(LoggingThreads, DeepClonesOnEightThreadsLogEveryLine)
{
    constexpr int threads = 8;
    constexpr int clonesPerThread = 50;
    const std::string warning = "DataVideoD3D9::Clone: Deep mode is disabled, Shallow copy was done! ";
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    std::vector<FramePtr> frames;
    for (int i = 0; i < threads; ++i)
        frames.push_back(device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{16, 16, 1, 1}));

    testsupport::errors::LogCapture capture;
    std::atomic<int> ready{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&, i] {
            // Start together, so that the lines are written at the same moments.
            ready.fetch_add(1);
            while (ready.load() < threads) {
            }
            for (int n = 0; n < clonesPerThread; ++n)
                EXPECT_NE(Video(frames[i]).Clone(Tarsil::CloneMode::Deep), nullptr);
        });
    }
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(capture.Find(warning).size(), static_cast<size_t>(threads * clonesPerThread));
    for (const testsupport::errors::LogLine& line : capture.Find(warning))
        EXPECT_EQ(line.severity, google::GLOG_WARNING);
}

}  // namespace
