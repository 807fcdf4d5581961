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
// Every path is a benchmark of its own; the repetitions of all are interleaved and the ratios
// compare minimums (bench::RatioReporter).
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
#include <RatioReporter.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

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

// state.range(0): whether the source is the NV12 surface (else the X8R8G8B8 one).
void BM_SurfaceCopy(benchmark::State& state)
{
    const CComPtr<IDirect3DSurface9>& source = Source(state.range(0) != 0);
    for (auto _ : state) {
        surfaces->device->SurfaceCopy(kAll, source, surfaces->target);
        benchmark::ClobberMemory();
    }
}

void BM_BareStretchRect(benchmark::State& state)
{
    IDirect3DSurface9* source = Source(state.range(0) != 0);
    for (auto _ : state) {
        if (surfaces->d3d->StretchRect(source, &kAll, surfaces->target, &kAll, D3DTEXF_NONE) != D3D_OK)
            state.SkipWithError("StretchRect failed");
        benchmark::ClobberMemory();
    }
}

void BM_LibyuvNv12ToArgb(benchmark::State& state)
{
    const Surfaces& s = *surfaces;
    for (auto _ : state) {
        libyuv::NV12ToARGB(
            s.Luma(), s.n.pitch, s.Chroma(), s.n.pitch, static_cast<uint8_t*>(s.t.bits), s.t.pitch,
            static_cast<int>(kWidth), static_cast<int>(kHeight));
        benchmark::ClobberMemory();
    }
}

void BM_LibyuvCopyPlane(benchmark::State& state)
{
    const Surfaces& s = *surfaces;
    for (auto _ : state) {
        libyuv::CopyPlane(
            static_cast<const uint8_t*>(s.r.bits), s.r.pitch, static_cast<uint8_t*>(s.t.bits), s.t.pitch,
            static_cast<int>(kWidth * 4), static_cast<int>(kHeight));
        benchmark::ClobberMemory();
    }
}

// The probe walk's allocate and convert steps: the target is made for the frame and released with it.
void BM_WalkConvert(benchmark::State& state)
{
    Surfaces& s = *surfaces;
    const Tarsil::Conf::FrameInfo info{kWidth, kHeight, 1, 1};
    for (auto _ : state) {
        CComPtr<IDirect3DSurface9> made = s.device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8);
        s.device->SurfaceCopy(kAll, s.nv12, made);
        auto frame = s.device->CreateDataVideoD3D9(Tarsil::PixFmt::BGR0, info, std::move(made));
        benchmark::DoNotOptimize(frame.get());
    }
}

void BM_AllocateClearAndConvert(benchmark::State& state)
{
    const Surfaces& s = *surfaces;
    const size_t bytes = s.t.size;
    for (auto _ : state) {
        const std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
            static_cast<uint8_t*>(std::aligned_alloc(kSurfaceAlignment, bytes)), &std::free);
        if (!buffer) {
            state.SkipWithError("out of memory");
            break;
        }
        std::memset(buffer.get(), 0, bytes);
        libyuv::NV12ToARGB(
            s.Luma(), s.n.pitch, s.Chroma(), s.n.pitch, buffer.get(), s.t.pitch, static_cast<int>(kWidth),
            static_cast<int>(kHeight));
        benchmark::ClobberMemory();
    }
}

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

BENCHMARK(BM_SurfaceCopy)->ArgName("nv12")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareStretchRect)->ArgName("nv12")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvNv12ToArgb)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibyuvCopyPlane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocateClearAndConvert)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockUnlock)->Arg(0)->Arg(D3DLOCK_READONLY)->ArgName("flags");

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    // The trace's formatting would weigh on both sides alike and hide the library's own cost.
    sim::SetTraceEnabled(false);
    surfaces = new Surfaces;

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();
    reporter.Ratio("surface_copy_nv12", "BM_SurfaceCopy/nv12:1", "BM_BareStretchRect/nv12:1", 1.1, 3);
    reporter.Ratio("surface_copy_x8r8g8b8", "BM_SurfaceCopy/nv12:0", "BM_BareStretchRect/nv12:0", 1.1, 3);
    reporter.Ratio("walk_convert", "BM_WalkConvert", "BM_AllocateClearAndConvert", 1.15, 3);
    reporter.Ratio("stand-in nv12_to_x8r8g8b8", "BM_BareStretchRect/nv12:1", "BM_LibyuvNv12ToArgb", 1.15, 3);
    reporter.Ratio("stand-in copy_x8r8g8b8", "BM_BareStretchRect/nv12:0", "BM_LibyuvCopyPlane", 1.1, 3);
    reporter.Limit("lock_unlock_allocations", reporter.Counter("BM_LockUnlock/flags:0", "allocations"), 0, 3);
    reporter.Limit("lock_unlock_readonly_allocations", reporter.Counter("BM_LockUnlock/flags:16", "allocations"), 0, 3);
    delete surfaces;
    return reporter.Finish();
}
