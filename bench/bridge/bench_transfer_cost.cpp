// SPDX-License-Identifier: BSD-2-Clause
// The fixed cost of a transfer: 64x64 pictures, where the pixels cost next to nothing, through
// the library's MoveData2OGL and MoveData2D3D against the baselines of bench_bridge (the same
// Direct3D, interop and OpenGL calls by hand on the bridge's own shared surfaces):
//   on the OpenGL thread   each step timed there up to its glFinish; what the library adds
//                          over its baseline, in us per call                        limit 20 us
//   from another thread    the same through Tarsil::Ogl::RunOnOpenGLThread, timed by the caller,
//                          as a program that is not on the OpenGL thread pays it    limit 20 us
// and the parts of a transfer, in us per call: the task's round trip to the OpenGL thread (an
// empty task), the interop lock and unlock of each shared surface, a StretchRect in a scene, the
// platform calls MoveData2OGL makes beyond its baseline (GetDesc, CheckDeviceFormatConversion),
// and what remains of the library's own (its cache lookup, checks and the device's mutex). Pairs
// are timed as in bench_bridge (bench::TimePairs), parts by hand (UseManualTime) on the thread
// named; LP_NUM_THREADS=0 unless the environment sets it.
#include "BridgeBench.h"

#include <D3D9Sim/Machine.h>

#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <benchmark/benchmark.h>

#include <BenchMain.h>
#include <PairedRuns.h>
#include <RatioReporter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

using bench::bridge::Machine;
using bench::bridge::Pictures;
using Clock = std::chrono::steady_clock;
using Tarsil::Ogl::RunOnOpenGLThread;

constexpr bench::bridge::Size kSize{64, 64};
constexpr double kLimitUs = 20.0;
// Per repetition: each pair and each part costs tens of microseconds with its round trip.
constexpr int kPairIterations = 1000;
constexpr int kPartIterations = 2000;

std::unique_ptr<Machine> machine;
std::unique_ptr<Pictures> pictures;

using Step = void (Pictures::*)();

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One run of `step` timed on the OpenGL thread, up to its glFinish when `finish`.
double OnOpenGLThread(Step step, bool finish)
{
    double seconds = 0;
    RunOnOpenGLThread([&] {
        const auto start = Clock::now();
        ((*pictures).*step)();
        if (finish)
            glFinish();
        seconds = Seconds(start);
    });
    return seconds;
}

// One run of `step` and glFinish on the OpenGL thread, timed by the calling thread.
double FromCaller(Step step)
{
    const auto start = Clock::now();
    RunOnOpenGLThread([&] {
        ((*pictures).*step)();
        glFinish();
    });
    return Seconds(start);
}

void Paired(benchmark::State& state, Step measured, Step baseline, bool fromCaller)
{
    if (fromCaller)
        bench::TimePairs(
            state, [&] { return FromCaller(measured); }, [&] { return FromCaller(baseline); });
    else
        bench::TimePairs(
            state, [&] { return OnOpenGLThread(measured, true); }, [&] { return OnOpenGLThread(baseline, true); });
}

void Part(benchmark::State& state, const std::function<double()>& timed)
{
    for (auto _ : state)
        state.SetIterationTime(timed());
}

double RoundTrip()
{
    const auto start = Clock::now();
    RunOnOpenGLThread([] {});
    return Seconds(start);
}

struct Pair {
    const char* name;
    const char* label;
    const char* baseline;
    Step measured;
    Step baselineStep;
    bool fromCaller;
};
const Pair kPairs[] = {
    {"MoveData2OGL/on_opengl_thread", "MoveData2OGL 64x64 on the OpenGL thread", "its baseline by hand",
     &Pictures::MoveIn, &Pictures::MoveInBaseline, false},
    {"MoveData2D3D/on_opengl_thread", "MoveData2D3D 64x64 on the OpenGL thread", "its baseline by hand",
     &Pictures::MoveOut, &Pictures::MoveOutBaseline, false},
    {"MoveData2OGL/from_caller", "MoveData2OGL 64x64 from another thread", "its baseline by hand, from there",
     &Pictures::MoveIn, &Pictures::MoveInBaseline, true},
    {"MoveData2D3D/from_caller", "MoveData2D3D 64x64 from another thread", "its baseline by hand, from there",
     &Pictures::MoveOut, &Pictures::MoveOutBaseline, true},
};

struct PartStep {
    const char* name;
    const char* label;
    std::function<double()> timed;
};

std::string PairName(const std::string& name)
{
    return name + "/iterations:" + std::to_string(kPairIterations);
}

std::string PartName(const std::string& name)
{
    return name + "/iterations:" + std::to_string(kPartIterations) + "/manual_time";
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
        pictures = std::make_unique<Pictures>(*machine, kSize);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const PartStep parts[] = {
        {"RoundTrip", "task round trip to the OpenGL thread (an empty task, timed by the caller)", RoundTrip},
        {"LockUnlock/in", "interop lock + unlock of MoveData2OGL's shared surface (read-only)",
         [] { return OnOpenGLThread(&Pictures::LockUnlockIn, false); }},
        {"LockUnlock/out", "interop lock + unlock of MoveData2D3D's shared surface (write-discard, read back)",
         [] { return OnOpenGLThread(&Pictures::LockUnlockOut, false); }},
        {"SceneCopy", "StretchRect NV12 -> the shared surface in a scene",
         [] { return OnOpenGLThread(&Pictures::SceneCopyIn, false); }},
        {"DescribeAndCheck", "GetDesc + CheckDeviceFormatConversion (MoveData2OGL's checks of the platform)",
         [] { return OnOpenGLThread(&Pictures::DescribeAndCheck, false); }},
    };
    for (const Pair& pair : kPairs)
        benchmark::RegisterBenchmark(pair.name, Paired, pair.measured, pair.baselineStep, pair.fromCaller)
            ->Iterations(kPairIterations)
            ->Unit(benchmark::kMicrosecond);
    for (const PartStep& part : parts)
        benchmark::RegisterBenchmark(part.name, Part, part.timed)
            ->Iterations(kPartIterations)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();
    for (const Pair& pair : kPairs)
        reporter.PairExcess(pair.label, PairName(pair.name), pair.baseline, kLimitUs);
    for (const PartStep& part : parts)
        reporter.Figure(part.label, PartName(part.name));
    // What the library adds to MoveData2OGL besides its platform calls.
    const auto measured = reporter.CounterMinimum(PairName(kPairs[0].name), "measured_ns");
    const auto baseline = reporter.CounterMinimum(PairName(kPairs[0].name), "baseline_ns");
    const auto checks = reporter.Time(PartName("DescribeAndCheck"));
    if (measured && baseline && checks)
        std::printf(
            "MoveData2OGL's cache lookup, checks and device mutex (its excess less its platform checks): %.2f us per "
            "call\n",
            (*measured - *baseline - *checks) / 1e3);
    pictures.reset();
    machine.reset();
    return reporter.Finish();
}
