// SPDX-License-Identifier: BSD-2-Clause
#include "Report.h"

#include "ColourBars.h"
#include "Timing.h"

#include <algorithm>
#include <cstdio>

namespace d3d9probe {

namespace {

// An empty list gives "none", so that a report line never ends in a bare label.
std::string Join(const std::vector<std::string>& items, const char* separator = ", ")
{
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text.empty() ? "none" : text;
}

// Serves both the listed adapters and adapter 0 tried without the list. When no device opens, the
// runtime, formats and bridge are left out and the error stands in their place.
std::string DeviceText(const AdapterReport& adapter)
{
    if (!adapter.deviceOpens)
        return "no device: " + adapter.error;
    return std::string("runtime ") + RuntimeName(adapter.extendedRuntime) + ", formats: " + Join(adapter.formats) +
           ", OpenGL bridge: " + (adapter.bridgeOpens ? "opens" : "none (" + adapter.bridgeReason + ")");
}

// The keys depend on the outcome, so a reader must test before using them: the description, driver
// and identifiers need `described`, and either "runtime", "formats" and "bridge" or "error"
// follows from "deviceOpens". The bridge's "reason" is there only when it doesn't open.
nlohmann::json DeviceJson(const AdapterReport& adapter)
{
    nlohmann::json json = {{"ordinal", adapter.ordinal}, {"deviceOpens", adapter.deviceOpens}};
    if (adapter.described) {
        json["description"] = adapter.description;
        json["driverVersion"] = adapter.driverVersion;
        json["vendorId"] = Hex(adapter.vendorId);
        json["deviceId"] = Hex(adapter.deviceId);
    }
    if (adapter.deviceOpens) {
        json["runtime"] = RuntimeName(adapter.extendedRuntime);
        json["formats"] = adapter.formats;
        json["bridge"] = {{"opens", adapter.bridgeOpens}};
        if (!adapter.bridgeOpens)
            json["bridge"]["reason"] = adapter.bridgeReason;
    } else {
        json["error"] = adapter.error;
    }
    return json;
}

std::string Milliseconds(double value)
{
    char text[32];
    // Padded to nine characters so that the figures line up in columns: 1.5 becomes four spaces
    // and "1.500 ms". PrintTiming strips this padding where the value stands inside a sentence.
    std::snprintf(text, sizeof(text), "%9.3f ms", value);
    return text;
}

}  // namespace

void PrintAdapters(std::ostream& out, const AdapterSurvey& survey, long long only)
{
    out << "Adapters:\n";
    for (const AdapterReport& adapter : survey.adapters) {
        // A negative `only` selects every adapter; 0 is a real ordinal and selects the first.
        if (only >= 0 && adapter.ordinal != only)
            continue;
        out << "  adapter " << adapter.ordinal << ": " << adapter.description << ", driver " << adapter.driverVersion
            << ", vendor " << Hex(adapter.vendorId) << ", device " << Hex(adapter.deviceId) << ", "
            << DeviceText(adapter) << "\n";
    }
    // `only` does not filter this part: the attempt on adapter 0 is printed whenever the survey
    // holds one.
    if (survey.adapter0) {
        out << "  none described: the list comes from DXGI, and " << survey.noneReason;
        if (!survey.noneLog.empty())
            out << " (log: " << Join(survey.noneLog, "; ") << ")";
        out << "\n  adapter 0, tried without the list: " << DeviceText(*survey.adapter0) << "\n";
    }
}

nlohmann::json AdaptersJson(const AdapterSurvey& survey, long long only)
{
    // The array is created explicitly, so "adapters" is an empty list, not null, when nothing
    // matches.
    nlohmann::json json = {{"adapters", nlohmann::json::array()}};
    for (const AdapterReport& adapter : survey.adapters)
        if (only < 0 || adapter.ordinal == only)
            json["adapters"].push_back(DeviceJson(adapter));
    if (survey.adapter0) {
        json["noneDescribed"] = {
            {"reason", survey.noneReason}, {"log", survey.noneLog}, {"adapter0", DeviceJson(*survey.adapter0)}};
    }
    return json;
}

// Looks at the whole survey, whatever adapter the printing functions were limited to, and counts
// adapter 0 when it was tried without the list.
bool AnyDeviceOpens(const AdapterSurvey& survey)
{
    for (const AdapterReport& adapter : survey.adapters)
        if (adapter.deviceOpens)
            return true;
    return survey.adapter0 && survey.adapter0->deviceOpens;
}

void PrintStep(std::ostream& out, const StepResult& step, double milliseconds)
{
    // "ok" is padded to the length of "FAIL", and PrintRecovery's "lost" has the same length, so
    // the times stay in one column.
    out << "  " << (step.ok ? "ok  " : "FAIL") << " " << Milliseconds(milliseconds) << "  " << step.name;
    if (!step.detail.empty())
        out << ": " << step.detail;
    out << "\n";
}

void PrintRecovery(std::ostream& out, const Recovery& recovery)
{
    out << "  lost " << Milliseconds(recovery.milliseconds) << "  device lost at frame " << recovery.frame << " ("
        << recovery.failure << "); the device and its bridge were opened anew\n";
}

// Prints a line for each step, then the recoveries if there were any, then the frame rate if a
// frame was walked.
void PrintTiming(std::ostream& out, const WalkOptions& options, const WalkResult& result)
{
    out << "Timing over " << result.framesWalked << " of " << options.frames
        << (options.frames == 1 ? " frame" : " frames") << " (median, 95th percentile):\n";
    char line[160];
    for (const StepResult& step : result.steps) {
        const TimeSummary summary = Summarise(step.milliseconds);
        std::snprintf(
            line, sizeof(line), "  %-62s %s %s\n", step.name.c_str(), Milliseconds(summary.median).c_str(),
            Milliseconds(summary.p95).c_str());
        out << line;
    }
    if (!result.recoveries.empty()) {
        double longest = 0;
        for (const Recovery& recovery : result.recoveries)
            longest = std::max(longest, recovery.milliseconds);
        // Milliseconds pads on the left, so the text is cut at its first character that isn't a
        // space: "   12.500 ms" reads "12.500 ms" in the sentence.
        out << "  " << result.framesFailed << (result.framesFailed == 1 ? " frame" : " frames")
            << " failed with the lost device; " << result.recoveries.size()
            << (result.recoveries.size() == 1 ? " recovery" : " recoveries") << ", the longest "
            << Milliseconds(longest).substr(Milliseconds(longest).find_first_not_of(' '))
            << "; every later frame checked\n";
    }
    // Without a walked frame there is no rate to give. Otherwise 300 frames in 1500 ms give 1000 *
    // 300 / 1500 = 200 frames/s; the 1000.0 also makes the division a floating-point one.
    if (result.framesWalked > 0) {
        std::snprintf(
            line, sizeof(line), "  %.1f frames/s (%ux%u, the per-frame steps only)\n",
            1000.0 * result.framesWalked / result.frameMilliseconds, options.width, options.height);
        out << line;
    }
}

// Gives the same medians, percentiles and frame rate as PrintTiming, so a change to either
// calculation belongs in both.
nlohmann::json WalkJson(const WalkOptions& options, const WalkResult& result)
{
    nlohmann::json steps = nlohmann::json::array();
    for (const StepResult& step : result.steps) {
        const TimeSummary summary = Summarise(step.milliseconds);
        steps.push_back(
            {{"name", step.name},
             {"ok", step.ok},
             {"detail", step.detail},
             {"runs", step.milliseconds.size()},
             {"medianMs", summary.median},
             {"p95Ms", summary.p95}});
    }
    // Starts as an object so that a walk without deviations writes {} and not null; the bridge's
    // deviations below are started the same way.
    nlohmann::json deviations = nlohmann::json::object();
    for (const auto& [bar, deviation] : result.largestDeviations)
        deviations[bar] = deviation;
    nlohmann::json bridge = {{"opens", result.bridgeOpens}, {"log", result.bridgeLog}};
    // The deviations on the OpenGL side are written only for a bridge that opened, and the reason
    // only for one that didn't; the log is there in both cases.
    if (result.bridgeOpens) {
        bridge["openglDeviations"] = nlohmann::json::object();
        for (const auto& [bar, deviation] : result.openglDeviations)
            bridge["openglDeviations"][bar] = deviation;
        bridge["backDeviation"] = result.backDeviation;
    } else {
        bridge["reason"] = result.bridgeReason;
    }
    nlohmann::json recoveries = nlohmann::json::array();
    for (const Recovery& recovery : result.recoveries)
        recoveries.push_back(
            {{"frame", recovery.frame}, {"failure", recovery.failure}, {"milliseconds", recovery.milliseconds}});
    // Unlike the printed report, which drops the line, "framesPerSecond" is always present and is
    // 0.0 when no frame was walked. The tolerance is written along, so that the deviations can be
    // judged from the JSON alone.
    nlohmann::json json = {
        {"adapter", options.adapter},
        {"width", options.width},
        {"height", options.height},
        {"frames", options.frames},
        {"framesWalked", result.framesWalked},
        {"framesFailed", result.framesFailed},
        {"recoveries", recoveries},
        {"framesPerSecond", result.framesWalked > 0 ? 1000.0 * result.framesWalked / result.frameMilliseconds : 0.0},
        {"steps", steps},
        {"tolerance", kTolerance},
        {"largestDeviations", deviations},
        {"pictures", result.pictures},
        {"bridge", bridge},
    };
    // The runtime is named only when the first step succeeded. The test for an empty list must
    // come first, as front() on an empty vector is undefined.
    if (!result.steps.empty() && result.steps.front().ok)
        json["runtime"] = RuntimeName(result.extendedRuntime);
    return json;
}

}  // namespace d3d9probe
