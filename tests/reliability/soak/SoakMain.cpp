// SPDX-License-Identifier: BSD-2-Clause
// The soak: many frames (1080p, 720p and 576p in turn) drawn, padded, cloned, read, copied and
// released; many device open / release cycles; round trips through the OpenGL bridge. After each
// phase's warm-up, bytes in use must stay flat (growth below half a frame of the phase's smallest
// size) and the live objects (platform, interop and OpenGL) at their level; resident memory is
// printed, not judged. The whole run must end within its time limit. Prints its figures and PASS
// or FAIL (also the exit code).
// Options: --frames N (default 10000), --cycles N (default 1000), --trips N (default 600), 0 skips
// a phase; --limit SECONDS (default 300); --samples 1 prints every sample. Leaks on purpose, which
// the soak must report: --leak-every N keeps one frame's bytes every N frames, cycles and round
// trips; --leak-textures-every N keeps an OpenGL texture every N round trips. Numbers are decimal;
// a bad one (or any other argument) is named with exit code 2.
#include "BridgeRoundTrips.h"
#include "GlObjects.h"
#include "KeepOnPurpose.h"
#include <ogl/OnGL.h>
#include "Watch.h"
#include <cli/StrictOptions.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Sim/Machine.h>

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using soak::Watch;
using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

struct Options {
    unsigned frames = 10000;
    unsigned cycles = 1000;
    unsigned trips = 600;
    double limit = 300;
    bool printSamples = false;
    unsigned leakEvery = 0;
    unsigned leakTexturesEvery = 0;
};

// Bytes of an NV12 picture, without the rows' padding.
long long Nv12Bytes(unsigned width, unsigned height)
{
    return static_cast<long long>(width) * height * 3 / 2;
}

const Watch::Count platformObjects{"platform", [] { return sim::LiveTotal(); }};

// Draws a gradient into the Y plane and neutral chroma, under a write lock.
void Draw(DataVideoD3D9& frame, unsigned index)
{
    DataVideoD3D9::AutoLock lock(frame, 0);
    IDataVideo& video = frame;
    auto luma = video.GetPlane(0);
    for (unsigned long long y = 0; y < luma.rows(); ++y)
        std::memset(luma.row(y), static_cast<int>(64 + (y + index) % 128), luma.rowBytes());
    auto chroma = video.GetPlane(1);
    for (unsigned long long y = 0; y < chroma.rows(); ++y)
        std::memset(chroma.row(y), 128, chroma.rowBytes());
}

// Checks a padded border sample and a drawn sample through a read-only lock of a clone.
bool ReadBack(const DataVideoD3D9& frame, unsigned index)
{
    auto clone = static_cast<const IDataVideo&>(frame).Clone(Tarsil::CloneMode::Shallow);
    DataVideoD3D9::AutoLock lock(static_cast<DataVideoD3D9&>(*clone), D3DLOCK_READONLY);
    const auto luma = clone->GetPlaneConst(0);
    const unsigned long long middle = luma.rows() / 2;
    return luma.row(0)[0] == 16 && luma.row(middle)[luma.rowBytes() / 2] == 64 + (middle + index) % 128;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool FramesPhase(const Options& options)
{
    const FrameInfo sizes[] = {{1920, 1080, 1, 1}, {1280, 720, 1, 1}, {720, 576, 1, 1}};
    const auto started = std::chrono::steady_clock::now();
    Watch watch(
        "frames", {options.frames, options.frames / 10, 3, Nv12Bytes(720, 576) / 2, options.printSamples},
        {platformObjects});
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    std::vector<CComPtr<IDirect3DSurface9>> targets;
    for (const FrameInfo& size : sizes)
        targets.push_back(device->CreateRenderTargetSurface(size.width, size.height, D3DFMT_X8R8G8B8));
    const unsigned char black[3] = {16, 128, 128};
    for (unsigned i = 0; i < options.frames; ++i) {
        const FrameInfo& size = sizes[i % 3];
        {
            auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, size);
            Draw(*frame, i);
            static_cast<IDataVideo&>(*frame).PicturePad(8, 8, 8, 8, black);
            if (!ReadBack(*frame, i)) {
                std::printf("soak: frame %u reads back wrong\n", i);
                return false;
            }
            device->SurfaceCopy(
                RECT{0, 0, static_cast<LONG>(size.width), static_cast<LONG>(size.height)}, frame->GetSurface(),
                targets[i % 3]);
        }
        if (soak::Due(options.leakEvery, i))
            soak::KeepOnPurpose(Nv12Bytes(size.width, size.height));
        watch.After(i);
    }
    std::printf("soak: %u frames (1080p, 720p, 576p in turn) in %.1f s\n", options.frames, SecondsSince(started));
    return watch.Report();
}

bool DevicePhase(const Options& options)
{
    const FrameInfo size{64, 48, 1, 1};
    const long long frameBytes = 4LL * size.width * size.height;
    const auto started = std::chrono::steady_clock::now();
    Watch watch(
        "device cycles", {options.cycles, options.cycles / 10, 1, frameBytes / 2, options.printSamples},
        {platformObjects});
    for (unsigned i = 0; i < options.cycles; ++i) {
        {
            auto device = Tarsil::Proc::OpenDeviceD3D9(0);
            auto frame = device->CreateDataVideoD3D9(PixFmt::BGRA, size);
        }
        if (soak::Due(options.leakEvery, i))
            soak::KeepOnPurpose(frameBytes);
        watch.After(i);
    }
    std::printf("soak: %u device open / release cycles in %.2f s\n", options.cycles, SecondsSince(started));
    return watch.Report();
}

bool BridgePhase(const Options& options)
{
    const auto started = std::chrono::steady_clock::now();
    const Watch::Count glObjects{"OpenGL", [] {
                                     long live = 0;
                                     testsupport::ogl::OnGL([&] { live = soak::LiveGlObjects(); });
                                     return live;
                                 }};
    // The allocator and Mesa settle over the first trips of each size: a longer warm-up.
    Watch watch(
        "bridge round trips", {options.trips, options.trips / 3, 3, Nv12Bytes(720, 576) / 2, options.printSamples},
        {platformObjects, glObjects});
    const bool ok = soak::BridgeRoundTrips(
        options.trips, {options.leakEvery, options.leakTexturesEvery}, [&](unsigned i) { watch.After(i); });
    std::printf(
        "soak: %u bridge round trips (NV12 to OpenGL and back to 32-bit, 1080p, 720p, 576p in turn) in %.1f s\n",
        options.trips, SecondsSince(started));
    return watch.Report() && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app{"Walks many frames, device cycles and bridge round trips and checks that memory stays flat.", "soak"};
    testsupport::cli::AddNumber(
        app, "--frames", options.frames, "Frames drawn, copied and released (default 10000; 0 skips)", "N");
    testsupport::cli::AddNumber(
        app, "--cycles", options.cycles, "Device open / release cycles (default 1000; 0 skips)", "N");
    testsupport::cli::AddNumber(
        app, "--trips", options.trips, "Round trips through the OpenGL bridge (default 600; 0 skips)", "N");
    testsupport::cli::AddNumber(app, "--limit", options.limit, "The whole run's time limit (default 300)", "SECONDS");
    unsigned samples = 0;
    testsupport::cli::AddNumber(app, "--samples", samples, "1 prints every sample", "0|1")->check(CLI::Range(0u, 1u));
    testsupport::cli::AddNumber(
        app, "--leak-every", options.leakEvery, "Keep one frame's bytes every N steps, on purpose", "N");
    testsupport::cli::AddNumber(
        app, "--leak-textures-every", options.leakTexturesEvery, "Keep an OpenGL texture every N round trips", "N");
    if (const int exitCode = testsupport::cli::ParseCommandLine(app, argc, argv); exitCode >= 0)
        return exitCode;
    options.printSamples = samples != 0;
    sim::Reset();
    // The call trace's ring takes memory as it fills (65536 calls, about 13 MiB): it is the
    // stand-in's, not the library's, and would read as growth.
    sim::SetTraceEnabled(false);
    const auto started = std::chrono::steady_clock::now();
    bool ok = true;
    try {
        if (options.frames)
            ok = FramesPhase(options) && ok;
        if (options.cycles)
            ok = DevicePhase(options) && ok;
        if (options.trips)
            ok = BridgePhase(options) && ok;
    } catch (const std::exception& error) {
        std::printf("soak: unexpected error: %s\n", error.what());
        ok = false;
    }
    if (sim::LiveTotal() != 0) {
        std::printf("soak: alive at the end: %s\n", sim::LiveReport().c_str());
        ok = false;
    }
    const double total = SecondsSince(started);
    std::printf("soak: %.1f s in all (limit %.0f s)\n", total, options.limit);
    ok = ok && total <= options.limit;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
