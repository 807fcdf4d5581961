// SPDX-License-Identifier: BSD-2-Clause
// The bridge's transfers at 1280x720, 1920x1080 and 3840x2160, each against a baseline that does
// the same prescribed work directly with Direct3D, OpenGL and the interop, on surfaces and an
// interop device of its own:
//   move_data_2ogl  MoveData2OGL (NV12 surface -> RGB24 frame)
//                   vs StretchRect NV12 -> a shared X8R8G8B8 surface, lock it for OpenGL, one
//                   draw of its texture into the frame, unlock                         limit 1.2
//   move_data_2d3d  MoveData2D3D (BGRA frame with alpha -> A8R8G8B8 surface)
//                   vs lock a shared A8R8G8B8 surface for OpenGL, clear it to black, one blended
//                   draw of the frame, unlock (the interop reads the texture back), StretchRect
//                   into the surface                                                  limit 1.2
// Each iteration runs on the OpenGL thread and ends with glFinish, so that pipelined drawing is
// charged to the transfer that issued it. Mesa's llvmpipe draws on the OpenGL thread itself
// (LP_NUM_THREADS=0 unless the environment sets it): with its rasteriser threads, a draw waits for
// whichever of them a loaded machine schedules last, and the minimums of a transfer and of its
// baseline then differ by that wait, not by the work. A transfer and its baseline run in pairs,
// back to back, the first of the two swapped every round (bench::TimePairs): the load changes
// faster than separate repetitions could follow. The ratio compares the minimum of each.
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
#include <GL/wglew.h>
#include <benchmark/benchmark.h>

#include <BenchMain.h>
#include <PairedRuns.h>
#include <RatioReporter.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tarsil::PixFmt;
using Tarsil::Ogl::Frame;
using Tarsil::Ogl::RunOnOpenGLThread;
using FramePtr = boost::intrusive_ptr<Frame>;
using Clock = std::chrono::steady_clock;

struct Size {
    unsigned width;
    unsigned height;
};
const Size kSizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
constexpr int kPairs = 80;
const D3DFORMAT kNv12 = Tarsil::Proc::nv12D3DFormat;

std::string Name(const Size& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

sim::d3d9::SurfaceMemory Memory(IDirect3DSurface9* surface)
{
    sim::d3d9::SurfaceMemory memory{};
    sim::d3d9::GetSurfaceMemory(surface, &memory);
    return memory;
}

FramePtr MakeFrame(PixFmt format, const Size& size)
{
    FramePtr frame = Frame::Create();
    frame->Allocate(format, size.width, size.height);
    return frame;
}

// A shared surface registered with the baseline's interop device, as the bridge makes its own.
struct InteropSurface {
    InteropSurface(HANDLE interop, IDirect3DDevice9* device, D3DFORMAT format, PixFmt frameFormat, const Size& size)
        : interop(interop)
    {
        HANDLE share = nullptr;
        if (FAILED(device->CreateOffscreenPlainSurface(
                size.width, size.height, format, D3DPOOL_DEFAULT, &surface, &share)))
            throw std::runtime_error("the baseline's shared surface cannot be made");
        wglDXSetResourceShareHandleNV(surface.p, share);
        frame = MakeFrame(frameFormat, size);
        object = wglDXRegisterObjectNV(
            interop, surface.p, frame->GetFirstTexture()->GetName(), GL_TEXTURE_2D,
            format == D3DFMT_X8R8G8B8 ? WGL_ACCESS_READ_ONLY_NV : WGL_ACCESS_WRITE_DISCARD_NV);
        if (!object)
            throw std::runtime_error("the baseline's shared surface cannot be registered");
    }
    ~InteropSurface()
    {
        wglDXUnregisterObjectNV(interop, object);
        frame.reset();
        surface.Release();
    }
    void Lock() { wglDXLockObjectsNV(interop, 1, &object); }
    void Unlock() { wglDXUnlockObjectsNV(interop, 1, &object); }

    HANDLE interop;
    CComPtr<IDirect3DSurface9> surface;
    FramePtr frame;
    HANDLE object = nullptr;
};

// The device of adapter 0 with its bridge and the shaders, and the baseline's interop device;
// the OpenGL objects live on the OpenGL thread.
struct Machine {
    Machine()
    {
        device = Tarsil::Proc::OpenDeviceD3D9(0);
        bridge = device->GetConnection();
        if (!bridge)
            throw std::runtime_error("the device has no bridge");
        d3d = static_cast<IDirect3DDevice9*>(device->DeviceHandle());
        RunOnOpenGLThread([this] {
            shaders = std::make_unique<Tarsil::Ogl::ShaderStorage>();
            interop = wglDXOpenDeviceNV(d3d);
        });
        if (!interop)
            throw std::runtime_error("the baseline's interop device cannot be opened");
    }
    ~Machine()
    {
        RunOnOpenGLThread([this] {
            wglDXCloseDeviceNV(interop);
            shaders.reset();
        });
    }

    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
    Tarsil::Proc::ConnectD3D92OpenGL* bridge = nullptr;
    IDirect3DDevice9* d3d = nullptr;
    HANDLE interop = nullptr;
    std::unique_ptr<Tarsil::Ogl::ShaderStorage> shaders;
};

std::unique_ptr<Machine> machine;

// The surfaces and frames of one size, made once and shared by the transfers and the baselines.
struct Pictures {
    explicit Pictures(const Size& size) : size(size), rect{0, 0, LONG(size.width), LONG(size.height)}
    {
        Tarsil::Proc::DeviceD3D9& device = *machine->device;
        nv12 = device.CreateRenderTargetSurface(size.width, size.height, kNv12);
        const sim::d3d9::SurfaceMemory n = Memory(nv12);
        auto* y = static_cast<uint8_t*>(n.bits);
        for (unsigned row = 0; row < n.height * 3 / 2; ++row)
            for (unsigned x = 0; x < size.width; ++x)
                y[row * n.pitch + x] = static_cast<uint8_t>(row < n.height ? 16 + (x + row) % 220 : 100 + x % 50);
        argb = device.CreateRenderTargetSurface(size.width, size.height, D3DFMT_A8R8G8B8);

        std::vector<uint32_t> picture(size_t{size.width} * size.height);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        RunOnOpenGLThread([&] {
            received = MakeFrame(machine->bridge->PixFmtD3D92Ogl(PixFmt::NV12), size);
            withAlpha = MakeFrame(PixFmt::BGRA, size);
            withAlpha->Upload(picture.data(), size.width * 4);
            rgbShared =
                std::make_unique<InteropSurface>(machine->interop, machine->d3d, D3DFMT_X8R8G8B8, PixFmt::BGR24, size);
            argbShared =
                std::make_unique<InteropSurface>(machine->interop, machine->d3d, D3DFMT_A8R8G8B8, PixFmt::BGRA, size);
            // Once each, unmeasured: the bridge's shared surfaces and Mesa's programs get made.
            MoveIn();
            MoveInBaseline();
            MoveOut();
            MoveOutBaseline();
            glFinish();
        });
    }
    ~Pictures()
    {
        RunOnOpenGLThread([this] {
            rgbShared.reset();
            argbShared.reset();
            received.reset();
            withAlpha.reset();
        });
    }

    void MoveIn() { machine->bridge->MoveData2OGL(nv12, received, *machine->shaders); }
    void MoveInBaseline()
    {
        machine->d3d->StretchRect(nv12, &rect, rgbShared->surface, &rect, D3DTEXF_NONE);
        rgbShared->Lock();
        machine->shaders->FBO().Attach(*received->GetFirstTexture());
        rgbShared->frame->Draw(machine->shaders->Quad(), *machine->shaders);
        rgbShared->Unlock();
    }
    void MoveOut() { machine->bridge->MoveData2D3D(argb, withAlpha, *machine->shaders); }
    void MoveOutBaseline()
    {
        argbShared->Lock();
        machine->shaders->FBO().Attach(*argbShared->frame->GetFirstTexture());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        {
            const Tarsil::Ogl::EnableState blend(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ZERO, GL_ZERO, GL_ONE);
            withAlpha->Draw(machine->shaders->Quad(), *machine->shaders);
        }
        argbShared->Unlock();
        machine->d3d->StretchRect(argbShared->surface, &rect, argb, &rect, D3DTEXF_NONE);
    }

    const Size size;
    const RECT rect;
    CComPtr<IDirect3DSurface9> nv12;
    CComPtr<IDirect3DSurface9> argb;
    FramePtr received;
    FramePtr withAlpha;
    std::unique_ptr<InteropSurface> rgbShared;
    std::unique_ptr<InteropSurface> argbShared;
};

std::map<unsigned, std::unique_ptr<Pictures>> pictures;  // by width

Pictures& PicturesOf(const Size& size)
{
    auto& entry = pictures[size.width];
    if (!entry)
        entry = std::make_unique<Pictures>(size);
    return *entry;
}

using Step = void (Pictures::*)();

// Seconds of one run of `step` on the OpenGL thread, up to its glFinish.
double Timed(Pictures& p, Step step)
{
    double seconds = 0;
    RunOnOpenGLThread([&] {
        const auto start = Clock::now();
        (p.*step)();
        glFinish();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    });
    return seconds;
}

struct Transfer {
    const char* name;
    Step measured;
    Step baseline;
};
const Transfer kTransfers[] = {
    {"MoveData2OGL", &Pictures::MoveIn, &Pictures::MoveInBaseline},
    {"MoveData2D3D", &Pictures::MoveOut, &Pictures::MoveOutBaseline},
};

void TimeTransfer(benchmark::State& state, Size size, Transfer transfer)
{
    Pictures& p = PicturesOf(size);
    bench::TimePairs(
        state, [&] { return Timed(p, transfer.measured); }, [&] { return Timed(p, transfer.baseline); });
}

std::string RunName(const char* transfer, const Size& size)
{
    return std::string(transfer) + "/" + Name(size) + "/iterations:" + std::to_string(kPairs) + "/repeats:1";
}

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    setenv("LP_NUM_THREADS", "0", 0);
    std::printf("LP_NUM_THREADS=%s\n", std::getenv("LP_NUM_THREADS"));
    sim::Reset();
    sim::SetTraceEnabled(false);
    try {
        machine = std::make_unique<Machine>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    for (const Size& size : kSizes)
        for (const Transfer& transfer : kTransfers)
            benchmark::RegisterBenchmark(
                (std::string(transfer.name) + "/" + Name(size)).c_str(), TimeTransfer, size, transfer)
                ->Iterations(kPairs)
                ->Repetitions(1)
                ->Unit(benchmark::kMillisecond);

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();
    for (const Size& size : kSizes) {
        reporter.PairRatio("move_data_2ogl " + Name(size), RunName("MoveData2OGL", size), 1.2);
        reporter.PairRatio("move_data_2d3d " + Name(size), RunName("MoveData2D3D", size), 1.2);
    }
    pictures.clear();
    machine.reset();
    return reporter.Finish();
}
