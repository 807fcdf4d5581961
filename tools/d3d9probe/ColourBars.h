// SPDX-License-Identifier: BSD-2-Clause
// The test pattern of the frame walk: eight 75% colour bars drawn into an NV12 frame, read back,
// and checked again after the card has converted them to 32-bit RGB.
#pragma once

#include "Picture.h"

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <vector>

namespace d3d9probe {

// One bar of the test pattern: its 8-bit RGB colour and the BT.601 limited-range Y, U, V that
// represent it.
struct Bar {
    const char* name;
    uint8_t r, g, b;
    uint8_t y, u, v;
};

// The eight bars, left to right: white, yellow, cyan, green, magenta, red, blue, black.
const std::vector<Bar>& ColourBars();

// The bar that column `x` of a picture `width` pixels wide belongs to.
size_t BarAt(unsigned x, unsigned width);

// Colour tolerance of the converted bars, per channel: drivers round the BT.601 conversion
// differently.
constexpr int kTolerance = 6;

// Writes the bars into an NV12 frame through its writable planes under a write lock.
void DrawColourBars(Tarsil::Proc::DataVideoD3D9& frame);

// Reads an NV12 frame back through its read-only planes under a read-only lock; returns the
// number of samples (Y, U or V) that differ from the bars.
unsigned long long CountWrongSamples(Tarsil::Proc::DataVideoD3D9& frame);

// Colours of a 32-bit frame (bytes B, G, R, X) against the bars.
struct BarCheck {
    const Bar* bar;
    int maxDeviation;  // largest difference of one channel over the whole bar
    bool ok;           // maxDeviation within the tolerance
};
std::vector<BarCheck> CheckRgbBars(Tarsil::Proc::DataVideoD3D9& frame, int tolerance);

// The bars of a picture (bytes R, G, B; alpha ignored) against their colours.
std::vector<BarCheck> CheckPictureBars(const Picture& picture, int tolerance);

// The bars with alpha 255, 192, 128 and 64 in the four quarters of the rows, top down: the
// picture that the OpenGL side sends back.
Picture BarsWithAlpha(unsigned width, unsigned height);

// The largest difference of one channel between `back` and `sent` laid over opaque black (colour
// times alpha, alpha 255), over every pixel.
int LargestDeviationOverBlack(const Picture& back, const Picture& sent);

// A 32-bit (D3DFMT_X8R8G8B8) render-target surface of the frame's visible size, for ConvertToRgb.
CComPtr<IDirect3DSurface9> RgbTargetFor(Tarsil::Proc::DeviceD3D9& device, Tarsil::Proc::DataVideoD3D9& frame);

// Converts an NV12 frame on the card into `target` (from RgbTargetFor), returned as a BGR0 frame.
boost::intrusive_ptr<Tarsil::Proc::DataVideoD3D9> ConvertToRgb(
    Tarsil::Proc::DeviceD3D9& device, Tarsil::Proc::DataVideoD3D9& frame, CComPtr<IDirect3DSurface9> target);

}  // namespace d3d9probe
