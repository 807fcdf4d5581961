// SPDX-License-Identifier: BSD-2-Clause
#include "BridgeReason.h"

#include "Adapters.h"

#include <algorithm>

namespace d3d9probe {

namespace {

// The whole line has to match, so a severity prefix or extra text around the message makes the
// caller miss it.
bool Logged(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

// 0 stands for an unknown vendor and gives no number; a number that VendorName doesn't know is
// shown alone, without a trailing comma.
std::string AdapterVendor(unsigned vendorId)
{
    if (vendorId == 0)
        return "vendor unknown";
    const std::string name = VendorName(vendorId);
    return "vendor " + Hex(vendorId) + (name.empty() ? "" : ", " + name);
}

}  // namespace

std::string VendorName(unsigned vendorId)
{
    switch (vendorId) {
        case 0x10DE:
            return "NVIDIA";
        case 0x8086:
            return "Intel";
        case 0x1002:
            return "AMD";
        default:
            return "";
    }
}

std::string ExplainNoBridge(const BridgeFacts& facts)
{
    const std::string library = "; the library logged: " + facts.libraryReason;
    // The "skipped" line is tested first, so it decides the explanation when both lines were
    // logged.
    if (Logged(facts.log, "d3d9 connection opening skipped")) {
        // The vendor text may be absent here too, so it is tested before it is dereferenced and
        // the sentence still reads without it.
        const std::string context =
            facts.glVendor ? "the OpenGL context's vendor is \"" + *facts.glVendor + "\"" : "the OpenGL context";
        return context + ", not this adapter's (" + AdapterVendor(facts.vendorId) +
               "): OpenGL runs on another adapter, and the bridge opens only on the adapter that drives it" + library;
    }
    if (Logged(facts.log, "d3d9 connection opening failed")) {
        if (!facts.glVendor)
            return "the OpenGL context gives no vendor text, so the library cannot tell whether this adapter "
                   "drives it" +
                   library;
        return "the library could not match this adapter (" + AdapterVendor(facts.vendorId) +
               ") with the OpenGL context's vendor \"" + *facts.glVendor + "\"" + library;
    }
    // The library's own reason is returned bare, without the "; the library logged: " suffix,
    // since it is the whole answer here.
    return facts.libraryReason;
}

}  // namespace d3d9probe
