// SPDX-License-Identifier: BSD-2-Clause
// A library error (DeviceD3D9::PixFmt2d3dfmt of an unsupported format, which symbolises the
// raising thread's stack) against a plain std::logic_error thrown and caught, in one run, three
// ways: the first of a process (each repetition a fresh child process of this program), the first
// on a new thread (each iteration a new thread, once the process has raised an error), and the
// steady state. Repetitions are interleaved and each ratio compares minimums. Limits: 1000 for a
// thread's first error (a thread that reads the modules' debug information again costs some
// 20,000 plain throws) and 100 for the steady state.
#include <D3D9Core/DeviceD3D9.h>

#include <benchmark/benchmark.h>

#include <BenchMain.h>
#include <RatioReporter.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <limits.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* childOption = "--first-in-process=";

BOOST_NOINLINE void RaiseLibraryError()
{
    try {
        Tarsil::Proc::DeviceD3D9::PixFmt2d3dfmt(static_cast<Tarsil::PixFmt>(120));
    } catch (const std::logic_error& error) {
        benchmark::DoNotOptimize(error.what());
    }
}

BOOST_NOINLINE void RaisePlainError()
{
    try {
        throw std::logic_error("pixel format PixFmt(120) unsupported by d3d9");
    } catch (const std::logic_error& error) {
        benchmark::DoNotOptimize(error.what());
    }
}

double SecondsOf(void (*raise)())
{
    const auto start = Clock::now();
    raise();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs this program again as a fresh process that times its first error of `kind` and prints the
// seconds; a negative result when it could not be run.
double FirstInFreshProcess(const char* kind)
{
    char self[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return -1;
    const std::string command = std::string("'") + self + "' " + childOption + kind;
    FILE* child = popen(command.c_str(), "r");
    if (child == nullptr)
        return -1;
    double seconds = -1;
    if (std::fscanf(child, "%lf", &seconds) != 1)
        seconds = -1;
    return pclose(child) == 0 ? seconds : -1;
}

void FirstInProcess(benchmark::State& state, const char* kind)
{
    for (auto _ : state) {
        const double seconds = FirstInFreshProcess(kind);
        if (seconds < 0) {
            state.SkipWithError("the child process failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void FirstOnNewThread(benchmark::State& state, void (*raise)())
{
    for (auto _ : state) {
        double seconds = 0;
        std::thread([&] { seconds = SecondsOf(raise); }).join();
        state.SetIterationTime(seconds);
    }
}

void Steady(benchmark::State& state, void (*raise)())
{
    for (auto _ : state)
        raise();
}

void Register()
{
    benchmark::RegisterBenchmark("FirstInProcess/library", FirstInProcess, "library")
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FirstInProcess/plain", FirstInProcess, "plain")
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    // Few threads: before every thread shared one symbolising state, each kept tens of MiB.
    benchmark::RegisterBenchmark("FirstOnNewThread/library", FirstOnNewThread, RaiseLibraryError)
        ->Iterations(2)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("FirstOnNewThread/plain", FirstOnNewThread, RaisePlainError)
        ->Iterations(2)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Steady/library", Steady, RaiseLibraryError)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Steady/plain", Steady, RaisePlainError)->Unit(benchmark::kMicrosecond);
}

// The child process: its first error of the kind named, timed, in seconds on standard output.
int RunChild(const char* kind)
{
    const bool library = std::strcmp(kind, "library") == 0;
    if (!library && std::strcmp(kind, "plain") != 0)
        return 2;
    std::printf("%.9f\n", SecondsOf(library ? RaiseLibraryError : RaisePlainError));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strncmp(argv[1], childOption, std::strlen(childOption)) == 0)
        return RunChild(argv[1] + std::strlen(childOption));

    if (!bench::Initialize(&argc, argv))
        return 1;
    Register();
    // The process's first error, outside the measurements: every thread's first error from here on.
    RaiseLibraryError();

    bench::RatioReporter reporter;
    reporter.RunBenchmarks();
    reporter.Ratio(
        "first error in the process, library", "FirstInProcess/library/iterations:1/manual_time",
        "FirstInProcess/plain/iterations:1/manual_time", std::nullopt, 1);
    reporter.Ratio(
        "first error on a new thread, library", "FirstOnNewThread/library/iterations:2/manual_time",
        "FirstOnNewThread/plain/iterations:2/manual_time", 1000.0, 1);
    reporter.Ratio("steady state, library", "Steady/library", "Steady/plain", 100.0, 1);
    reporter.Ratio(
        "first error on a new thread, library", "FirstOnNewThread/library/iterations:2/manual_time", "Steady/library",
        std::nullopt, 1);
    return reporter.Finish();
}
