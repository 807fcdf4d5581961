/*
 * Lists the adapters, then runs a chain of timed steps that share one device, one NV12 frame and
 * its RGB copy through variables captured by reference, so a step relies on what the earlier ones
 * stored and the first failure ends the chain. Drawing and both checks take their values from the
 * same bar table and the same column-to-bar mapping, which keeps writer and checkers in agreement.
 * The functions that touch pixels hold the frame's lock until they return, and the conversion runs
 * while none of those locks is held. A std::exception thrown inside a step becomes that step's
 * report text.
 */
#include "Demo.h"

#include <D3D9Core/DeviceHolderD3D9.h>
#include <Tarsil/Conf/PixFmtDescription.h>

#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <sstream>

namespace d3d9demo {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::DeviceD3D9;
using Tarsil::Proc::IDataVideo;

namespace {

constexpr unsigned kWidth = 1920;
constexpr unsigned kHeight = 1080;

// Pads to at least four digits, so 2 prints as 0x0002. A full 32-bit value needs 11 characters
// with its terminator, which the 16-byte buffer holds.
std::string Hex(unsigned int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

std::string FormatNames(const std::vector<PixFmt>& formats)
{
    std::string names;
    for (PixFmt format : formats) {
        if (!names.empty())
            names += ", ";
        names += Tarsil::PixFmtDescription::Find(format)->GetName();
    }
    return names.empty() ? "none" : names;
}

// Runs one step, timing it and turning an error into a failed step.
Step Timed(const std::string& name, const std::function<std::string()>& action, std::ostream& out)
{
    Step step{name, 0.0, false, ""};
    const auto start = std::chrono::steady_clock::now();
    try {
        step.detail = action();
        // Reached only when the action returns; a throw leaves the initial false in place.
        step.ok = true;
    } catch (const std::exception& error) {
        const std::string what = error.what();
        // Only the first line of the message is kept, so that a step stays on one line of the
        // report. Without a line break, find gives npos and substr takes the whole text.
        step.detail = "error: " + what.substr(0, what.find('\n'));
    }
    // Taken after the catch, so a failed step gets its time as well.
    step.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char time[32];
    std::snprintf(time, sizeof(time), "%8.2f ms", step.milliseconds);
    out << "  " << (step.ok ? "ok  " : "FAIL") << " " << time << "  " << step.name;
    if (!step.detail.empty())
        out << ": " << step.detail;
    out << "\n";
    return step;
}

}  // namespace

const std::vector<Bar>& ColourBars()
{
    // Built once, on the first call, and never changed, so pointers to its elements (BarCheck
    // keeps them) stay valid between calls. The values are 75% levels: white is 0.75 x 255 = 191
    // in RGB, and its Y is 16 + 0.75 x 219 = 180, with U and V at the neutral 128.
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
    // Multiplying before dividing spreads the bars evenly at widths that eight does not divide. At
    // width 1920 a bar is 240 columns: x = 239 gives 1912 / 1920 = 0, and x = 240 gives 1. Columns
    // at or past the width are clamped to the last bar, and the width must not be zero.
    return std::min(count - 1, static_cast<size_t>(x) * count / width);
}

std::vector<std::string> DescribeAdapters()
{
    std::vector<std::string> lines;
    for (const Tarsil::Proc::D3D9AdapterDescription& adapter : Tarsil::Proc::GetD3D9AdapterDescriptions()) {
        std::ostringstream line;
        line << "adapter " << adapter.adapter << ": " << adapter.description << ", driver " << adapter.driverVersion
             << ", vendor " << Hex(adapter.vendorId) << ", device " << Hex(adapter.deviceId) << ", formats: ";
        // Caught per adapter, so one whose device does not open still gets its line, with the
        // reason in place of the formats, and the adapters after it are still described.
        try {
            line << FormatNames(Tarsil::Proc::OpenDeviceD3D9(adapter.adapter)->GetSupportedPixFmts());
        } catch (const std::exception& error) {
            const std::string what = error.what();
            line << "(no device: " << what.substr(0, what.find('\n')) << ")";
        }
        lines.push_back(line.str());
    }
    return lines;
}

void DrawColourBars(DataVideoD3D9& frame)
{
    IDataVideo& video = frame;
    const unsigned width = video.GetFrameInfo().width;
    // Must be taken before the planes are fetched and outlive their last use. Flag 0 asks for an
    // ordinary lock that allows writing.
    const DataVideoD3D9::AutoLock lock(frame, 0);
    const auto luma = video.GetPlane(0);
    const auto chroma = video.GetPlane(1);
    for (unsigned long long row = 0; row < luma.rows(); ++row)
        for (unsigned x = 0; x < luma.rowBytes(); ++x)
            luma.row(row)[x] = ColourBars()[BarAt(x, width)].y;
    // A chroma row holds U, V byte pairs, each covering two luma columns, so the bar is looked up
    // by luma column 2 * pair. At width 1920, pair 120 stands for column 240, the first yellow
    // one: byte 240 gets 44 and byte 241 gets 142.
    for (unsigned long long row = 0; row < chroma.rows(); ++row)
        for (unsigned pair = 0; 2 * pair < chroma.rowBytes(); ++pair) {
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
    // Each comparison adds 0 or 1 to the count. It is exact, with no tolerance, because no colour
    // conversion has touched these samples.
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
    // One entry per bar in table order, so that the index from BarAt serves this vector too. The
    // initial true is overwritten once all pixels have been seen.
    for (const Bar& bar : ColourBars())
        checks.push_back(BarCheck{&bar, 0, true});

    const DataVideoD3D9::AutoLock lock(frame, D3DLOCK_READONLY);
    const auto plane = video.GetPlaneConst(0);
    for (unsigned long long row = 0; row < plane.rows(); ++row)
        for (unsigned x = 0; 4 * x < plane.rowBytes(); ++x) {
            const unsigned char* pixel = plane.row(row) + 4 * x;
            BarCheck& check = checks[BarAt(x, width)];
            // The bytes widen to int before the subtraction, so a difference can be negative until
            // abs: blue 188 against 191 gives 3. The fourth byte carries no colour and is left
            // out.
            const int deviation = std::max(
                {std::abs(pixel[0] - check.bar->b), std::abs(pixel[1] - check.bar->g),
                 std::abs(pixel[2] - check.bar->r)});
            check.maxDeviation = std::max(check.maxDeviation, deviation);
        }
    // The limit is inclusive: with tolerance 6, a deviation of 6 passes and 7 fails. A bar that no
    // column maps to, possible below eight columns, keeps 0 and passes.
    for (BarCheck& check : checks)
        check.ok = check.maxDeviation <= tolerance;
    return checks;
}

boost::intrusive_ptr<DataVideoD3D9> ConvertToRgb(DeviceD3D9& device, DataVideoD3D9& frame)
{
    const FrameInfo& info = static_cast<const IDataVideo&>(frame).GetFrameInfo();
    CComPtr<IDirect3DSurface9> target = device.CreateRenderTargetSurface(info.width, info.height, D3DFMT_X8R8G8B8);
    // The right and bottom edges of a RECT are exclusive, so the plain width and height cover the
    // whole picture.
    const RECT all{0, 0, static_cast<LONG>(info.width), static_cast<LONG>(info.height)};
    device.SurfaceCopy(all, frame.GetSurface(), target);
    // Wrapping the surface comes after the copy, since target is not to be used once it has been
    // moved from.
    return device.CreateDataVideoD3D9(PixFmt::BGR0, info, std::move(target));
}

Result Run(unsigned int adapter, std::ostream& out)
{
    Result result;
    out << "Adapters:\n";
    result.adapters = DescribeAdapters();
    for (const std::string& line : result.adapters)
        out << "  " << line << "\n";
    if (result.adapters.empty())
        out << "  none described (the list comes from DXGI and Direct3D 9; see the log)\n";

    out << "Frame " << kWidth << "x" << kHeight << " on adapter " << adapter << ":\n";
    // Declared ahead of the steps, whose lambdas capture them by reference. On return they are
    // released in reverse order, the frames before the device.
    boost::intrusive_ptr<DeviceD3D9> device;
    boost::intrusive_ptr<DataVideoD3D9> frame;
    boost::intrusive_ptr<DataVideoD3D9> rgb;
    const std::vector<std::pair<std::string, std::function<std::string()>>> steps = {
        {"open the device",
         [&] {
             device = Tarsil::Proc::OpenDeviceD3D9(adapter);
             return "formats " + FormatNames(device->GetSupportedPixFmts());
         }},
        {"allocate an NV12 frame",
         [&] {
             frame = device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{kWidth, kHeight, 1, 1});
             return "aligned " + std::to_string(frame->GetAlignedWidth()) + "x" +
                    std::to_string(frame->GetAlignedHeight());
         }},
        {"draw 8 colour bars through GetPlane under a write lock",
         [&] {
             DrawColourBars(*frame);
             return std::string();
         }},
        {"read them back through GetPlaneConst under a read-only lock",
         [&] {
             const unsigned long long wrong = CountWrongSamples(*frame);
             // Timed recognises a failure only by an exception, so a wrong result has to be
             // thrown.
             if (wrong != 0)
                 throw std::runtime_error(std::to_string(wrong) + " samples differ");
             return std::string("every sample as drawn");
         }},
        {"convert with SurfaceCopy into an X8R8G8B8 surface",
         [&] {
             rgb = ConvertToRgb(*device, *frame);
             return std::string();
         }},
        {"check the colour of each bar",
         [&] {
             std::string report;
             bool ok = true;
             // All bars are gathered before the verdict, so a failing step also reports the
             // deviation of each bar.
             for (const BarCheck& check : CheckRgbBars(*rgb, kTolerance)) {
                 report += std::string(report.empty() ? "" : ", ") + check.bar->name + " " +
                           std::to_string(check.maxDeviation);
                 ok = ok && check.ok;
             }
             report = "largest deviation per bar (tolerance " + std::to_string(kTolerance) + "): " + report;
             if (!ok)
                 throw std::runtime_error(report);
             return report;
         }},
    };
    // Stops at the first failure because later steps dereference the device and frames that
    // earlier ones should have stored.
    for (const auto& [name, action] : steps) {
        result.steps.push_back(Timed(name, action, out));
        if (!result.steps.back().ok)
            break;
    }
    // Passing needs every step to have run and succeeded; the adapter list has no influence on it.
    result.passed = result.steps.size() == steps.size() &&
                    std::all_of(result.steps.begin(), result.steps.end(), [](const Step& s) { return s.ok; });
    out << (result.passed ? "PASS" : "FAIL") << "\n";
    return result;
}

}  // namespace d3d9demo
