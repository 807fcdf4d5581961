// SPDX-License-Identifier: BSD-2-Clause
// Opens the device of adapter 0, makes an NV12 frame, writes its luma plane under a lock, reads it
// back, copies the frame on the card into a second one and checks the copy. Exit code 0 when
// every step worked.
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>

#include <cstdio>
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

}  // namespace

int main()
{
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
