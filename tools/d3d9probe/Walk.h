// SPDX-License-Identifier: BSD-2-Clause
// The frame walk: frames of a given size taken through the device of one adapter, each step timed
// and checked. Per frame: an NV12 frame is allocated, colour bars are drawn through its planes
// under a write lock and read back under a read-only lock, the frame is converted on the card
// into a 32-bit surface and the colour of each bar is checked. When the device's OpenGL bridge
// opens, each frame also makes the round trip: the NV12 frame is carried into an OpenGL frame
// (MoveData2OGL) whose bars are checked, and a picture with alpha drawn in OpenGL is carried back
// into a 32-bit surface (MoveData2D3D) and checked; without a bridge the walk says why and skips
// it. The first frame's pictures can be written as PNG files. Nothing here throws; a failed step
// ends the walk, unless the device was lost (the driver removed, hung or lost it): the walk then
// counts the frame as failed, opens the adapter's device (and its bridge) anew and goes on with
// the next frame, checking every frame after the recovery as before.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace d3d9probe {

struct WalkOptions {
    unsigned adapter = 0;
    unsigned frames = 1;
    unsigned width = 1920;
    unsigned height = 1080;
    std::string outDir;  // where the PNG pictures go; none when empty
    // Frame (1-based) before which `loseDevice` is called with the adapter; 0: never.
    unsigned loseDeviceAt = 0;
    std::function<void(unsigned adapter)> loseDevice;
};

// The recovery from a lost device.
struct Recovery {
    unsigned frame = 0;       // the frame that failed
    std::string failure;      // its failed step and error
    double milliseconds = 0;  // from the failure until the new device and bridge were open
};

struct StepResult {
    std::string name;
    bool ok = true;
    std::string detail;                // of the first frame, or of the failure
    std::vector<double> milliseconds;  // one time per run
};

struct WalkResult {
    bool extendedRuntime = false;
    std::vector<StepResult> steps;                               // the steps that ran, in order
    unsigned framesWalked = 0;                                   // frames whose every step passed
    double frameMilliseconds = 0;                                // the per-frame steps' total over the frames walked
    std::vector<std::pair<std::string, int>> largestDeviations;  // per bar, over every frame
    bool bridgeOpens = false;
    std::string bridgeReason;                                   // why it did not open
    std::vector<std::string> bridgeLog;                         // what GetConnection logged
    std::vector<std::pair<std::string, int>> openglDeviations;  // per bar, as OpenGL received them
    int backDeviation = 0;              // of the picture carried back, against it laid over black
    std::vector<std::string> pictures;  // the files written
    unsigned framesFailed = 0;          // frames lost with the device
    std::vector<Recovery> recoveries;
    bool passed = false;
};

// Told of the walk's progress as it goes.
class WalkObserver {
public:
    virtual ~WalkObserver() = default;
    // A step of the first frame (and any failed step) has ended.
    virtual void StepEnded(const StepResult& step, double milliseconds) = 0;
    // Frame `frame` (1-based) of `frames` has been walked.
    virtual void FrameEnded(unsigned frame, unsigned frames) = 0;
    // The device was lost and the walk has opened it anew (or failed to).
    virtual void Recovered(const Recovery&) {}
};

WalkResult Walk(const WalkOptions& options, WalkObserver& observer);

}  // namespace d3d9probe
