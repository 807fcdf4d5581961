// SPDX-License-Identifier: BSD-2-Clause
// Frame creation, two ways, each against the bare work it stands for, and its heap allocations:
//   a frame on a new decoder surface (CreateDataVideoD3D9 of a format and a size) against the
//   bare IDirectXVideoDecoderService::CreateSurface of the same surface and its release, timed in
//   alternating pairs: limit 1.2;
//   a frame on a caller's surface against a frame written by hand that holds what DataVideoD3D9
//   holds and makes the same platform calls and reference changes (the caller's surface
//   reference taken over, the surface described, one device reference; all released with the
//   frame), timed in alternating batches: limit 1.3; at most two heap allocations per frame.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <D3D9Sim/Machine.h>

#include <dxva2api.h>

#include <benchmark/benchmark.h>

#include <AllocationCounter.h>
#include <BenchMain.h>
#include <PairedRuns.h>
#include <RatioReporter.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const D3DFORMAT kNv12 = Tarsil::Proc::nv12D3DFormat;
const Tarsil::Conf::FrameInfo kInfo{1920, 1080, 1, 1};
constexpr int kSurfacePairs = 200;  // per repetition

boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
CComPtr<IDirectXVideoDecoderService> decoderService;
CComPtr<IDirect3DSurface9> surface;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool surfaceRefused = false;

// Seconds of one bare decoder surface made and released.
double BareDecoderSurface()
{
    const auto start = Clock::now();
    {
        CComPtr<IDirect3DSurface9> made;
        if (FAILED(decoderService->CreateSurface(
                1920, 1088, 0, kNv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoDecoderRenderTarget, &made.p, nullptr)))
            surfaceRefused = true;
        benchmark::DoNotOptimize(made.p);
    }
    return Seconds(start);
}

// Seconds of one frame on a new surface made and released.
double FrameOnNewSurface()
{
    const auto start = Clock::now();
    {
        auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, kInfo);
        benchmark::DoNotOptimize(frame.get());
    }
    return Seconds(start);
}

// Each of some 60 us, mostly the clearing of the new surface's 3 MB, which a parallel build slows
// by phases: timed in alternating pairs (bench::TimePairs).
void BM_NewSurfaceAgainstBareSurface(benchmark::State& state)
{
    bench::TimePairs(state, FrameOnNewSurface, BareDecoderSurface);
    if (surfaceRefused)
        state.SkipWithError("CreateSurface failed");
}

// What a DataVideoD3D9 holds, in its order.
struct HandWrittenFrame {
    std::atomic<unsigned int> references{0};
    long long duration = LLONG_MIN;
    long long timeStamp = LLONG_MIN;
    Tarsil::PixFmt pixFmt;
    Tarsil::Conf::FrameInfo frameInfo;
    D3DSURFACE_DESC surfaceDesc;
    D3DLOCKED_RECT lockedRect;
    AVFrame avFrame;
    unsigned int lockFlags = 0;
    bool writableClone = false;
    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> deviceRef;
    CComPtr<IDirect3DSurface9> surface;

    HandWrittenFrame(
        Tarsil::PixFmt pixFmt, const Tarsil::Conf::FrameInfo& info, Tarsil::Proc::DeviceD3D9* device,
        CComPtr<IDirect3DSurface9>&& given)
        : pixFmt(pixFmt), frameInfo(info), deviceRef(device)
    {
        std::memset(&surfaceDesc, 0, sizeof(surfaceDesc));
        given->GetDesc(&surfaceDesc);
        std::memset(&lockedRect, 0, sizeof(lockedRect));
        std::memset(&avFrame, 0, sizeof(avFrame));
        surface.Attach(given.Detach());
    }
};

const Tarsil::Conf::FrameInfo kCallersInfo{1920, 1088, 1, 1};
constexpr int kPairs = 20;  // per repetition
// Frames per timed batch of the paired benchmark: some 100 us, far above the clock's resolution.
constexpr int kBatch = 2000;
// Seconds per frame of a batch of frames on the caller's surface, each released at once.
double CallersSurfaceFrames()
{
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
        auto frame =
            device->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, kCallersInfo, CComPtr<IDirect3DSurface9>(surface));
        benchmark::DoNotOptimize(frame.get());
    }
    return Seconds(start) / kBatch;
}

// The same with hand-written frames.
double HandWrittenFrames()
{
    const auto start = Clock::now();
    for (int i = 0; i < kBatch; ++i) {
        auto* frame =
            new HandWrittenFrame(Tarsil::PixFmt::NV12, kCallersInfo, device.get(), CComPtr<IDirect3DSurface9>(surface));
        frame->references.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(frame);
        if (frame->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete frame;
    }
    return Seconds(start) / kBatch;
}

// Frames on a caller's surface and hand-written frames in alternating batches (bench::TimePairs),
// so that both meet the same moments of a loaded machine: at some 60 ns a frame, the path and its
// baseline react differently to what other programs do to the caches, and separate repetitions
// may each meet another phase of that load.
void BM_CallersSurfaceAgainstHandWritten(benchmark::State& state)
{
    bench::TimePairs(state, CallersSurfaceFrames, HandWrittenFrames);
}

void BM_CreateFrameOnCallersSurface(benchmark::State& state)
{
    const bench::AllocationCount allocations;
    for (auto _ : state) {
        auto frame =
            device->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, kCallersInfo, CComPtr<IDirect3DSurface9>(surface));
        benchmark::DoNotOptimize(frame.get());
    }
    state.counters["allocs/frame"] = static_cast<double>(allocations.Made()) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_NewSurfaceAgainstBareSurface)->Iterations(kSurfacePairs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CallersSurfaceAgainstHandWritten)->Iterations(kPairs);
BENCHMARK(BM_CreateFrameOnCallersSurface);

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    sim::SetTraceEnabled(false);
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    // The device's own decoder service, reached as the library reaches it.
    auto* manager = static_cast<IDirect3DDeviceManager9*>(device->Handle());
    HANDLE handle = nullptr;
    if (FAILED(manager->OpenDeviceHandle(&handle)) ||
        FAILED(manager->GetVideoService(
            handle, __uuidof(IDirectXVideoDecoderService), reinterpret_cast<void**>(&decoderService.p)))) {
        std::fprintf(stderr, "the device's decoder service cannot be reached\n");
        return 1;
    }
    manager->CloseDeviceHandle(handle);
    surface = device->CreateSurfaces(1920, 1088, true, kNv12, 1)[0];

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();

    reporter.PairRatio(
        "frame on a new surface + release",
        "BM_NewSurfaceAgainstBareSurface/iterations:" + std::to_string(kSurfacePairs),
        "the bare decoder surface + release", 1.2);
    reporter.PairRatio(
        "frame on a caller's surface + release",
        "BM_CallersSurfaceAgainstHandWritten/iterations:" + std::to_string(kPairs), "a hand-written frame + release",
        1.3);
    reporter.Limit(
        "heap allocations per frame", reporter.Counter("BM_CreateFrameOnCallersSurface", "allocs/frame"), 2.0);

    surface.Release();
    decoderService.Release();
    device.reset();
    return reporter.Finish();
}
