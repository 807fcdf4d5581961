// SPDX-License-Identifier: BSD-2-Clause
// `d3d9probe capture`: asks the platform it runs on, through the calls the library makes, what the
// stand-in's machine model holds, and writes it as a machine file that the stand-in replays
// (D3D9SIM_MACHINE=file). It reads only: it opens a windowed device per adapter and makes small
// surfaces on it, as the library does, and changes no display mode or setting. The file says
// where it came from (tool, date, the OS as it reports itself) and holds no user data: no user or
// computer names, no paths, no serial numbers (the adapter's identifier GUID is left out).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace d3d9probe {

struct Capture {
    nlohmann::ordered_json machine;  // the machine file's document
    unsigned adapters = 0;
    // What the platform answered that the model cannot hold, also written into the file.
    std::vector<std::string> notes;
};

// Captures the machine the process runs on. `tool` names the probe and its version.
Capture CaptureMachine(const std::string& tool);

// The largest power of two from 1 to 4096 that explains every (row bytes, pitch) pair as the row
// rounded up to it; when none does, the largest power of two up to 4096 dividing every pitch,
// with `exact` false. No pairs: 0. Rows of an even number of bytes do not tell 1 from 2: 2.
unsigned PitchAlignment(const std::vector<std::pair<unsigned, unsigned>>& rowsAndPitches, bool& exact);

}  // namespace d3d9probe
