// SPDX-License-Identifier: BSD-2-Clause
// Opening a live device through the registry and dropping the reference, against a baseline of
// one boost::mutex lock and unlock plus one atomic increment and decrement: the registry must
// cost within 3x of it, on one thread and on 8 threads at once (unpinned: the threads contend as
// the system schedules them, for the registry and for the baseline's mutex alike). No open may
// fail and no count may be lost.
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Sim/Machine.h>

#include <benchmark/benchmark.h>
#include <boost/thread/mutex.hpp>

#include <BenchMain.h>
#include <RatioReporter.h>

#include <atomic>
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    sim::SetTraceEnabled(false);
    liveDevice = Tarsil::Proc::OpenDeviceD3D9(0);

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();

    reporter.Ratio("OpenDeviceD3D9 + release", "BM_OpenDeviceAndRelease", "BM_MutexAndCounterBaseline", 3.0);
    reporter.Ratio(
        "OpenDeviceD3D9 + release, 8 threads", "BM_OpenDeviceAndRelease/real_time/threads:8",
        "BM_MutexAndCounterBaseline/real_time/threads:8", 3.0);
    const unsigned int count = liveDevice->GetRefCount();
    std::printf("open errors: %ld, device reference count after the runs: %u (expected 1)\n", openErrors.load(), count);
    if (openErrors.load() != 0 || count != 1)
        reporter.Fail();
    liveDevice.reset();
    return reporter.Finish();
}
