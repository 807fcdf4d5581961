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

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>

namespace {
std::atomic<unsigned long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// The replacements above allocate with malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr UINT kWidth = 1920;
constexpr UINT kHeight = 1080;
const D3DFORMAT kNv12 = static_cast<D3DFORMAT>(MAKEFOURCC('N', 'V', '1', '2'));

std::map<std::string, double>& Ratios() {
    static std::map<std::string, double> ratios;
    return ratios;
}

struct Gpu {
    CComPtr<IDirect3D9Ex> d3d;
    CComPtr<IDirect3DDevice9> device;

    Gpu() {
        Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d);
        D3DPRESENT_PARAMETERS p{};
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.hDeviceWindow = reinterpret_cast<HWND>(1);
        p.Windowed = TRUE;
        p.Flags = D3DPRESENTFLAG_VIDEO;
        p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow,
                          D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED | D3DCREATE_PUREDEVICE |
                              D3DCREATE_HARDWARE_VERTEXPROCESSING,
                          &p, &device);
    }
    CComPtr<IDirect3DSurface9> Surface(D3DFORMAT format, bool renderTarget) {
        CComPtr<IDirect3DSurface9> surface;
        if (renderTarget) {
            sim::d3d9::CreateVideoSurfaces(device, kWidth, kHeight, format, D3DPOOL_DEFAULT, 0, 0, 1, &surface);
        } else {
            device->CreateOffscreenPlainSurface(kWidth, kHeight, format, D3DPOOL_DEFAULT, &surface, nullptr);
        }
        return surface;
    }
};

sim::d3d9::SurfaceMemory Memory(IDirect3DSurface9* surface) {
    sim::d3d9::SurfaceMemory memory{};
    sim::d3d9::GetSurfaceMemory(surface, &memory);
    return memory;
}

using Clock = std::chrono::steady_clock;

// Runs `measured` and `baseline` alternately and reports their mean times and ratio.
template <typename Measured, typename Baseline>
void Pair(benchmark::State& state, const char* name, Measured measured, Baseline baseline) {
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
    Ratios()[name] = m / b;
}

void BM_Nv12ToX8r8g8b8(benchmark::State& state) {
    Gpu gpu;
    CComPtr<IDirect3DSurface9> src = gpu.Surface(kNv12, true);
    CComPtr<IDirect3DSurface9> dst = gpu.Surface(D3DFMT_X8R8G8B8, false);
    const auto s = Memory(src);
    const auto d = Memory(dst);
    auto* y = static_cast<const uint8_t*>(s.bits);
    const uint8_t* uv = y + static_cast<size_t>(s.pitch) * s.height;
    Pair(
        state, "nv12_to_x8r8g8b8",
        [&] {
            if (gpu.device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE) != D3D_OK) {
                state.SkipWithError("StretchRect failed");
            }
        },
        [&] {
            libyuv::NV12ToARGB(y, s.pitch, uv, s.pitch, static_cast<uint8_t*>(d.bits), d.pitch, kWidth, kHeight);
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_Nv12ToX8r8g8b8)->Unit(benchmark::kMicrosecond);

void BM_CopyX8r8g8b8(benchmark::State& state) {
    Gpu gpu;
    CComPtr<IDirect3DSurface9> src = gpu.Surface(D3DFMT_X8R8G8B8, true);
    CComPtr<IDirect3DSurface9> dst = gpu.Surface(D3DFMT_X8R8G8B8, false);
    const auto s = Memory(src);
    const auto d = Memory(dst);
    Pair(
        state, "copy_x8r8g8b8",
        [&] {
            if (gpu.device->StretchRect(src, nullptr, dst, nullptr, D3DTEXF_NONE) != D3D_OK) {
                state.SkipWithError("StretchRect failed");
            }
        },
        [&] {
            for (UINT row = 0; row < kHeight; ++row) {
                std::memcpy(static_cast<uint8_t*>(d.bits) + static_cast<size_t>(row) * d.pitch,
                            static_cast<const uint8_t*>(s.bits) + static_cast<size_t>(row) * s.pitch, kWidth * 4);
            }
            benchmark::ClobberMemory();
        });
}
BENCHMARK(BM_CopyX8r8g8b8)->Unit(benchmark::kMicrosecond);

void BM_LockUnlock(benchmark::State& state) {
    Gpu gpu;
    CComPtr<IDirect3DSurface9> surface = gpu.Surface(kNv12, true);
    const DWORD flags = static_cast<DWORD>(state.range(0));
    const unsigned long before = allocations.load();
    for (auto _ : state) {
        D3DLOCKED_RECT locked;
        if (surface->LockRect(&locked, nullptr, flags) != D3D_OK || surface->UnlockRect() != D3D_OK) {
            state.SkipWithError("lock failed");
        }
        benchmark::DoNotOptimize(locked.pBits);
    }
    const unsigned long made = allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(made);
    Ratios()[flags == 0 ? "lock_unlock_allocations" : "lock_unlock_readonly_allocations"] = static_cast<double>(made);
}
BENCHMARK(BM_LockUnlock)->Arg(0)->Arg(D3DLOCK_READONLY)->ArgName("flags");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::map<std::string, double> limits = {{"nv12_to_x8r8g8b8", 1.15},
                                                  {"copy_x8r8g8b8", 1.1},
                                                  {"lock_unlock_allocations", 0},
                                                  {"lock_unlock_readonly_allocations", 0}};
    int status = 0;
    for (const auto& [name, value] : Ratios()) {
        const auto limit = limits.find(name);
        const bool ok = limit == limits.end() || value <= limit->second;
        std::printf("%s = %.3f (limit %.2f) %s\n", name.c_str(), value, limit != limits.end() ? limit->second : 0.0,
                    ok ? "ok" : "OVER");
        if (!ok) {
            status = 2;
        }
    }
    return status;
}
