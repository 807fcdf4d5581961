// The soak's bridge phase: NV12 pictures moved into OpenGL frames and OpenGL pictures moved back
// into 32-bit surfaces through a device's bridge, 1080p, 720p and 576p in turn.
#pragma once

#include <functional>

namespace soak {

// Runs `count` round trips; `afterEach(i)` is called after round trip i with everything of it
// released. With `leakEvery` N above 0, every Nth round trip keeps one NV12 picture's bytes of its
// size on the OpenGL thread (a leak on purpose, to show the soak sees it). Returns false, after
// printing why, when a round trip fails or reads back wrong.
bool BridgeRoundTrips(unsigned count, unsigned leakEvery, const std::function<void(unsigned)>& afterEach);

}  // namespace soak
