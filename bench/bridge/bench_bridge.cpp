// SPDX-License-Identifier: BSD-2-Clause
// The bridge's transfers at 320x240, 640x360, 1280x720, 1920x1080 and 3840x2160, each against a
// baseline that does the same prescribed work by hand with Direct3D, the interop and OpenGL, on
// the bridge's own shared surfaces, interop objects and textures (bench::bridge::Pictures):
//   move_data_2ogl  MoveData2OGL (NV12 surface -> RGB24 frame)
//                   vs StretchRect NV12 -> the shared X8R8G8B8 surface in a scene, lock it for
//                   OpenGL, one draw of its texture into the frame, unlock            limit 1.2
//   move_data_2d3d  MoveData2D3D (BGRA frame with alpha -> A8R8G8B8 surface)
//                   vs lock the shared A8R8G8B8 surface for OpenGL, clear it to black, one
//                   blended draw of the frame, unlock (the interop reads the texture back),
//                   StretchRect into the surface in a scene                          limit 1.2
// Each step runs on the OpenGL thread and ends with glFinish, so that pipelined drawing is
// charged to the transfer that issued it. Mesa's llvmpipe draws on the OpenGL thread itself
// (LP_NUM_THREADS=0 unless the environment sets it): with its rasteriser threads, a draw waits for
// whichever of them a loaded machine schedules last, and the minimums of a transfer and of its
// baseline then differ by that wait, not by the work. The OpenGL thread then does all the work
// (the stand-in's copies and interop run on the calling thread), and a step is timed by that
// thread's processor time; with rasteriser threads, by the wall clock. A transfer and its baseline run in pairs,
// back to back, the first of the two swapped every round (bench::TimePairs): the load changes
// faster than separate repetitions could follow. The ratio compares the lowest minimum of each
// over the repetitions. The sizes run one after the other (the two transfers of a size
// interleaved), so that the bridge's cache of shared surfaces keeps those of the size running.
#include "BridgeBench.h"

#include <D3D9Sim/Machine.h>

#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <benchmark/benchmark.h>

#include <BenchMain.h>
#include <PairedRuns.h>
#include <RatioReporter.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using bench::bridge::Machine;
using bench::bridge::Name;
using bench::bridge::Pictures;
using bench::bridge::Size;
using Clock = std::chrono::steady_clock;

const Size kSizes[] = {{320, 240}, {640, 360}, {1280, 720}, {1920, 1080}, {3840, 2160}};
constexpr int kPairs = 25;
constexpr int kRepetitions = 6;

std::unique_ptr<Machine> machine;
std::unique_ptr<Pictures> pictures;  // of the size running

using Step = void (Pictures::*)();

// Whether Mesa draws on the OpenGL thread itself, which then does all of a transfer's work.
bool drawsOnOpenGLThread = false;

// The OpenGL thread's processor time when it does all the work: what other programs' load on its
// core does not stretch (a thread that shares a core with a busy one runs a 10 ms transfer in
// pieces, the minimum over a few hundred runs then depends on which side met an unbroken slice).
// Otherwise the wall-clock time, which includes Mesa's rasteriser threads.
double Now()
{
    if (!drawsOnOpenGLThread)
        return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// Seconds of one run of `step` on the OpenGL thread, up to its glFinish.
double Timed(Pictures& p, Step step)
{
    double seconds = 0;
    Tarsil::Ogl::RunOnOpenGLThread([&] {
        const double start = Now();
        (p.*step)();
        glFinish();
        seconds = Now() - start;
    });
    return seconds;
}

struct Transfer {
    const char* name;
    const char* label;
    const char* baseline;
    Step measured;
    Step baselineStep;
};
const Transfer kTransfers[] = {
    {"MoveData2OGL", "move_data_2ogl", "StretchRect in a scene, lock, draw, unlock by hand", &Pictures::MoveIn,
     &Pictures::MoveInBaseline},
    {"MoveData2D3D", "move_data_2d3d", "lock, clear, blended draw, unlock, StretchRect in a scene by hand",
     &Pictures::MoveOut, &Pictures::MoveOutBaseline},
};

void TimeTransfer(benchmark::State& state, Transfer transfer)
{
    Pictures& p = *pictures;
    bench::TimePairs(
        state, [&] { return Timed(p, transfer.measured); }, [&] { return Timed(p, transfer.baselineStep); });
}

std::string RunName(const char* transfer, const Size& size)
{
    return std::string(transfer) + "/" + Name(size) + "/iterations:" + std::to_string(kPairs) +
           "/repeats:" + std::to_string(kRepetitions);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::Initialize(&argc, argv))
        return 1;
    setenv("LP_NUM_THREADS", "0", 0);
    drawsOnOpenGLThread = std::string(std::getenv("LP_NUM_THREADS")) == "0";
    std::printf(
        "LP_NUM_THREADS=%s: timed by %s\n", std::getenv("LP_NUM_THREADS"),
        drawsOnOpenGLThread ? "the OpenGL thread's processor time" : "the wall clock");
    sim::Reset();
    sim::SetTraceEnabled(false);
    bench::RatioReporter reporter;
    try {
        machine = std::make_unique<Machine>();
        for (const Size& size : kSizes) {
            pictures = std::make_unique<Pictures>(*machine, size);
            for (const Transfer& transfer : kTransfers)
                benchmark::RegisterBenchmark(
                    (std::string(transfer.name) + "/" + Name(size)).c_str(), TimeTransfer, transfer)
                    ->Iterations(kPairs)
                    ->Repetitions(kRepetitions)
                    ->Unit(benchmark::kMillisecond);
            reporter.RunBenchmarks();
            benchmark::ClearRegisteredBenchmarks();
            pictures.reset();
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    for (const Size& size : kSizes)
        for (const Transfer& transfer : kTransfers)
            reporter.PairRatio(
                std::string(transfer.label) + " " + Name(size), RunName(transfer.name, size), transfer.baseline, 1.2);
    machine.reset();
    return reporter.Finish();
}
