// SPDX-License-Identifier: BSD-2-Clause
#include "ColourBars.h"

#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace d3d9probe {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::IDataVideo;

// Draws vertical colour bars and measures how far they have moved after a round trip. One table
// and one column-to-bar mapping serve both the drawing and the checking, so the two sides agree on
// where a bar ends. An NV12 frame is filled and its samples counted under a lock; ConvertToRgb
// then copies it into a surface from RgbTargetFor, and CheckRgbBars compares the result. The
// picture functions do similar work on RGBA bytes in memory, where no lock is needed.
const std::vector<Bar>& ColourBars()
{
    // Built on the first call and unchanged afterwards, so the `Bar` pointers kept in BarCheck
    // stay valid. White shows how Y is derived: 16 + 219 * 191 / 255 is about 180.
    static const std::vector<Bar> bars = {
        {"white", 191, 191, 191, 180, 128, 128}, {"yellow", 191, 191, 0, 162, 44, 142},
        {"cyan", 0, 191, 191, 131, 156, 44},     {"green", 0, 191, 0, 112, 72, 58},
        {"magenta", 191, 0, 191, 84, 184, 198},  {"red", 191, 0, 0, 65, 100, 212},
        {"blue", 0, 0, 191, 35, 212, 114},       {"black", 0, 0, 0, 16, 128, 128},
    };
    return bars;
}

size_t BarAt(unsigned x, unsigned width)
{
    const size_t count = ColourBars().size();
    // With a width of 720, column 89 gives 712 / 720 = 0 and column 90 gives 720 / 720 = 1. The
    // minimum keeps columns at or past `width` in the last bar; `width` must not be zero.
    return std::min(count - 1, static_cast<size_t>(x) * count / width);
}

void DrawColourBars(DataVideoD3D9& frame)
{
    IDataVideo& video = frame;
    const unsigned width = video.GetFrameInfo().width;
    const DataVideoD3D9::AutoLock lock(frame, 0);
    const auto luma = video.GetPlane(0);
    const auto chroma = video.GetPlane(1);
    for (unsigned long long row = 0; row < luma.rows(); ++row)
        for (unsigned x = 0; x < luma.rowBytes(); ++x)
            luma.row(row)[x] = ColourBars()[BarAt(x, width)].y;
    for (unsigned long long row = 0; row < chroma.rows(); ++row)
        for (unsigned pair = 0; 2 * pair < chroma.rowBytes(); ++pair) {
            // A U, V pair serves two columns and takes the bar of the left one: at width 720, pair
            // 45 covers columns 90 and 91, so bytes 90 and 91 of the row become yellow's 44 and
            // 142.
            const Bar& bar = ColourBars()[BarAt(2 * pair, width)];
            chroma.row(row)[2 * pair] = bar.u;
            chroma.row(row)[2 * pair + 1] = bar.v;
        }
}

unsigned long long CountWrongSamples(DataVideoD3D9& frame)
{
    const IDataVideo& video = frame;
    const unsigned width = video.GetFrameInfo().width;
    const DataVideoD3D9::AutoLock lock(frame, D3DLOCK_READONLY);
    const auto luma = video.GetPlaneConst(0);
    const auto chroma = video.GetPlaneConst(1);
    unsigned long long wrong = 0;
    for (unsigned long long row = 0; row < luma.rows(); ++row)
        for (unsigned x = 0; x < luma.rowBytes(); ++x)
            wrong += luma.row(row)[x] != ColourBars()[BarAt(x, width)].y;
    for (unsigned long long row = 0; row < chroma.rows(); ++row)
        for (unsigned pair = 0; 2 * pair < chroma.rowBytes(); ++pair) {
            const Bar& bar = ColourBars()[BarAt(2 * pair, width)];
            wrong += chroma.row(row)[2 * pair] != bar.u;
            wrong += chroma.row(row)[2 * pair + 1] != bar.v;
        }
    return wrong;
}

std::vector<BarCheck> CheckRgbBars(DataVideoD3D9& frame, int tolerance)
{
    const IDataVideo& video = frame;
    const unsigned width = video.GetFrameInfo().width;
    std::vector<BarCheck> checks;
    // Same order as ColourBars, so the result of BarAt indexes both. A bar that no column falls in
    // keeps deviation 0 and passes: a frame 4 pixels wide reaches bars 0, 2, 4 and 6.
    for (const Bar& bar : ColourBars())
        checks.push_back(BarCheck{&bar, 0, true});

    const DataVideoD3D9::AutoLock lock(frame, D3DLOCK_READONLY);
    const auto plane = video.GetPlaneConst(0);
    for (unsigned long long row = 0; row < plane.rows(); ++row)
        for (unsigned x = 0; 4 * x < plane.rowBytes(); ++x) {
            const unsigned char* pixel = plane.row(row) + 4 * x;
            BarCheck& check = checks[BarAt(x, width)];
            const int deviation = std::max(
                {std::abs(pixel[0] - check.bar->b), std::abs(pixel[1] - check.bar->g),
                 std::abs(pixel[2] - check.bar->r)});
            check.maxDeviation = std::max(check.maxDeviation, deviation);
        }
    for (BarCheck& check : checks)
        check.ok = check.maxDeviation <= tolerance;
    return checks;
}

std::vector<BarCheck> CheckPictureBars(const Picture& picture, int tolerance)
{
    std::vector<BarCheck> checks;
    for (const Bar& bar : ColourBars())
        checks.push_back(BarCheck{&bar, 0, true});
    for (unsigned row = 0; row < picture.height; ++row)
        for (unsigned x = 0; x < picture.width; ++x) {
            const uint8_t* pixel = &picture.rgba[4 * (static_cast<size_t>(row) * picture.width + x)];
            BarCheck& check = checks[BarAt(x, picture.width)];
            const int deviation = std::max(
                {std::abs(pixel[0] - check.bar->r), std::abs(pixel[1] - check.bar->g),
                 std::abs(pixel[2] - check.bar->b)});
            check.maxDeviation = std::max(check.maxDeviation, deviation);
        }
    for (BarCheck& check : checks)
        check.ok = check.maxDeviation <= tolerance;
    return checks;
}

Picture BarsWithAlpha(unsigned width, unsigned height)
{
    static const uint8_t alphas[4] = {255, 192, 128, 64};
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.hasAlpha = true;
    picture.rgba.resize(4ull * width * height);
    for (unsigned row = 0; row < height; ++row)
        for (unsigned x = 0; x < width; ++x) {
            const Bar& bar = ColourBars()[BarAt(x, width)];
            uint8_t* pixel = &picture.rgba[4 * (static_cast<size_t>(row) * width + x)];
            pixel[0] = bar.r;
            pixel[1] = bar.g;
            pixel[2] = bar.b;
            // At height 480, row 119 gives 476 / 480 = 0 and alpha 255, while row 120 gives 1 and
            // alpha 192. The colours are stored without being multiplied by alpha.
            pixel[3] = alphas[static_cast<size_t>(row) * 4 / height];
        }
    return picture;
}

int LargestDeviationOverBlack(const Picture& back, const Picture& sent)
{
    int largest = 0;
    for (unsigned row = 0; row < sent.height; ++row)
        for (unsigned x = 0; x < sent.width; ++x) {
            // One index serves both pictures, so `back` must have the same width as `sent` and at
            // least as many rows.
            const size_t i = 4 * (static_cast<size_t>(row) * sent.width + x);
            const double alpha = sent.rgba[i + 3] / 255.0;
            // For a sent 191 at alpha 128 the expected value is about 95.9, so a returned 96
            // counts as 0 and a returned 95 as 1: the difference is rounded, not the product.
            for (int c = 0; c < 3; ++c)
                largest = std::max(
                    largest, static_cast<int>(std::lround(std::abs(back.rgba[i + c] - sent.rgba[i + c] * alpha))));
            largest = std::max(largest, 255 - back.rgba[i + 3]);
        }
    return largest;
}

CComPtr<IDirect3DSurface9> RgbTargetFor(DeviceD3D9& device, DataVideoD3D9& frame)
{
    const FrameInfo& info = static_cast<const IDataVideo&>(frame).GetFrameInfo();
    return device.CreateRenderTargetSurface(info.width, info.height, D3DFMT_X8R8G8B8);
}

boost::intrusive_ptr<DataVideoD3D9> ConvertToRgb(
    DeviceD3D9& device, DataVideoD3D9& frame, CComPtr<IDirect3DSurface9> target)
{
    const FrameInfo& info = static_cast<const IDataVideo&>(frame).GetFrameInfo();
    const RECT all{0, 0, static_cast<LONG>(info.width), static_cast<LONG>(info.height)};
    // The copy must come before `target` is moved into the new frame, which is given the source's
    // `info` and so the same dimensions.
    device.SurfaceCopy(all, frame.GetSurface(), target);
    return device.CreateDataVideoD3D9(PixFmt::BGR0, info, std::move(target));
}

}  // namespace d3d9probe
