// SPDX-License-Identifier: BSD-2-Clause
// Surface copies at 1920x1080, each against a baseline measured in the same run:
//   surface_copy_nv12          DeviceD3D9::SurfaceCopy NV12 -> X8R8G8B8
//                              vs the bare IDirect3DDevice9::StretchRect it calls   limit 1.1
//   surface_copy_x8r8g8b8      the same, X8R8G8B8 -> X8R8G8B8                       limit 1.1
//   walk_convert               a new X8R8G8B8 render target, SurfaceCopy of an NV12 frame into it
//                              and the BGR0 frame on it (the probe walk's allocate and convert steps)
//                              vs a buffer of the target surface's size allocated and cleared, as
//                              the stand-in makes a surface's memory, libyuv::NV12ToARGB of the
//                              same frame into it, and the buffer freed            limit 1.15
//   lock_unlock allocations    LockRect + UnlockRect                                limit 0
// and two figures of the stand-in itself, not of the library (what its software GPU costs
// against the libyuv call it is built on):
//   stand-in nv12_to_x8r8g8b8  StretchRect NV12 -> X8R8G8B8 vs libyuv::NV12ToARGB   limit 1.15
//   stand-in copy_x8r8g8b8     StretchRect X8R8G8B8 -> X8R8G8B8 vs libyuv::CopyPlane limit 1.1
// Each path is timed in alternating pairs with its baseline (bench::TimePairs); the repetitions of
// all are interleaved and the ratios compare the lowest minimums (bench::RatioReporter).
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>

#include <D3D9Sim/D3D9Internal.h>
#include <D3D9Sim/Machine.h>

#include <atlbase.h>
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <libyuv.h>

#include <AllocationCounter.h>
#include <BenchMain.h>
#include <PairedRuns.h>
#include <RatioReporter.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace {

constexpr UINT kWidth = 1920;
constexpr UINT kHeight = 1080;
const D3DFORMAT kNv12 = Tarsil::Proc::nv12D3DFormat;
const RECT kAll{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
// The alignment of the stand-in's surface memory.
constexpr size_t kSurfaceAlignment = 64;

sim::d3d9::SurfaceMemory Memory(IDirect3DSurface9* surface)
{
    sim::d3d9::SurfaceMemory memory{};
    sim::d3d9::GetSurfaceMemory(surface, &memory);
    return memory;
}

// The library's device and the surfaces every benchmark uses: an NV12 decoder surface of the
// aligned size (as a decoded frame has), and 32-bit render targets.
struct Surfaces {
    Surfaces()
        : device(Tarsil::Proc::OpenDeviceD3D9(0)),
          d3d(static_cast<IDirect3DDevice9*>(device->DeviceHandle())),
          nv12(device->CreateSurfaces(kWidth, kHeight, true, kNv12, 1).front()),
          rgb(device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8)),
          target(device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8)),
          n(Memory(nv12)),
          r(Memory(rgb)),
          t(Memory(target))
    {
        auto* y = static_cast<uint8_t*>(n.bits);
        for (UINT row = 0; row < n.height; ++row)
            for (UINT x = 0; x < kWidth; ++x)
                y[row * n.pitch + x] = static_cast<uint8_t>(16 + (x / 240 * 29 + row) % 220);
        uint8_t* uv = y + static_cast<size_t>(n.pitch) * n.height;
        for (UINT row = 0; row < n.height / 2; ++row)
            for (UINT x = 0; x < kWidth; ++x)
                uv[row * n.pitch + x] = static_cast<uint8_t>(64 + (x / 240 * 37) % 128);
        libyuv::NV12ToARGB(
            y, n.pitch, uv, n.pitch, static_cast<uint8_t*>(r.bits), r.pitch, static_cast<int>(kWidth),
            static_cast<int>(kHeight));
    }

    const uint8_t* Luma() const { return static_cast<const uint8_t*>(n.bits); }
    const uint8_t* Chroma() const { return Luma() + static_cast<size_t>(n.pitch) * n.height; }

    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
    IDirect3DDevice9* d3d;
    CComPtr<IDirect3DSurface9> nv12;
    CComPtr<IDirect3DSurface9> rgb;
    CComPtr<IDirect3DSurface9> target;
    sim::d3d9::SurfaceMemory n;
    sim::d3d9::SurfaceMemory r;
    sim::d3d9::SurfaceMemory t;
};

Surfaces* surfaces = nullptr;

CComPtr<IDirect3DSurface9>& Source(bool nv12)
{
    return nv12 ? surfaces->nv12 : surfaces->rgb;
}

void SurfaceCopy(bool nv12)
{
    surfaces->device->SurfaceCopy(kAll, Source(nv12), surfaces->target);
}

void BareStretchRect(bool nv12)
{
    if (surfaces->d3d->StretchRect(Source(nv12), &kAll, surfaces->target, &kAll, D3DTEXF_NONE) != D3D_OK)
        throw std::runtime_error("StretchRect failed");
}

void LibyuvNv12ToArgb()
{
    const Surfaces& s = *surfaces;
    libyuv::NV12ToARGB(
        s.Luma(), s.n.pitch, s.Chroma(), s.n.pitch, static_cast<uint8_t*>(s.t.bits), s.t.pitch,
        static_cast<int>(kWidth), static_cast<int>(kHeight));
}

void LibyuvCopyPlane()
{
    const Surfaces& s = *surfaces;
    libyuv::CopyPlane(
        static_cast<const uint8_t*>(s.r.bits), s.r.pitch, static_cast<uint8_t*>(s.t.bits), s.t.pitch,
        static_cast<int>(kWidth * 4), static_cast<int>(kHeight));
}

// The probe walk's allocate and convert steps: the target is made for the frame and released with it.
void WalkConvert()
{
    Surfaces& s = *surfaces;
    const Tarsil::Conf::FrameInfo info{kWidth, kHeight, 1, 1};
    CComPtr<IDirect3DSurface9> made = s.device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8);
    s.device->SurfaceCopy(kAll, s.nv12, made);
    auto frame = s.device->CreateDataVideoD3D9(Tarsil::PixFmt::BGR0, info, std::move(made));
    benchmark::DoNotOptimize(frame.get());
}

void AllocateClearAndConvert()
{
    const Surfaces& s = *surfaces;
    const size_t bytes = s.t.size;
    const std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        static_cast<uint8_t*>(std::aligned_alloc(kSurfaceAlignment, bytes)), &std::free);
    if (!buffer)
        throw std::bad_alloc();
    std::memset(buffer.get(), 0, bytes);
    libyuv::NV12ToARGB(
        s.Luma(), s.n.pitch, s.Chroma(), s.n.pitch, buffer.get(), s.t.pitch, static_cast<int>(kWidth),
        static_cast<int>(kHeight));
    benchmark::DoNotOptimize(buffer.get());
}

using Step = std::function<void()>;

double Seconds(const Step& step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A path and its baseline in alternating pairs (bench::TimePairs): at some 0.3 to 0.7 ms each,
// both bound by memory bandwidth, which a parallel build takes by phases that separate
// repetitions need not meet alike.
void Paired(benchmark::State& state, Step measured, Step baseline)
{
    try {
        bench::TimePairs(
            state, [&] { return Seconds(measured); }, [&] { return Seconds(baseline); });
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

struct Figure {
    const char* name;
    const char* label;
    const char* baseline;
    Step measured;
    Step baselineStep;
    double limit;
};
const Figure kFigures[] = {
    {"SurfaceCopy/nv12", "surface_copy_nv12", "the bare StretchRect", [] { SurfaceCopy(true); },
     [] { BareStretchRect(true); }, 1.1},
    {"SurfaceCopy/x8r8g8b8", "surface_copy_x8r8g8b8", "the bare StretchRect", [] { SurfaceCopy(false); },
     [] { BareStretchRect(false); }, 1.1},
    {"WalkConvert", "walk_convert", "a buffer of the surface's size allocated and cleared, NV12ToARGB into it",
     WalkConvert, AllocateClearAndConvert, 1.15},
    {"StandIn/nv12_to_x8r8g8b8", "stand-in nv12_to_x8r8g8b8", "libyuv::NV12ToARGB", [] { BareStretchRect(true); },
     LibyuvNv12ToArgb, 1.15},
    {"StandIn/copy_x8r8g8b8", "stand-in copy_x8r8g8b8", "libyuv::CopyPlane", [] { BareStretchRect(false); },
     LibyuvCopyPlane, 1.1},
};
constexpr int kPairs = 20;  // per repetition

void BM_LockUnlock(benchmark::State& state)
{
    IDirect3DSurface9* surface = surfaces->nv12;
    const DWORD flags = static_cast<DWORD>(state.range(0));
    const bench::AllocationCount allocations;
    for (auto _ : state) {
        D3DLOCKED_RECT locked;
        if (surface->LockRect(&locked, nullptr, flags) != D3D_OK || surface->UnlockRect() != D3D_OK)
            state.SkipWithError("lock failed");
        benchmark::DoNotOptimize(locked.pBits);
    }
    state.counters["allocations"] = static_cast<double>(allocations.Made());
}

BENCHMARK(BM_LockUnlock)->Arg(0)->Arg(D3DLOCK_READONLY)->ArgName("flags");

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    // The trace's formatting would weigh on both sides alike and hide the library's own cost.
    sim::SetTraceEnabled(false);
    surfaces = new Surfaces;
    for (const Figure& figure : kFigures)
        benchmark::RegisterBenchmark(figure.name, Paired, figure.measured, figure.baselineStep)
            ->Iterations(kPairs)
            ->Unit(benchmark::kMicrosecond);

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();
    for (const Figure& figure : kFigures)
        reporter.PairRatio(
            figure.label, std::string(figure.name) + "/iterations:" + std::to_string(kPairs), figure.baseline,
            figure.limit, 3);
    reporter.Limit("lock_unlock_allocations", reporter.Counter("BM_LockUnlock/flags:0", "allocations"), 0, 3);
    reporter.Limit("lock_unlock_readonly_allocations", reporter.Counter("BM_LockUnlock/flags:16", "allocations"), 0, 3);
    delete surfaces;
    return reporter.Finish();
}
