// SPDX-License-Identifier: BSD-2-Clause
// The probe's reports: lines for a person on standard output, or one JSON document for scripts.
#pragma once

#include "Adapters.h"
#include "Walk.h"

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace d3d9probe {

// "Adapters:" and a line per adapter (only adapter `only` when it is not negative), or why none
// is described.
void PrintAdapters(std::ostream& out, const AdapterSurvey& survey, long long only);
nlohmann::json AdaptersJson(const AdapterSurvey& survey, long long only);

// Whether some adapter's device opens.
bool AnyDeviceOpens(const AdapterSurvey& survey);

// One step as it ends: "  ok      1.23 ms  name: detail".
void PrintStep(std::ostream& out, const StepResult& step, double milliseconds);

// "  device lost at frame 3 (step: error); reopened in 1.23 ms".
void PrintRecovery(std::ostream& out, const Recovery& recovery);

// The per-step table of median and 95th-percentile times, frames per second, and the pictures.
void PrintTiming(std::ostream& out, const WalkOptions& options, const WalkResult& result);

nlohmann::json WalkJson(const WalkOptions& options, const WalkResult& result);

}  // namespace d3d9probe
