// Wrapping a caller's surface as a frame and releasing the frame: heap allocations per frame
// (at most two) and the time against a baseline of one surface reference round trip.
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
std::atomic<unsigned long long> allocations{0};
}  // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
CComPtr<IDirect3DSurface9> surface;
double allocationsPerFrame = -1;

void BM_SurfaceReferenceBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        CComPtr<IDirect3DSurface9> copy = surface;
        benchmark::DoNotOptimize(copy.p);
    }
}

void BM_CreateFrameOnCallersSurface(benchmark::State& state)
{
    const Tarsil::Conf::FrameInfo info{1920, 1088, 1, 1};
    const unsigned long long before = allocations.load();
    for (auto _ : state) {
        auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, info, CComPtr<IDirect3DSurface9>(surface));
        benchmark::DoNotOptimize(frame.get());
    }
    const unsigned long long made = allocations.load() - before;
    allocationsPerFrame = static_cast<double>(made) / static_cast<double>(state.iterations());
    state.counters["allocs/frame"] = allocationsPerFrame;
}

BENCHMARK(BM_SurfaceReferenceBaseline);
BENCHMARK(BM_CreateFrameOnCallersSurface);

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
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    surface = device->CreateSurfaces(1920, 1088, true, static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2')), 1)[0];

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto baseline = reporter.times.find("BM_SurfaceReferenceBaseline");
    const auto frame = reporter.times.find("BM_CreateFrameOnCallersSurface");
    if (baseline != reporter.times.end() && frame != reporter.times.end() && baseline->second > 0)
        std::printf("frame create + release / surface reference round trip = %.2f\n", frame->second / baseline->second);
    std::printf("heap allocations per frame: %.2f (limit 2)\n", allocationsPerFrame);
    const bool ok = allocationsPerFrame >= 0 && allocationsPerFrame <= 2.0;

    surface.Release();
    device.reset();
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
