// SPDX-License-Identifier: BSD-2-Clause
// The main page's example: opens the device of adapter 0, writes an NV12 frame under a lock and
// copies it on the card into a 32-bit surface. Exit code 0 when it worked.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>

#include <glog/logging.h>

#include <cstdio>
#include <cstring>
#include <exception>

int main(int argc, char** argv)
{
    // glog as a program of the framework sets it up: the library's warnings and errors on
    // standard error, its INFO lines too with -v, no log files.
    google::InitGoogleLogging(argv[0]);
    FLAGS_logtostderr = false;
    FLAGS_stderrthreshold = argc > 1 && std::strcmp(argv[1], "-v") == 0 ? google::GLOG_INFO : google::GLOG_WARNING;
    for (google::LogSeverity severity = google::GLOG_INFO; severity < google::NUM_SEVERITIES; ++severity)
        google::SetLogDestination(severity, "");

    try {
        // The adapter's one device, shared by every user of the adapter in this process.
        const auto device = Tarsil::Proc::OpenDeviceD3D9(0);

        // A 640x360 NV12 frame (on a 640x368 surface); its pixels only while it is locked.
        const Tarsil::Conf::FrameInfo info{640, 360, 1, 1};
        const auto frame = device->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, info);
        {
            const Tarsil::Proc::DataVideoD3D9::AutoLock lock(*frame, 0);
            auto& video = static_cast<Tarsil::Proc::IDataVideo&>(*frame);     // the planes' views
            const auto luma = video.GetPlane(0), chroma = video.GetPlane(1);  // Y; U, V pairs
            for (unsigned long long row = 0; row < luma.rows(); ++row)
                std::memset(luma.row(row), 81, luma.rowBytes());  // red: Y 81, U 90, V 240
            for (unsigned long long row = 0; row < chroma.rows(); ++row)
                for (unsigned long long x = 0; x + 1 < chroma.rowBytes(); x += 2) {
                    chroma.row(row)[x] = 90;
                    chroma.row(row)[x + 1] = 240;
                }
        }

        // Converted on the card into a 32-bit surface of the same device.
        const auto target = device->CreateRenderTargetSurface(info.width, info.height, D3DFMT_X8R8G8B8);
        const RECT all{0, 0, static_cast<LONG>(info.width), static_cast<LONG>(info.height)};
        device->SurfaceCopy(all, frame->GetSurface(), target);
        std::printf("copied a %ux%u NV12 frame into a 32-bit surface\n", info.width, info.height);
        return 0;
    } catch (const std::exception& error) {
        // The message, a line feed and the call stack of the raising thread.
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}
