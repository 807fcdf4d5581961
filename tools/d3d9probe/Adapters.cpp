// SPDX-License-Identifier: BSD-2-Clause
#include "Adapters.h"

#include "Bridge.h"
#include "LogLines.h"

#include <D3D9Core/DeviceHolderD3D9.h>
#include <Tarsil/Conf/PixFmtDescription.h>

#include <cstdio>
#include <exception>

namespace d3d9probe {

namespace {

std::string FirstLine(const std::exception& error)
{
    const std::string what = error.what();
    return what.substr(0, what.find('\n'));
}

// Fills the report as it goes: whatever was stored before an exception stays. If the device opens
// but a later query throws, deviceOpens remains true and error holds the first line of the
// message.
void TryDevice(AdapterReport& report)
{
    try {
        const auto device = Tarsil::Proc::OpenDeviceD3D9(report.ordinal);
        report.deviceOpens = true;
        report.extendedRuntime = device->IsWddm();
        report.formats = FormatNames(device->GetSupportedPixFmts());
        const BridgeOpening bridge = OpenBridge(*device);
        report.bridgeOpens = bridge.bridge != nullptr;
        report.bridgeReason = bridge.reason;
    } catch (const std::exception& error) {
        report.error = FirstLine(error);
    }
}

}  // namespace

AdapterSurvey SurveyAdapters()
{
    AdapterSurvey survey;
    // The DXGI loader logs why it failed once per process, on the first enumeration.
    std::vector<std::string> warnings;
    std::vector<Tarsil::Proc::D3D9AdapterDescription> descriptions;
    {
        // Scoped to this one call, so that lines logged by the device attempts below are not mixed
        // in. Searching backwards from position 0 is a prefix test: a line that starts with INFO
        // is dropped and the rest are kept.
        const LogLines log;
        descriptions = Tarsil::Proc::GetD3D9AdapterDescriptions();
        for (const std::string& line : log.Lines())
            if (line.rfind("INFO", 0) != 0)
                warnings.push_back(line);
    }
    for (const Tarsil::Proc::D3D9AdapterDescription& description : descriptions) {
        AdapterReport report;
        report.ordinal = description.adapter;
        report.described = true;
        report.description = description.description;
        report.driverVersion = description.driverVersion;
        report.vendorId = description.vendorId;
        report.deviceId = description.deviceId;
        TryDevice(report);
        survey.adapters.push_back(std::move(report));
    }
    // The collected warnings matter only when the list is empty; otherwise they are discarded
    // here.
    if (!survey.adapters.empty())
        return survey;

    // The list comes from DXGI: ask again for its count to learn why it is empty.
    try {
        const unsigned count = Tarsil::Proc::GetD3D9AdaptersCount();
        survey.noneReason = "DXGI enumerates " + std::to_string(count) + " adapters, none that Direct3D 9 describes";
    } catch (const std::exception& error) {
        survey.noneReason = "GetD3D9AdaptersCount failed: " + FirstLine(error);
    }
    // These are the lines saved from the first enumeration, since the second query may log nothing
    // more.
    survey.noneLog = warnings;
    // This report keeps described at false and its description fields empty, which tells it apart
    // from a listed adapter. The device is tried because it may open even though the listing gave
    // nothing.
    AdapterReport report;
    report.ordinal = 0;
    TryDevice(report);
    survey.adapter0 = std::move(report);
    return survey;
}

const char* RuntimeName(bool extendedRuntime)
{
    return extendedRuntime ? "extended" : "plain";
}

std::vector<std::string> FormatNames(const std::vector<Tarsil::PixFmt>& formats)
{
    std::vector<std::string> names;
    for (Tarsil::PixFmt format : formats)
        names.push_back(Tarsil::PixFmtDescription::Find(format)->GetName());
    return names;
}

// Pads to at least four digits: 2 becomes 0x0002, while longer values are printed in full.
std::string Hex(unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", value);
    return text;
}

}  // namespace d3d9probe
