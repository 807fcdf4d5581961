// The soak: many frames (1080p, 720p and 576p in turn) drawn, padded, cloned, read, copied and
// released, then many device open / release cycles. After a warm-up, resident memory must stay
// flat (growth under 1 MiB) and the live platform objects at their level; the whole run must end
// within its time limit. Prints its figures and PASS or FAIL (also the exit code).
// Then round trips through the OpenGL bridge, watched in the same way.
// Options: --frames N (default 10000), --cycles N (default 1000), --trips N (default 600),
// --limit SECONDS (default 300).
#include "BridgeRoundTrips.h"

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Sim/Machine.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

constexpr long long allowedGrowth = 1 << 20;

long long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

struct Options {
    unsigned frames = 10000;
    unsigned cycles = 1000;
    unsigned trips = 600;
    double limit = 300;
};

bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--frames")
            options.frames = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
        else if (name == "--cycles")
            options.cycles = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
        else if (name == "--trips")
            options.trips = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 0));
        else if (name == "--limit")
            options.limit = std::strtod(argv[i + 1], nullptr);
        else
            return false;
    }
    return argc % 2 == 1;
}

// Resident memory and live objects after the warm-up, and the worst seen since.
class Watch {
public:
    explicit Watch(const char* what) : what(what) {}

    void Settle()
    {
        baseline = ResidentBytes();
        live = sim::LiveTotal();
    }
    void Sample()
    {
        peak = std::max(peak, ResidentBytes() - baseline);
        if (sim::LiveTotal() != live)
            liveDrift = true;
    }
    bool Report() const
    {
        const bool ok = peak < allowedGrowth && !liveDrift;
        std::printf(
            "soak: %s: resident memory after warm-up %.1f MiB, growth since %.3f MiB (limit 1 MiB), live objects %s "
            "at %ld\n",
            what, static_cast<double>(baseline) / (1 << 20), static_cast<double>(peak) / (1 << 20),
            liveDrift ? "NOT" : "steady", live);
        return ok;
    }

private:
    const char* what;
    long long baseline = 0;
    long long peak = 0;
    long live = 0;
    bool liveDrift = false;
};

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

bool FramesPhase(unsigned frames, Watch& watch)
{
    const FrameInfo sizes[] = {{1920, 1080, 1, 1}, {1280, 720, 1, 1}, {720, 576, 1, 1}};
    auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    std::vector<CComPtr<IDirect3DSurface9>> targets;
    for (const FrameInfo& size : sizes)
        targets.push_back(device->CreateRenderTargetSurface(size.width, size.height, D3DFMT_X8R8G8B8));
    const unsigned char black[3] = {16, 128, 128};
    const unsigned warmUp = frames / 10;
    for (unsigned i = 0; i < frames; ++i) {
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
        if (i + 1 == warmUp)
            watch.Settle();
        else if (i + 1 > warmUp && (i + 1) % 100 == 0)
            watch.Sample();
    }
    return true;
}

void DevicePhase(unsigned cycles, Watch& watch)
{
    const unsigned warmUp = cycles / 10;
    for (unsigned i = 0; i < cycles; ++i) {
        {
            auto device = Tarsil::Proc::OpenDeviceD3D9(0);
            auto frame = device->CreateDataVideoD3D9(PixFmt::BGRA, FrameInfo{64, 48, 1, 1});
        }
        if (i + 1 == warmUp)
            watch.Settle();
        else if (i + 1 > warmUp && (i + 1) % 10 == 0)
            watch.Sample();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--frames N] [--cycles N] [--trips N] [--limit SECONDS]\n", argv[0]);
        return 2;
    }
    sim::Reset();
    // The call trace's ring takes resident pages as it fills (65536 calls, about 13 MiB): it is
    // the stand-in's, not the library's, and would read as growth.
    sim::SetTraceEnabled(false);
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    bool ok = true;
    try {
        Watch frames("frames"), devices("device cycles");
        ok = FramesPhase(options.frames, frames) && ok;
        const double framesSeconds = seconds();
        std::printf("soak: %u frames (1080p, 720p, 576p in turn) in %.1f s\n", options.frames, framesSeconds);
        ok = frames.Report() && ok;
        DevicePhase(options.cycles, devices);
        std::printf("soak: %u device open / release cycles in %.2f s\n", options.cycles, seconds() - framesSeconds);
        ok = devices.Report() && ok;
        Watch trips("bridge round trips");
        const double tripsStarted = seconds();
        // The allocator and Mesa settle over the first trips of each size: a longer warm-up.
        const unsigned tripsWarmUp = options.trips / 3;
        ok = soak::BridgeRoundTrips(
                 options.trips,
                 [&](unsigned i) {
                     if (i + 1 == tripsWarmUp)
                         trips.Settle();
                     else if (i + 1 > tripsWarmUp && (i + 1) % 10 == 0)
                         trips.Sample();
                 }) &&
             ok;
        std::printf(
            "soak: %u bridge round trips (NV12 to OpenGL and back to 32-bit, 1080p, 720p, 576p in turn) in %.1f s\n",
            options.trips, seconds() - tripsStarted);
        ok = trips.Report() && ok;
    } catch (const std::exception& error) {
        std::printf("soak: unexpected error: %s\n", error.what());
        ok = false;
    }
    if (sim::LiveTotal() != 0) {
        std::printf("soak: alive at the end: %s\n", sim::LiveReport().c_str());
        ok = false;
    }
    const double total = seconds();
    std::printf("soak: %.1f s in all (limit %.0f s)\n", total, options.limit);
    ok = ok && total <= options.limit;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
