// Costs of the software GPU's hot paths, each against a baseline measured in the same run:
//   nv12_to_x8r8g8b8  StretchRect NV12 -> X8R8G8B8 1920x1080  vs libyuv::NV12ToARGB on the same buffers
//   copy_x8r8g8b8     StretchRect X8R8G8B8 -> X8R8G8B8        vs one memcpy per row
//   lock_unlock       LockRect + UnlockRect                    (heap allocations counted: must be 0)
// Both sides of a pair run interleaved in one loop so that drift affects them alike; the ratios
// are reported as counters and printed at the end.
#include <D3D9Sim/D3D9Internal.h>
#include <D3D9Sim/Machine.h>
#include <atlbase.h>
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <libyuv.h>

#include <AllocationCounter.h>
#include <BenchMain.h>
#include <RatioReporter.h>

#include <chrono>
#include <cstring>

namespace {

constexpr UINT kWidth = 1920;
constexpr UINT kHeight = 1080;
const D3DFORMAT kNv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

struct Gpu {
    CComPtr<IDirect3D9Ex> d3d;
    CComPtr<IDirect3DDevice9> device;

    Gpu()
    {
        Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = reinterpret_cast<HWND>(1);
        p.Windowed = TRUE;
        p.Flags = D3DPRESENTFLAG_VIDEO;
        p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        d3d->CreateDevice(
            0, D3DDEVTYPE_HAL, p.hDeviceWindow,
            D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE |
                D3DCREATE_HARDWARE_VERTEXPROCESSING,
            &p, &device);
    }
    CComPtr<IDirect3DSurface9> Surface(D3DFORMAT format, bool renderTarget)
    {
        CComPtr<IDirect3DSurface9> surface;
        if (renderTarget) {
            sim::d3d9::CreateVideoSurfaces(device, kWidth, kHeight, format, D3DPOOL_DEFAULT, 0, 0, 1, &surface);
        } else {
            device->CreateOffscreenPlainSurface(kWidth, kHeight, format, D3DPOOL_DEFAULT, &surface, nullptr);
        }
        return surface;
    }
};

sim::d3d9::SurfaceMemory Memory(IDirect3DSurface9* surface)
{
    sim::d3d9::SurfaceMemory memory{};
    sim::d3d9::GetSurfaceMemory(surface, &memory);
    return memory;
}

using Clock = std::chrono::steady_clock;

// Runs `measured` and `baseline` alternately and reports their mean times and ratio.
template <typename Measured, typename Baseline>
void Pair(benchmark::State& state, Measured measured, Baseline baseline)
{
    Clock::duration measuredTime{};
    Clock::duration baselineTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        measured();
        auto t1 = Clock::now();
        baseline();
        auto t2 = Clock::now();
        measuredTime += t1 - t0;
        baselineTime += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    const double m = std::chrono::duration<double, std::micro>(measuredTime).count() / n;
    const double b = std::chrono::duration<double, std::micro>(baselineTime).count() / n;
    state.counters["measured_us"] = m;
    state.counters["baseline_us"] = b;
    state.counters["ratio"] = m / b;
}

// StretchRect of a whole `format` render target onto an X8R8G8B8 offscreen surface, against the
// baseline given the memory of both.
struct StretchPair {
    explicit StretchPair(D3DFORMAT format)
        : src(gpu.Surface(format, true)), dst(gpu.Surface(D3DFMT_X8R8G8B8, false)), s(Memory(src)), d(Memory(dst))
    {
    }

    template <typename Baseline>
    void Run(benchmark::State& state, Baseline baseline)
    {
        Pair(
            state,
            [&] {
                if (gpu.device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE) != D3D_OK) {
                    state.SkipWithError("StretchRect failed");
                }
            },
            baseline);
    }

    Gpu gpu;
    CComPtr<IDirect3DSurface9> src;
    CComPtr<IDirect3DSurface9> dst;
    sim::d3d9::SurfaceMemory s;
    sim::d3d9::SurfaceMemory d;
};

void BM_Nv12ToX8r8g8b8(benchmark::State& state)
{
    StretchPair pair(kNv12);
    const auto& s = pair.s;
    const auto& d = pair.d;
    auto* y = static_cast<const uint8_t*>(s.bits);
    const uint8_t* uv = y + static_cast<size_t>(s.pitch) * s.height;
    pair.Run(state, [&] {
        libyuv::NV12ToARGB(y, s.pitch, uv, s.pitch, static_cast<uint8_t*>(d.bits), d.pitch, kWidth, kHeight);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_Nv12ToX8r8g8b8)->Unit(benchmark::kMicrosecond);

void BM_CopyX8r8g8b8(benchmark::State& state)
{
    StretchPair pair(D3DFMT_X8R8G8B8);
    const auto& s = pair.s;
    const auto& d = pair.d;
    pair.Run(state, [&] {
        for (UINT row = 0; row < kHeight; ++row) {
            std::memcpy(
                static_cast<uint8_t*>(d.bits) + static_cast<size_t>(row) * d.pitch,
                static_cast<const uint8_t*>(s.bits) + static_cast<size_t>(row) * s.pitch, kWidth * 4);
        }
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_CopyX8r8g8b8)->Unit(benchmark::kMicrosecond);

void BM_LockUnlock(benchmark::State& state)
{
    Gpu gpu;
    CComPtr<IDirect3DSurface9> surface = gpu.Surface(kNv12, true);
    const DWORD flags = static_cast<DWORD>(state.range(0));
    const bench::AllocationCount allocations;
    for (auto _ : state) {
        D3DLOCKED_RECT locked;
        if (surface->LockRect(&locked, nullptr, flags) != D3D_OK || surface->UnlockRect() != D3D_OK) {
            state.SkipWithError("lock failed");
        }
        benchmark::DoNotOptimize(locked.pBits);
    }
    state.counters["allocations"] = static_cast<double>(allocations.Made());
}
BENCHMARK(BM_LockUnlock)->Arg(0)->Arg(D3DLOCK_READONLY)->ArgName("flags");

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv)) {
        return 1;
    }
    bench::RatioReporter reporter;
    reporter.RunBenchmarks();
    reporter.Limit("nv12_to_x8r8g8b8", reporter.Counter("BM_Nv12ToX8r8g8b8", "ratio"), 1.15, 3);
    reporter.Limit("copy_x8r8g8b8", reporter.Counter("BM_CopyX8r8g8b8", "ratio"), 1.1, 3);
    reporter.Limit("lock_unlock_allocations", reporter.Counter("BM_LockUnlock/flags:0", "allocations"), 0, 3);
    reporter.Limit("lock_unlock_readonly_allocations", reporter.Counter("BM_LockUnlock/flags:16", "allocations"), 0, 3);
    return reporter.Finish();
}
