// The bridge's transfers of a 1920x1080 picture, each against the bare work it stands for:
//   move_data_2ogl  MoveData2OGL (NV12 surface -> RGB24 frame)
//                   vs libyuv::NV12ToARGB + one upload of a BGRA texture + one textured draw
//   move_data_2d3d  MoveData2D3D (BGRA frame -> A8R8G8B8 surface)
//                   vs one draw + one read-back + one 32-bit copy into the surface's memory
//   move_data_2d3d_over_black (printed, no limit)
//                   the same against a baseline that also clears to black and blends, as the
//                   transfer's drawing does: what the bridge adds beyond its own drawing
// Both sides run on the OpenGL thread, alternately, each ending with glFinish so that the
// pipelined work is counted; the minimums of the repetitions are compared.
#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>

#include <D3D9Sim/D3D9Internal.h>
#include <D3D9Sim/Machine.h>

#include <Tarsil/Ogl/EnableState.h>
#include <Tarsil/Ogl/Frame.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>
#include <Tarsil/Ogl/ShaderStorage.h>
#include <Tarsil/Ogl/Surface.h>
#include <Tarsil/Ogl/Texture.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <BenchMain.h>
#include <RatioReporter.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Tarsil::PixFmt;
using Tarsil::Ogl::Frame;
using Tarsil::Ogl::RunOnOpenGLThread;
using FramePtr = boost::intrusive_ptr<Frame>;
using Clock = std::chrono::steady_clock;

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;
constexpr int kRepetitions = 25;
const D3DFORMAT kNv12 = Tarsil::Proc::nv12D3DFormat;

sim::d3d9::SurfaceMemory Memory(IDirect3DSurface9* surface)
{
    sim::d3d9::SurfaceMemory memory{};
    sim::d3d9::GetSurfaceMemory(surface, &memory);
    return memory;
}

FramePtr MakeFrame(PixFmt format)
{
    FramePtr frame = Frame::Create();
    frame->Allocate(format, kWidth, kHeight);
    return frame;
}

// A device of adapter 0 with its bridge and the shaders; the OpenGL objects live on the OpenGL
// thread.
struct Bench {
    Bench()
    {
        device = Tarsil::Proc::OpenDeviceD3D9(0);
        bridge = device->GetConnection();
        RunOnOpenGLThread([this] { shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>(); });
    }
    ~Bench()
    {
        RunOnOpenGLThread([this] { shaders.reset(); });
    }

    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
    Tarsil::Proc::ConnectD3D92OpenGL* bridge = nullptr;
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
};

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Runs `measured` and `baseline` alternately on the OpenGL thread and reports the minimum of
// each and their ratio.
template <typename Measured, typename Baseline>
void Pair(benchmark::State& state, Measured measured, Baseline baseline)
{
    double measuredMin = std::numeric_limits<double>::max();
    double baselineMin = std::numeric_limits<double>::max();
    for (auto _ : state) {
        RunOnOpenGLThread([&] {
            // One of each first, unmeasured: the shared surface and the caches get made.
            measured();
            baseline();
            glFinish();
            for (int i = 0; i < kRepetitions; ++i) {
                const auto t0 = Clock::now();
                measured();
                glFinish();
                const auto t1 = Clock::now();
                baseline();
                glFinish();
                const auto t2 = Clock::now();
                measuredMin = std::min(measuredMin, Seconds(t1 - t0));
                baselineMin = std::min(baselineMin, Seconds(t2 - t1));
            }
        });
    }
    state.counters["measured_ms"] = measuredMin * 1e3;
    state.counters["baseline_ms"] = baselineMin * 1e3;
    state.counters["ratio"] = measuredMin / baselineMin;
}

void BM_MoveData2OGL(benchmark::State& state)
{
    Bench bench;
    if (!bench.bridge) {
        state.SkipWithError("no bridge");
        return;
    }
    CComPtr<IDirect3DSurface9> source = bench.device->CreateRenderTargetSurface(kWidth, kHeight, kNv12);
    const sim::d3d9::SurfaceMemory s = Memory(source);
    auto* y = static_cast<uint8_t*>(s.bits);
    uint8_t* uv = y + static_cast<size_t>(s.pitch) * s.height;
    for (unsigned row = 0; row < kHeight; ++row)
        for (unsigned x = 0; x < kWidth; ++x)
            y[row * s.pitch + x] = static_cast<uint8_t>(16 + (x + row) % 220);
    std::memset(uv, 100, static_cast<size_t>(s.pitch) * kHeight / 2);
    std::vector<uint8_t> bgra(kWidth * kHeight * 4);

    FramePtr target;
    FramePtr upload;
    RunOnOpenGLThread([&] {
        target = MakeFrame(bench.bridge->PixFmtD3D92Ogl(PixFmt::NV12));
        upload = MakeFrame(PixFmt::BGRA);
    });
    const auto& shaders = *bench.shaders;
    Pair(
        state, [&] { bench.bridge->MoveData2OGL(source, target, shaders); },
        [&] {
            libyuv::NV12ToARGB(y, s.pitch, uv, s.pitch, bgra.data(), kWidth * 4, kWidth, kHeight);
            upload->Upload(bgra.data(), kWidth * 4);
            shaders.FBO().Attach(*target->GetFirstTexture());
            upload->Draw(shaders.Quad(), shaders);
        });
    RunOnOpenGLThread([&] {
        target.reset();
        upload.reset();
    });
}
BENCHMARK(BM_MoveData2OGL)->Iterations(1)->Unit(benchmark::kMillisecond);

// state.range(0): whether the baseline draws as the transfer does, over black with blending.
void BM_MoveData2D3D(benchmark::State& state)
{
    const bool overBlack = state.range(0) != 0;
    Bench bench;
    if (!bench.bridge) {
        state.SkipWithError("no bridge");
        return;
    }
    CComPtr<IDirect3DSurface9> target = bench.device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_A8R8G8B8);
    const sim::d3d9::SurfaceMemory t = Memory(target);
    std::vector<uint32_t> picture(kWidth * kHeight);
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    std::vector<uint8_t> readBack(kWidth * kHeight * 4);

    FramePtr source;
    FramePtr drawn;
    RunOnOpenGLThread([&] {
        source = MakeFrame(PixFmt::BGRA);
        source->Upload(picture.data(), kWidth * 4);
        drawn = MakeFrame(PixFmt::BGRA);
    });
    const auto& shaders = *bench.shaders;
    Pair(
        state, [&] { bench.bridge->MoveData2D3D(target, source, shaders); },
        [&] {
            shaders.FBO().Attach(*drawn->GetFirstTexture());
            if (overBlack) {
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                glEnable(GL_BLEND);
                glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ZERO, GL_ONE);
            }
            source->Draw(shaders.Quad(), shaders);
            if (overBlack)
                glDisable(GL_BLEND);
            drawn->ReadBack(readBack.data(), kWidth * 4);
            libyuv::ARGBCopy(readBack.data(), kWidth * 4, static_cast<uint8_t*>(t.bits), t.pitch, kWidth, kHeight);
        });
    RunOnOpenGLThread([&] {
        source.reset();
        drawn.reset();
    });
}
BENCHMARK(BM_MoveData2D3D)->ArgName("over_black")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    sim::Reset();
    bench::RatioReporter reporter;
    reporter.RunBenchmarks();
    reporter.Limit("move_data_2ogl", reporter.Counter("BM_MoveData2OGL/iterations:1", "ratio"), 1.2);
    reporter.Limit("move_data_2d3d", reporter.Counter("BM_MoveData2D3D/over_black:0/iterations:1", "ratio"), 1.2);
    if (const auto ratio = reporter.Counter("BM_MoveData2D3D/over_black:1/iterations:1", "ratio"))
        std::printf("move_data_2d3d_over_black: %.2f\n", *ratio);
    return reporter.Finish();
}
