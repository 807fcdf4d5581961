// SPDX-License-Identifier: BSD-2-Clause
// What the probe learns about the display adapters: the library's descriptions, and for each
// adapter whether its device opens, with which Direct3D 9 runtime and formats, and whether the
// device's OpenGL bridge opens.
#pragma once

#include <Tarsil/Conf/PixFmt.h>

#include <optional>
#include <string>
#include <vector>

namespace d3d9probe {

struct AdapterReport {
    unsigned ordinal = 0;
    bool described = false;  // whether the library's adapter list has it
    std::string description;
    std::string driverVersion;
    unsigned vendorId = 0;
    unsigned deviceId = 0;
    bool deviceOpens = false;
    bool extendedRuntime = false;      // Direct3DCreate9Ex (else the plain Direct3DCreate9)
    std::vector<std::string> formats;  // the device's supported formats, by name
    std::string error;                 // why the device did not open
    bool bridgeOpens = false;          // whether the device's OpenGL bridge opens
    std::string bridgeReason;          // why it did not
};

struct AdapterSurvey {
    std::vector<AdapterReport> adapters;  // the described adapters, in ordinal order
    // When no adapter is described: why (the library's error and log lines), and adapter 0's
    // device tried all the same.
    std::string noneReason;
    std::vector<std::string> noneLog;
    std::optional<AdapterReport> adapter0;
};

// Describes every adapter and tries its device.
AdapterSurvey SurveyAdapters();

// "extended" or "plain".
const char* RuntimeName(bool extendedRuntime);

// The formats' names ("nv12", "bgra", ...).
std::vector<std::string> FormatNames(const std::vector<Tarsil::PixFmt>& formats);

// "0x10DE".
std::string Hex(unsigned value);

}  // namespace d3d9probe
