// Opening a live device through the registry and dropping the reference, against a baseline of
// one boost::mutex lock and unlock plus one atomic increment and decrement: the registry must
// cost within 3x of it. With 8 threads at once no open may fail and no count may be lost.
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Sim/Machine.h>

#include <benchmark/benchmark.h>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>

namespace {

boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> liveDevice;
std::atomic<long> openErrors{0};

boost::mutex baselineMutex;
std::atomic<unsigned int> baselineCount{0};

void BM_MutexAndCounterBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        baselineMutex.lock();
        baselineMutex.unlock();
        baselineCount.fetch_add(1, std::memory_order_relaxed);
        baselineCount.fetch_sub(1, std::memory_order_acq_rel);
        benchmark::ClobberMemory();
    }
}

void BM_OpenDeviceAndRelease(benchmark::State& state)
{
    for (auto _ : state) {
        try {
            auto device = Tarsil::Proc::OpenDeviceD3D9(0);
            benchmark::DoNotOptimize(device.get());
            if (device.get() != liveDevice.get())
                ++openErrors;
        } catch (...) {
            ++openErrors;
        }
    }
}

BENCHMARK(BM_MutexAndCounterBaseline);
BENCHMARK(BM_OpenDeviceAndRelease);
BENCHMARK(BM_MutexAndCounterBaseline)->Threads(8)->UseRealTime();
BENCHMARK(BM_OpenDeviceAndRelease)->Threads(8)->UseRealTime();

// Keeps the time per iteration of every run, by name, besides printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    sim::SetTraceEnabled(false);
    liveDevice = Tarsil::Proc::OpenDeviceD3D9(0);

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool ok = true;
    const auto baseline = reporter.times.find("BM_MutexAndCounterBaseline");
    const auto registry = reporter.times.find("BM_OpenDeviceAndRelease");
    if (baseline != reporter.times.end() && registry != reporter.times.end() && baseline->second > 0) {
        const double ratio = registry->second / baseline->second;
        std::printf("OpenDeviceD3D9 + release / baseline = %.2f (limit 3.00)\n", ratio);
        ok = ok && ratio <= 3.0;
    }
    const unsigned int count = liveDevice->GetRefCount();
    std::printf("open errors: %ld, device reference count after the runs: %u (expected 1)\n", openErrors.load(),
                count);
    ok = ok && openErrors.load() == 0 && count == 1;
    liveDevice.reset();
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
