// SPDX-License-Identifier: BSD-2-Clause
#include "Walk.h"

#include "Adapters.h"
#include "Bridge.h"
#include "ColourBars.h"
#include "Picture.h"

#include <D3D9Core/DeviceHolderD3D9.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace d3d9probe {

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::DeviceD3D9;

namespace {

// The separator goes in only once text has content, so {"a", "b"} gives "a, b". An empty list
// gives "none", which keeps the sentences built around it readable.
std::string Join(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : ", ") + item;
    return text.empty() ? "none" : text;
}

// Runs `action` as one run of `step`; returns whether it worked.
bool Run(StepResult& step, double& milliseconds, const std::function<std::string()>& action, bool keepDetail)
{
    // The clock starts outside the try block and is read again after it, so a run that throws is
    // timed as well.
    const auto start = std::chrono::steady_clock::now();
    try {
        // An action reports failure only by throwing; the string it returns is the detail of a
        // good run. Without keepDetail that string is dropped and the detail kept from an earlier
        // run stays.
        std::string detail = action();
        if (keepDetail)
            step.detail = std::move(detail);
    } catch (const std::exception& error) {
        // Only the first line of the message is kept, so that a step stays one line in the report.
        // Without a line break, find gives npos and substr takes the whole text.
        const std::string what = error.what();
        step.ok = false;
        step.detail = "error: " + what.substr(0, what.find('\n'));
    }
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A failed run adds its time too. Walk relies on this when it takes back one time from each
    // step that ran in a lost frame.
    step.milliseconds.push_back(milliseconds);
    // Nothing here sets ok back to true, so this is the result of this run only if the step came
    // in good. Walk keeps to that: after a failure it either ends or restores the flag before the
    // next frame.
    return step.ok;
}

}  // namespace

// Two opening steps run once, then a fixed list of steps runs for each frame. The steps hand their
// objects on through the locals below, captured by reference, so after a recovery the same lambdas
// work on the new device. Each early return leaves passed false.
WalkResult Walk(const WalkOptions& options, WalkObserver& observer)
{
    WalkResult result;
    // The bar checks later update these entries by position, so the order and number of bars here
    // must match what CheckRgbBars and CheckPictureBars return.
    for (const Bar& bar : ColourBars()) {
        result.largestDeviations.emplace_back(bar.name, 0);
        result.openglDeviations.emplace_back(bar.name, 0);
    }

    // The device is declared before the objects made on it, because locals are destroyed in
    // reverse order and it must be let go last.
    boost::intrusive_ptr<DeviceD3D9> device;
    boost::intrusive_ptr<DataVideoD3D9> frame;
    CComPtr<IDirect3DSurface9> rgbTarget;
    boost::intrusive_ptr<DataVideoD3D9> rgb;
    // This is a plain pointer got from OpenBridge for the current device. Walk never deletes it,
    // and null means that there is no round trip.
    Tarsil::Proc::ConnectD3D92OpenGL* bridge = nullptr;
    std::unique_ptr<OpenGLSide> openGL;
    boost::intrusive_ptr<DataVideoD3D9> back;  // the 32-bit surface the OpenGL picture comes back to
    const Picture sent = BarsWithAlpha(options.width, options.height);
    const auto runOnce = [&](const std::string& name, const std::function<std::string()>& action) {
        // The action runs while a reference to the last element of result.steps is held, so it
        // must not add steps itself: the vector could move its elements.
        result.steps.push_back(StepResult{name, true, "", {}});
        double milliseconds = 0;
        const bool ok = Run(result.steps.back(), milliseconds, action, true);
        observer.StepEnded(result.steps.back(), milliseconds);
        return ok;
    };

    // This also serves the recovery, which calls it directly and not as a step; an exception then
    // reaches the recovery's own handler.
    const auto openDevice = [&] {
        device = Tarsil::Proc::OpenDeviceD3D9(options.adapter);
        result.extendedRuntime = device->IsWddm();
        return std::string(
                   result.extendedRuntime ? "extended runtime (Direct3DCreate9Ex)"
                                          : "plain runtime (Direct3DCreate9; no extended runtime)") +
               ", formats " + Join(FormatNames(device->GetSupportedPixFmts()));
    };
    if (!runOnce("open the device", openDevice))
        return result;

    const FrameInfo info{options.width, options.height, 1, 1};
    const auto openBridge = [&] {
        // A bridge that does not open is no failure: the step returns the reason as its detail and
        // stays good. Only an exception, say from making the OpenGL side, fails it.
        const BridgeOpening opening = OpenBridge(*device);
        result.bridgeLog = opening.log;
        if (!opening.bridge) {
            result.bridgeReason = opening.reason;
            return "no bridge (" + opening.reason + "); the round trip through OpenGL is skipped";
        }
        // MoveData2OGL draws the whole surface, padding rows included, over the whole frame:
        // the frame that receives it has the size of the decoder surface (a multiple of 16),
        // so that the visible picture arrives texel for pixel.
        openGL = std::make_unique<OpenGLSide>(
            opening.bridge->PixFmtD3D92Ogl(PixFmt::NV12), (options.width + 15) & ~15u, (options.height + 15) & ~15u,
            sent);
        back = device->CreateDataVideoD3D9(
            PixFmt::BGRA, info, device->CreateRenderTargetSurface(options.width, options.height, D3DFMT_A8R8G8B8));
        // The pointer is set last, so it is non-null only when openGL and back exist too. The
        // round trip uses all three without checking them.
        bridge = opening.bridge;
        result.bridgeOpens = true;
        return std::string("opens");
    };
    if (!runOnce("open the OpenGL bridge", openBridge))
        return result;
    // The step list is fixed from this state and is not rebuilt, so a recovery compares the new
    // device against it.
    const bool hadBridge = bridge != nullptr;

    // The order matters: frame is allocated, drawn and read back before rgbTarget is made to fit
    // it, and rgb comes from converting it. The round trip then reuses the same frame.
    std::vector<std::pair<std::string, std::function<std::string()>>> perFrame = {
        {"allocate an NV12 frame",
         [&] {
             frame = device->CreateDataVideoD3D9(PixFmt::NV12, info);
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
             if (wrong != 0)
                 throw std::runtime_error(std::to_string(wrong) + " samples differ");
             return std::string("every sample as drawn");
         }},
        {"allocate an X8R8G8B8 surface",
         [&] {
             rgbTarget = RgbTargetFor(*device, *frame);
             return std::string();
         }},
        {"convert with SurfaceCopy into the X8R8G8B8 surface",
         [&] {
             // The surface is handed over here, and no later step reads rgbTarget; from now on the
             // picture is reached through rgb.
             rgb = ConvertToRgb(*device, *frame, std::move(rgbTarget));
             return std::string();
         }},
        {"check the colour of each bar",
         [&] {
             std::string report;
             bool ok = true;
             const std::vector<BarCheck> checks = CheckRgbBars(*rgb, kTolerance);
             for (size_t i = 0; i < checks.size(); ++i) {
                 report += std::string(report.empty() ? "" : ", ") + checks[i].bar->name + " " +
                           std::to_string(checks[i].maxDeviation);
                 // The maximum is stored before the step can throw, so a failing frame's deviation
                 // counts too. Deviations of 2, 5 and 3 over three frames leave 5.
                 result.largestDeviations[i].second =
                     std::max(result.largestDeviations[i].second, checks[i].maxDeviation);
                 // The loop goes on after a bad bar, so the report, which is also the error text,
                 // lists all the bars checked.
                 ok = ok && checks[i].ok;
             }
             report = "largest deviation per bar (tolerance " + std::to_string(kTolerance) + "): " + report;
             if (!ok)
                 throw std::runtime_error(report);
             return report;
         }},
    };
    // These steps use bridge, openGL and back unchecked, so they may join the walk only when the
    // bridge is open.
    const std::vector<std::pair<std::string, std::function<std::string()>>> roundTrip = {
        {"carry it into an OpenGL frame with MoveData2OGL",
         [&] {
             // The OpenGL frame was sized by rounding up to 16: for 1920x1080, (1080 + 15) & ~15
             // is 1088, so it is 1920x1088. A surface aligned in another way would be scaled when
             // drawn, and the bars would no longer match texel for pixel.
             if (frame->GetAlignedWidth() != openGL->ReceivedWidth() ||
                 frame->GetAlignedHeight() != openGL->ReceivedHeight())
                 throw std::runtime_error(
                     "the surface is " + std::to_string(frame->GetAlignedWidth()) + "x" +
                     std::to_string(frame->GetAlignedHeight()) + ", the OpenGL frame " +
                     std::to_string(openGL->ReceivedWidth()) + "x" + std::to_string(openGL->ReceivedHeight()));
             openGL->MoveIn(*bridge, frame->GetSurface());
             return std::string();
         }},
        {"check the bars that OpenGL received",
         [&] {
             std::string report;
             bool ok = true;
             // The received picture is cut to the visible size first, so the padding, 8 rows at a
             // height of 1080, is not judged.
             const std::vector<BarCheck> checks =
                 CheckPictureBars(Cropped(openGL->Received(), options.width, options.height), kTolerance);
             for (size_t i = 0; i < checks.size(); ++i) {
                 report += std::string(report.empty() ? "" : ", ") + checks[i].bar->name + " " +
                           std::to_string(checks[i].maxDeviation);
                 result.openglDeviations[i].second =
                     std::max(result.openglDeviations[i].second, checks[i].maxDeviation);
                 ok = ok && checks[i].ok;
             }
             report = "largest deviation per bar (tolerance " + std::to_string(kTolerance) + "): " + report;
             if (!ok)
                 throw std::runtime_error(report);
             return report;
         }},
        {"carry a picture with alpha back with MoveData2D3D",
         [&] {
             openGL->MoveOut(*bridge, back->GetSurface());
             return std::string();
         }},
        {"check it came back laid over black",
         [&] {
             const int deviation = LargestDeviationOverBlack(PictureOfBgra(*back, true), sent);
             result.backDeviation = std::max(result.backDeviation, deviation);
             const std::string report =
                 "largest deviation " + std::to_string(deviation) + " (tolerance " + std::to_string(kTolerance) + ")";
             // A deviation equal to the tolerance still passes.
             if (deviation > kTolerance)
                 throw std::runtime_error(report);
             return report;
         }},
    };
    if (bridge)
        perFrame.insert(perFrame.end(), roundTrip.begin(), roundTrip.end());
    // Both opening steps are in the list by now, so this is 2, and per-frame step i is
    // result.steps[2 + i]. Steps added later go at the end and do not shift these places.
    const size_t firstPerFrame = result.steps.size();
    for (const auto& step : perFrame)
        result.steps.push_back(StepResult{step.first, true, "", {}});

    // Lets the lost device go with everything made on it, and opens the adapter's device and
    // bridge anew; a failure there ends the walk.
    const auto recover = [&](Recovery recovery, std::chrono::steady_clock::time_point failedAt) {
        // Whatever was made on the old device goes before the device itself. The bridge pointer
        // must be cleared as well: openBridge leaves it alone when it finds no bridge, and the
        // comparison below would then see the old one.
        frame.reset();
        rgbTarget.Release();
        rgb.reset();
        back.reset();
        openGL.reset();
        bridge = nullptr;
        device.reset();
        std::string failure;
        try {
            openDevice();
            openBridge();
        } catch (const std::exception& error) {
            const std::string what = error.what();
            failure = what.substr(0, what.find('\n'));
        }
        // The time is taken whether or not the reopening worked, and the observer hears of the
        // recovery before any failed step that follows from it.
        recovery.milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - failedAt).count();
        result.recoveries.push_back(recovery);
        observer.Recovered(result.recoveries.back());
        if (!failure.empty()) {
            result.steps.push_back(StepResult{"reopen the device after its loss", false, "error: " + failure, {}});
            observer.StepEnded(result.steps.back(), recovery.milliseconds);
            return false;
        }
        // The round trip's steps stay in the walk only when the new device has a bridge as the
        // old one had.
        if (hadBridge != (bridge != nullptr)) {
            result.steps.push_back(StepResult{
                "reopen the device after its loss",
                false,
                std::string("error: the new device ") + (hadBridge ? "has no bridge" : "has a bridge"),
                {}});
            observer.StepEnded(result.steps.back(), recovery.milliseconds);
            return false;
        }
        return true;
    };

    for (unsigned index = 1; index <= options.frames; ++index) {
        if (index == options.loseDeviceAt && options.loseDevice)
            options.loseDevice(options.adapter);
        double frameMilliseconds = 0;
        bool frameLost = false;
        for (size_t i = 0; i < perFrame.size(); ++i) {
            StepResult& step = result.steps[firstPerFrame + i];
            double milliseconds = 0;
            const bool ok = Run(step, milliseconds, perFrame[i].second, index == 1);
            frameMilliseconds += milliseconds;
            // The device is asked only after a step has failed. A failure on a device that is not
            // lost is a real one and ends the walk.
            if (!ok && device->IsLost()) {
                // The step failed with the device: the frame is lost, and the walk goes on with
                // a new device. The step stays good for the frames it checks, and the times of
                // the lost frame's steps go.
                Recovery recovery;
                recovery.frame = index;
                // The name and error are copied before the step is made good again, as the next
                // lines wipe them.
                recovery.failure = step.name + ": " + step.detail;
                step.ok = true;
                step.detail.clear();
                // The failed step is included, as Run stored its time too. If step 3 fails, steps
                // 0 to 3 each lose their last time and the later ones, which did not run, are left
                // alone.
                for (size_t ran = 0; ran <= i; ++ran)
                    result.steps[firstPerFrame + ran].milliseconds.pop_back();
                ++result.framesFailed;
                // The step reference must not be used after this call, since a failed recovery
                // adds to result.steps and may move its elements.
                if (!recover(recovery, std::chrono::steady_clock::now()))
                    return result;
                frameLost = true;
                break;
            }
            // A failure in frame 7 reads "frame 7: error: ...", while one in the first frame
            // carries no number.
            if (!ok && index > 1)
                step.detail = "frame " + std::to_string(index) + ": " + step.detail;
            if (index == 1 || !ok)
                observer.StepEnded(step, milliseconds);
            if (!ok) {
                // Steps after the failed one that never ran are not reported.
                if (index == 1)
                    result.steps.resize(firstPerFrame + i + 1);
                return result;
            }
        }
        // A lost frame still moves the progress on, but adds neither to framesWalked nor to the
        // total time. Its objects were already let go in the recovery.
        if (frameLost) {
            observer.FrameEnded(index, options.frames);
            continue;
        }
        ++result.framesWalked;
        result.frameMilliseconds += frameMilliseconds;
        // The pictures are read from the first frame's live surfaces, so this must come before
        // they are released below. It is a step of its own, and its time stays out of
        // frameMilliseconds.
        if (index == 1 && !options.outDir.empty() && !runOnce("write the pictures", [&] {
                const std::filesystem::path dir(options.outDir);
                std::vector<std::pair<std::string, Picture>> pictures = {
                    {"1-nv12-drawn.png", PictureOfNv12(*frame)},
                    {"2-x8r8g8b8-converted.png", PictureOfBgra(*rgb, false)},
                };
                if (bridge) {
                    pictures.emplace_back(
                        "3-opengl-received.png", Cropped(openGL->Received(), options.width, options.height));
                    // The picture with alpha that MoveData2D3D carried, and what it left in the
                    // 32-bit surface: the same picture laid over black.
                    pictures.emplace_back("4-sent-to-direct3d.png", sent);
                    pictures.emplace_back("4-back-from-opengl.png", PictureOfBgra(*back, false));
                }
                for (const auto& [name, picture] : pictures) {
                    const std::string path = (dir / name).string();
                    WritePng(path, picture);
                    // Each path is added once its file is written, so after a failure the result
                    // lists just the files that were finished.
                    result.pictures.push_back(path);
                }
                return Join(result.pictures);
            }))
            return result;
        // The frame's objects go before the next frame allocates its own, so two frames' surfaces
        // are not held at once; back and openGL stay for reuse.
        frame.reset();
        rgbTarget.Release();
        rgb.reset();
        observer.FrameEnded(index, options.frames);
    }
    // This is reached only when no step failed for good. Frames lost with a device that was
    // reopened do not prevent a pass; framesFailed counts them.
    result.passed = true;
    return result;
}

}  // namespace d3d9probe
