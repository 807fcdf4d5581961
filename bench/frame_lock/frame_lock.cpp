// SPDX-License-Identifier: BSD-2-Clause
// Lock + GetPlane(0) + GetPlaneConst(1) + GetFrame + Unlock on an NV12 frame against the same
// work written by hand on a surface of the same kind (LockRect, the AVFrame's fields and the two
// plane views from the format's description, UnlockRect), in one run. Prints the ratio (at most
// 2 is required: what is left is the frame's own checks, of the lock, the planes' fit and the
// plane index, and its calls across the library's interface), the bare LockRect + UnlockRect pair
// for scale, and the heap allocations of the frame path (none are allowed); the exit code is 1
// when a limit is exceeded.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Core/Formats.h>
#include <D3D9Sim/Machine.h>
#include <Tarsil/Conf/PixFmtDescription.h>

#include <libavutil/frame.h>

#include <benchmark/benchmark.h>

#include <AllocationCounter.h>
#include <BenchMain.h>
#include <RatioReporter.h>

namespace {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

const D3DFORMAT nv12 = Tarsil::Proc::nv12D3DFormat;
const FrameInfo kInfo{1920, 1080, 1, 1};

void BareLockRect(benchmark::State& state)
{
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    CComPtr<IDirect3DSurface9> surface = device->CreateSurfaces(kInfo.width, kInfo.height, true, nv12, 1).front();
    D3DLOCKED_RECT rect{};
    for (auto _ : state) {
        surface->LockRect(&rect, nullptr, 0);
        benchmark::DoNotOptimize(rect.pBits);
        surface->UnlockRect();
    }
}

// What a frame's Lock, its two plane views and Unlock amount to, without the frame: the lock, the
// AVFrame's fields as Lock sets them, and the two views' addresses and sizes.
void HandWrittenLockAndPlanes(benchmark::State& state)
{
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    CComPtr<IDirect3DSurface9> surface = device->CreateSurfaces(kInfo.width, kInfo.height, true, nv12, 1).front();
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    AVFrame av{};
    D3DLOCKED_RECT rect{};
    for (auto _ : state) {
        if (FAILED(surface->LockRect(&rect, nullptr, 0)) || rect.pBits == nullptr)
            state.SkipWithError("LockRect failed");
        const Tarsil::PixFmtDescription* description = Tarsil::PixFmtDescription::Find(PixFmt::NV12);
        unsigned char* const bits = static_cast<unsigned char*>(rect.pBits);
        av.format = static_cast<int>(PixFmt::NV12);
        av.width = static_cast<int>(desc.Width);
        av.height = static_cast<int>(desc.Height);
        av.sample_aspect_ratio.num = kInfo.pixelAspectNum;
        av.sample_aspect_ratio.den = kInfo.pixelAspectDen;
        av.data[0] = bits;
        av.linesize[0] = rect.Pitch;
        av.data[1] = bits + static_cast<long long>(rect.Pitch) * desc.Height;
        av.linesize[1] = rect.Pitch;
        long long lumaRow = description->GetPlanWidthSize(static_cast<int>(kInfo.width), 0);
        long long lumaRows = description->GetPlanHeight(static_cast<int>(kInfo.height), 0);
        description = Tarsil::PixFmtDescription::Find(PixFmt::NV12);
        long long chromaRow = description->GetPlanWidthSize(static_cast<int>(kInfo.width), 1);
        long long chromaRows = description->GetPlanHeight(static_cast<int>(kInfo.height), 1);
        benchmark::DoNotOptimize(lumaRow);
        benchmark::DoNotOptimize(lumaRows);
        benchmark::DoNotOptimize(chromaRow);
        benchmark::DoNotOptimize(chromaRows);
        benchmark::DoNotOptimize(av.data[1]);
        surface->UnlockRect();
    }
}

void FrameLockAndPlanes(benchmark::State& state)
{
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    boost::intrusive_ptr<DataVideoD3D9> frame = device->CreateDataVideoD3D9(PixFmt::NV12, kInfo);
    IDataVideo& video = *frame;
    const IDataVideo& constVideo = *frame;
    const bench::AllocationCount allocations;
    for (auto _ : state) {
        frame->Lock(0);
        auto luma = video.GetPlane(0);
        auto chroma = constVideo.GetPlaneConst(1);
        const AVFrame& av = constVideo.GetFrame();
        benchmark::DoNotOptimize(luma);
        benchmark::DoNotOptimize(chroma);
        benchmark::DoNotOptimize(av.data[1]);
        frame->Unlock();
    }
    state.counters["allocations"] = static_cast<double>(allocations.Made());
}

BENCHMARK(BareLockRect);
BENCHMARK(HandWrittenLockAndPlanes);
BENCHMARK(FrameLockAndPlanes);

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    // The trace's formatting would weigh on both paths alike and hide the frame's own cost.
    sim::SetTraceEnabled(false);
    bench::RatioReporter reporter;
    reporter.RunBenchmarks();

    reporter.Ratio("frame Lock, planes, Unlock", "FrameLockAndPlanes", "HandWrittenLockAndPlanes", 2.0);
    reporter.Limit("heap allocations on the frame path", reporter.Counter("FrameLockAndPlanes", "allocations"), 0, 0);
    return reporter.Finish();
}
