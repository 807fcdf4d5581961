// SPDX-License-Identifier: BSD-2-Clause
// The soak's bridge phase: NV12 pictures moved into OpenGL frames and OpenGL pictures moved back
// into 32-bit surfaces through a device's bridge, 1080p, 720p and 576p in turn.
#pragma once

#include <functional>

namespace soak {

// Leaks made on purpose, to show that the soak sees them: every Nth round trip keeps one NV12
// picture's bytes of its size, or an OpenGL texture, on the OpenGL thread (0: never).
struct Leaks {
    unsigned bytesEvery = 0;
    unsigned texturesEvery = 0;
};

// Runs `count` round trips; `afterEach(i)` is called after round trip i with everything of it
// released. Returns false, after printing why, when a round trip fails or reads back wrong.
bool BridgeRoundTrips(unsigned count, const Leaks& leaks, const std::function<void(unsigned)>& afterEach);

}  // namespace soak
