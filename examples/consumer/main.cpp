// SPDX-License-Identifier: BSD-2-Clause
// Opens the device of adapter 0, makes an NV12 frame, writes its luma plane under a lock, reads it
// back, copies the frame on the card into a second one and checks the copy. Exit code 0 when
// every step worked. -v (--verbose) also shows the library's INFO log lines.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>

#include <glog/logging.h>

#include <cstdio>
#include <cstring>
#include <exception>

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

namespace {

unsigned char Pattern(unsigned long long row, unsigned x)
{
    return static_cast<unsigned char>(16 + (row + x) % 220);
}

// The number of luma samples of `frame` that differ from the pattern.
unsigned long long CountWrong(DataVideoD3D9& frame)
{
    const DataVideoD3D9::AutoLock lock(frame, D3DLOCK_READONLY);
    const auto luma = static_cast<const IDataVideo&>(frame).GetPlaneConst(0);
    unsigned long long wrong = 0;
    for (unsigned long long row = 0; row < luma.rows(); ++row)
        for (unsigned x = 0; x < luma.rowBytes(); ++x)
            wrong += luma.row(row)[x] != Pattern(row, x);
    return wrong;
}

// Logging as a program of the framework sets it up: glog starts before the first library call,
// its lines go to standard error from WARNING up (from INFO with -v or --verbose, which shows the
// library's lines on which device and bridge it opened), and no log file is written.
void SetUpLogging(int argc, char** argv)
{
    google::InitGoogleLogging(argv[0]);
    bool verbose = false;
    for (int i = 1; i < argc; ++i)
        verbose |= std::strcmp(argv[i], "-v") == 0 || std::strcmp(argv[i], "--verbose") == 0;
    FLAGS_logtostderr = false;
    FLAGS_stderrthreshold = verbose ? google::GLOG_INFO : google::GLOG_WARNING;
    for (google::LogSeverity severity = google::GLOG_INFO; severity < google::NUM_SEVERITIES; ++severity)
        google::SetLogDestination(severity, "");
}

}  // namespace

int main(int argc, char** argv)
{
    SetUpLogging(argc, argv);
    try {
        const auto device = Tarsil::Proc::OpenDeviceD3D9(0);
        std::printf("opened the device of adapter 0 (%s runtime)\n", device->IsWddm() ? "extended" : "plain");

        const FrameInfo info{640, 360, 1, 1};
        const auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, info);
        std::printf("made a %ux%u NV12 frame\n", info.width, info.height);
        {
            const DataVideoD3D9::AutoLock lock(*frame, 0);
            const auto luma = static_cast<IDataVideo&>(*frame).GetPlane(0);
            for (unsigned long long row = 0; row < luma.rows(); ++row)
                for (unsigned x = 0; x < luma.rowBytes(); ++x)
                    luma.row(row)[x] = Pattern(row, x);
        }
        std::printf("wrote the luma plane; %llu samples read back wrong\n", CountWrong(*frame));

        const auto copy = device->CreateDataVideoD3D9(PixFmt::NV12, info);
        const RECT all{0, 0, static_cast<LONG>(info.width), static_cast<LONG>(info.height)};
        device->SurfaceCopy(all, frame->GetSurface(), copy->GetSurface());
        const unsigned long long wrong = CountWrong(*copy);
        std::printf("copied the frame on the card; %llu samples of the copy wrong\n", wrong);
        return wrong == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "consumer: %s\n", error.what());
        return 1;
    }
}
