// SPDX-License-Identifier: BSD-2-Clause
// Why a device has no OpenGL bridge, in the probe's words: what the library logged, read against
// what the probe can see itself (the adapter's PCI vendor and the OpenGL context's vendor text).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace d3d9probe {

struct BridgeFacts {
    std::string libraryReason;            // the library's error, or its log lines joined by "; "
    std::vector<std::string> log;         // what GetConnection logged, without severities
    unsigned vendorId = 0;                // the device's adapter's PCI vendor; 0 when unknown
    std::optional<std::string> glVendor;  // GL_VENDOR of the OpenGL context; none when it gives none
};

// The reason to report. The library compares the adapter's vendor with the OpenGL context's
// vendor text and logs only "skipped" when they differ, or "failed" when it could not compare:
// those two are explained with the vendors; any other reason is the library's own.
std::string ExplainNoBridge(const BridgeFacts& facts);

// "NVIDIA", "Intel", "AMD" for their PCI vendor identifiers; empty for others.
std::string VendorName(unsigned vendorId);

}  // namespace d3d9probe
