// The first error that a new thread raises costs what any later one costs: the call-stack text is
// symbolised from one state for the whole process, so no thread reads the modules' debug
// information again or keeps a copy of it.
#include <D3D9Core/DeviceD3D9.h>

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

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
    for (int thread = 0; thread < 10; ++thread) {
        const Raised raised = RaiseOnNewThread();
        // Still symbolised: a cheap but empty stack would pass the limits below.
        EXPECT_NE(raised.what.find("PixFmt2d3dfmt", raised.what.find('\n')), std::string::npos) << raised.what;
        EXPECT_LE(raised.seconds, 0.010) << "thread " << thread;
    }
    const long long growth = ResidentBytes() - before;
    EXPECT_LE(growth, 4LL << 20) << "resident memory grew by " << growth / 1024 << " KiB over ten threads";
    std::printf("first error: %.1f ms; resident growth over ten threads: %lld KiB\n", first.seconds * 1e3, growth / 1024);
}

}  // namespace
