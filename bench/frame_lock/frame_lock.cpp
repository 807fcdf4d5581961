// SPDX-License-Identifier: BSD-2-Clause
// Lock + GetPlane(0) + GetPlaneConst(1) + GetFrame + Unlock on an NV12 frame against the bare
// LockRect + UnlockRect pair on a surface of the same kind, in one run. Prints the ratio (at most
// 2 is required) and the heap allocations of the frame path (none are allowed); the exit code is
// 1 when either is exceeded.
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

    reporter.Ratio("frame Lock, planes, Unlock", "FrameLockAndPlanes", "BareLockRect", 2.0);
    reporter.Limit("heap allocations on the frame path", reporter.Counter("FrameLockAndPlanes", "allocations"), 0, 0);
    return reporter.Finish();
}
