// Wrapping a caller's surface as a frame and releasing the frame: heap allocations per frame
// (at most two) and the time against a baseline of one surface reference round trip.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <D3D9Sim/Machine.h>

#include <benchmark/benchmark.h>

#include <AllocationCounter.h>
#include <BenchMain.h>
#include <RatioReporter.h>

namespace {

boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
CComPtr<IDirect3DSurface9> surface;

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
    const bench::AllocationCount allocations;
    for (auto _ : state) {
        auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, info, CComPtr<IDirect3DSurface9>(surface));
        benchmark::DoNotOptimize(frame.get());
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations.Made()) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_SurfaceReferenceBaseline);
BENCHMARK(BM_CreateFrameOnCallersSurface);

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    sim::SetTraceEnabled(false);
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    surface = device->CreateSurfaces(1920, 1088, true, Tarsil::Proc::nv12D3DFormat, 1)[0];

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();

    reporter.Ratio(
        "frame create + release / surface reference round trip", "BM_CreateFrameOnCallersSurface",
        "BM_SurfaceReferenceBaseline");
    reporter.Limit(
        "heap allocations per frame", reporter.Counter("BM_CreateFrameOnCallersSurface", "allocs/frame"), 2.0);

    surface.Release();
    device.reset();
    return reporter.Finish();
}
