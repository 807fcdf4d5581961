// SPDX-License-Identifier: BSD-2-Clause
// Frame creation, two ways, each against the bare work it stands for, and its heap allocations:
//   a frame on a new decoder surface (CreateDataVideoD3D9 of a format and a size) against the
//   bare IDirectXVideoDecoderService::CreateSurface of the same surface and its release: limit 1.2;
//   a frame on a caller's surface against a frame written by hand that holds what DataVideoD3D9
//   holds and makes the same platform calls and reference changes (the caller's surface
//   reference taken over, the surface described, one device reference; all released with the
//   frame): limit 1.3; at most two heap allocations per frame.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <D3D9Sim/Machine.h>

#include <dxva2api.h>

#include <benchmark/benchmark.h>

#include <AllocationCounter.h>
#include <BenchMain.h>
#include <RatioReporter.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const D3DFORMAT kNv12 = Tarsil::Proc::nv12D3DFormat;
const Tarsil::Conf::FrameInfo kInfo{1920, 1080, 1, 1};

boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
CComPtr<IDirectXVideoDecoderService> decoderService;
CComPtr<IDirect3DSurface9> surface;

void BM_DecoderSurfaceBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        CComPtr<IDirect3DSurface9> made;
        if (FAILED(decoderService->CreateSurface(
                1920, 1088, 0, kNv12, D3DPOOL_DEFAULT, 0, DXVA2_VideoDecoderRenderTarget, &made.p, nullptr)))
            state.SkipWithError("CreateSurface failed");
        benchmark::DoNotOptimize(made.p);
    }
}

void BM_CreateFrame(benchmark::State& state)
{
    for (auto _ : state) {
        auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, kInfo);
        benchmark::DoNotOptimize(frame.get());
    }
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

void BM_HandWrittenFrameBaseline(benchmark::State& state)
{
    const Tarsil::Conf::FrameInfo info{1920, 1088, 1, 1};
    for (auto _ : state) {
        auto* frame =
            new HandWrittenFrame(Tarsil::PixFmt::NV12, info, device.get(), CComPtr<IDirect3DSurface9>(surface));
        frame->references.fetch_add(1, std::memory_order_relaxed);
        benchmark::DoNotOptimize(frame);
        if (frame->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete frame;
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

BENCHMARK(BM_DecoderSurfaceBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreateFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HandWrittenFrameBaseline);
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

    reporter.Ratio("frame on a new surface + release", "BM_CreateFrame", "BM_DecoderSurfaceBaseline", 1.2);
    reporter.Ratio(
        "frame on a caller's surface + release", "BM_CreateFrameOnCallersSurface", "BM_HandWrittenFrameBaseline", 1.3);
    reporter.Limit(
        "heap allocations per frame", reporter.Counter("BM_CreateFrameOnCallersSurface", "allocs/frame"), 2.0);

    surface.Release();
    decoderService.Release();
    device.reset();
    return reporter.Finish();
}
