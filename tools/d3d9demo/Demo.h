// The demo's steps: describing the adapters, and one 1920x1080 frame walked through the device
// (NV12 colour bars drawn and read back through the planes, converted on the card to a 32-bit
// surface, and the colours of each bar checked). Each step reports what it did and how long it
// took; nothing here throws.
#pragma once

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace d3d9demo {

// One bar of the test pattern: its 8-bit RGB colour and the BT.601 limited-range Y, U, V that
// represent it.
struct Bar {
    const char* name;
    uint8_t r, g, b;
    uint8_t y, u, v;
};

// The eight 75% colour bars, left to right: white, yellow, cyan, green, magenta, red, blue, black.
const std::vector<Bar>& ColourBars();

// The bar that column `x` of a picture `width` pixels wide belongs to.
size_t BarAt(unsigned x, unsigned width);

// One line per adapter: ordinal, description, driver version, vendor and device id in hex and
// the names of the formats its device supports (or why the device could not be opened).
std::vector<std::string> DescribeAdapters();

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

// Converts an NV12 frame on the card into a new 32-bit (D3DFMT_X8R8G8B8) surface of its visible
// size, returned as a BGR0 frame.
boost::intrusive_ptr<Tarsil::Proc::DataVideoD3D9> ConvertToRgb(
    Tarsil::Proc::DeviceD3D9& device, Tarsil::Proc::DataVideoD3D9& frame);

struct Step {
    std::string name;
    double milliseconds;
    bool ok;
    std::string detail;
};

struct Result {
    std::vector<std::string> adapters;
    std::vector<Step> steps;
    bool passed = false;
};

// Colour tolerance of the converted bars, per channel: drivers round the BT.601 conversion
// differently.
constexpr int kTolerance = 6;

// Runs everything on adapter `adapter`, writing each step to `out` as it ends.
Result Run(unsigned int adapter, std::ostream& out);

}  // namespace d3d9demo
