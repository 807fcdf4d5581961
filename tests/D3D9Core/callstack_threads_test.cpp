// SPDX-License-Identifier: BSD-2-Clause
// The first error that a new thread raises costs what any later one costs: the call-stack text is
// symbolised from one state for the whole process, so no thread reads the modules' debug
// information again or keeps a copy of it.
#include <D3D9Core/DeviceD3D9.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Resident memory of the process. The symbolising library maps its tables with mmap rather than
// taking them from malloc, so malloc's statistics do not see what it keeps; resident pages do. The
// threads run one after another, so each reuses the stack and the malloc arena of the one before
// and those do not add up.
long long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// CPU time of the calling thread: what the raise itself costs, whatever else the machine runs.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Raised {
    double seconds = 0;
    std::string what;
};

// One library error, the first of a new thread, raised and caught there.
Raised RaiseOnNewThread()
{
    Raised raised;
    std::thread thread([&raised] {
        const double start = ThreadSeconds();
        try {
            Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(static_cast<Tarsil::PixFmt>(120));
        } catch (const std::logic_error& error) {
            raised.seconds = ThreadSeconds() - start;
            raised.what = error.what();
        }
    });
    thread.join();
    return raised;
}

TEST(CallStackThreads, EachNewThreadsFirstErrorIsCheapAndKeepsNoMemory)
{
    // The process's first error may build what every later one shares.
    const Raised first = RaiseOnNewThread();
    ASSERT_NE(first.what.find("PixFmt2d3dfmt", first.what.find('\n')), std::string::npos) << first.what;

    const long long before = ResidentBytes();
    double slowest = 0;
    for (int thread = 0; thread < 10; ++thread) {
        const Raised raised = RaiseOnNewThread();
        // Still symbolised: a cheap but empty stack would pass the limits below.
        EXPECT_NE(raised.what.find("PixFmt2d3dfmt", raised.what.find('\n')), std::string::npos) << raised.what;
        EXPECT_LE(raised.seconds, 0.010) << "thread " << thread;
        slowest = std::max(slowest, raised.seconds);
    }
    const long long growth = ResidentBytes() - before;
    EXPECT_LE(growth, 4LL << 20) << "resident memory grew by " << growth / 1024 << " KiB over ten threads";
    std::printf(
        "first error %.1f ms; each later thread's first error at most %.2f ms; resident growth over ten threads %lld "
        "KiB\n",
        first.seconds * 1e3, slowest * 1e3, growth / 1024);
}

TEST(CallStackThreads, ThreadsRaisingTheirFirstErrorsAtOnceAllGetTheStack)
{
    constexpr int threads = 8;
    std::atomic<int> waiting{threads};
    std::vector<std::string> stacks(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            // All start together, so that the first symbolising of the process meets the others.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            try {
                Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(static_cast<Tarsil::PixFmt>(120));
            } catch (const std::logic_error& error) {
                stacks[t] = error.what();
            }
        });
    }
    for (std::thread& thread : running)
        thread.join();
    for (const std::string& what : stacks) {
        const auto feed = what.find('\n');
        ASSERT_NE(feed, std::string::npos) << what;
        EXPECT_EQ(what.compare(feed + 1, 4, " 0# "), 0) << what;
        EXPECT_NE(what.find("PixFmt2d3dfmt", feed), std::string::npos) << what;
        EXPECT_NE(what.find("DeviceD3D9.cpp:", feed), std::string::npos) << what;
    }
}

}  // namespace
