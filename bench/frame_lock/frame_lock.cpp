// Lock + GetPlane(0) + GetPlaneConst(1) + GetFrame + Unlock on an NV12 frame against the bare
// LockRect + UnlockRect pair on a surface of the same kind, in one run. Prints the ratio (at most
// 2 is required) and the heap allocations of the frame path (none are allowed); the exit code is
// 1 when either is exceeded.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Sim/Machine.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

namespace {

std::atomic<bool> countingAllocations{false};
std::atomic<unsigned long long> allocations{0};

void* Allocate(std::size_t size)
{
    if (countingAllocations.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

const D3DFORMAT nv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));
const FrameInfo kInfo{1920, 1080, 1, 1};

void BareLockRect(benchmark::State& state)
{
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    CComPtr<IDirect3DSurface9> surface =
        device->CreateSurfaces(kInfo.width, kInfo.height, true, nv12, 1).front();
    D3DLOCKED_RECT rect{};
    for (auto _ : state) {
        surface->LockRect(&rect, nullptr, 0);
        benchmark::DoNotOptimize(rect.pBits);
        surface->UnlockRect();
    }
}

void FrameLockAndPlanes(benchmark::State& state)
{
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    boost::intrusive_ptr<DataVideoD3D9> frame = device->CreateDataVideoD3D9(PixFmt::NV12, kInfo);
    IDataVideo& video = *frame;
    const IDataVideo& constVideo = *frame;
    const unsigned long long before = allocations.load();
    countingAllocations = true;
    for (auto _ : state) {
        frame->Lock(0);
        auto luma = video.GetPlane(0);
        auto chroma = constVideo.GetPlaneConst(1);
        const AVFrame& av = constVideo.GetFrame();
        benchmark::DoNotOptimize(luma);
        benchmark::DoNotOptimize(chroma);
        benchmark::DoNotOptimize(av.data[1]);
        frame->Unlock();
    }
    countingAllocations = false;
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}

BENCHMARK(BareLockRect);
BENCHMARK(FrameLockAndPlanes);

// Keeps the time per iteration of each benchmark next to the console output: the median when
// repetitions are asked for, otherwise the mean of its runs.
class Recorder : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[name] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Iteration && run.iterations != 0) {
                sums[name].first += run.GetAdjustedRealTime();
                sums[name].second += 1;
                if (auto counter = run.counters.find("allocations"); counter != run.counters.end())
                    frameAllocations += static_cast<unsigned long long>(counter->second.value);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Nanoseconds per iteration, or 0 when the benchmark did not run.
    double Nanoseconds(const std::string& name) const
    {
        if (auto median = medians.find(name); median != medians.end())
            return median->second;
        auto sum = sums.find(name);
        return sum == sums.end() ? 0.0 : sum->second.first / sum->second.second;
    }

    unsigned long long frameAllocations = 0;

private:
    std::map<std::string, double> medians;
    std::map<std::string, std::pair<double, int>> sums;
};

}  // namespace

int main(int argc, char** argv)
{
    // The trace's formatting would weigh on both paths alike and hide the frame's own cost.
    sim::SetTraceEnabled(false);
    benchmark::Initialize(&argc, argv);
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();

    const double bare = recorder.Nanoseconds("BareLockRect");
    const double frame = recorder.Nanoseconds("FrameLockAndPlanes");
    if (bare <= 0 || frame <= 0) {
        std::printf("both benchmarks must run for the ratio\n");
        return 0;
    }
    const double ratio = frame / bare;
    std::printf("frame path / bare LockRect+UnlockRect: %.2f (limit 2.00)\n", ratio);
    std::printf("heap allocations on the frame path: %llu (limit 0)\n", recorder.frameAllocations);
    return ratio <= 2.0 && recorder.frameAllocations == 0 ? 0 : 1;
}
