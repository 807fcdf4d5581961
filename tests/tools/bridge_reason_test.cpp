// SPDX-License-Identifier: BSD-2-Clause
// Why a device has no bridge, in the probe's words: the library's "skipped" and "failed" read
// against the adapter's and the OpenGL context's vendors, any other reason kept as the library
// gave it.
#include <BridgeReason.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using d3d9probe::BridgeFacts;

struct ReasonCase {
    BridgeFacts facts;
    std::string reason;
};

TEST(BridgeReason, SkippedAndFailedAreExplainedWithTheVendors)
{
    const std::string trying = "Trying to open d3d9 connection";
    const std::string skipped = "d3d9 connection opening skipped";
    const std::string failed = "d3d9 connection opening failed";
    const std::string cannot = "Can't open d3d9 device with OpenGL context(NV_DX_interop)";
    const std::vector<ReasonCase> cases = {
        {{skipped + "; " + cannot, {trying, skipped, cannot}, 0x8086, std::string("NVIDIA Corporation")},
         "the OpenGL context's vendor is \"NVIDIA Corporation\", not this adapter's (vendor 0x8086, Intel): OpenGL "
         "runs on another adapter, and the bridge opens only on the adapter that drives it; the library logged: " +
             skipped + "; " + cannot},
        {{skipped, {trying, skipped}, 0x10DE, std::string("Intel")},
         "the OpenGL context's vendor is \"Intel\", not this adapter's (vendor 0x10DE, NVIDIA): OpenGL runs on "
         "another adapter, and the bridge opens only on the adapter that drives it; the library logged: " +
             skipped},
        // A vendor the probe has no name for, and one it could not learn.
        {{skipped, {skipped}, 0x1AB8, std::string("Mesa")},
         "the OpenGL context's vendor is \"Mesa\", not this adapter's (vendor 0x1AB8): OpenGL runs on another "
         "adapter, and the bridge opens only on the adapter that drives it; the library logged: " +
             skipped},
        {{failed, {trying, failed}, 0x1002, std::nullopt},
         "the OpenGL context gives no vendor text, so the library cannot tell whether this adapter drives it; the "
         "library logged: " +
             failed},
        {{failed, {trying, failed}, 0, std::string("Mesa")},
         "the library could not match this adapter (vendor unknown) with the OpenGL context's vendor \"Mesa\"; the "
         "library logged: " +
             failed},
        // Reasons that say enough themselves.
        {{"NV_DX_interop unsupported", {trying, "NV_DX_interop unsupported"}, 0x8086, std::string("Intel")},
         "NV_DX_interop unsupported"},
        {{"Is not WDDM", {"Is not WDDM"}, 0x10DE, std::string("NVIDIA Corporation")}, "Is not WDDM"},
        {{"Can't create shared surface", {}, 0x10DE, std::string("NVIDIA Corporation")}, "Can't create shared surface"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.facts.libraryReason);
        EXPECT_EQ(d3d9probe::ExplainNoBridge(c.facts), c.reason);
    }
}

}  // namespace
