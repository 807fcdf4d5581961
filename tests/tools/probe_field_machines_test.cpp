// SPDX-License-Identifier: BSD-2-Clause
// The probe on each machine from the field: what `adapters` says of the adapter, and where `walk`
// ends: every step passed (with or without the round trip through OpenGL), or the failed step with
// the library's error text. Each run ends by itself, within the test's bound.
#include "ProbeProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;
using probetest::MachineFile;
using probetest::RunProbe;
using ::testing::StartsWith;

namespace {

// The library's log lines of a bridge that does not open, and of one that does.
const std::vector<std::string> kOpened = {
    "Trying to open d3d9 connection", "d3d9 connection opening succeded",
    "Connection d3d9 device with OpenGL context successfully created(NV_DX_interop)"};
const std::vector<std::string> kUnsupported = {"NV_DX_interop unsupported"};
const std::vector<std::string> kSkipped = {
    "Trying to open d3d9 connection", "d3d9 connection opening skipped",
    "Can't open d3d9 device with OpenGL context(NV_DX_interop)"};
const std::vector<std::string> kFailed = {
    "Trying to open d3d9 connection", "d3d9 connection opening failed",
    "Can't open d3d9 device with OpenGL context(NV_DX_interop)"};

// SurfaceCopy's refused conversion of the 320x240 frame, up to the source's description.
const char* const kRefusedCopy =
    "error: StretchRect failed with hr = -2005530516, rc = {left = 0, top = 0, right = 320, bottom = 240}, in "
    "surface description = {Format = 842094158, ";

struct FieldMachine {
    const char* file;
    const char* vendorId;
    std::vector<std::string> formats;
    std::vector<std::string> bridgeLog;  // what GetConnection logged
    const char* failedStep;              // null: every step passes
    const char* failure;                 // the failed step's text, up to its variable part
    size_t steps;                        // the steps the walk ran
};

const std::vector<FieldMachine>& Machines()
{
    static const std::vector<FieldMachine> machines = {
        {"offscreen-no-conversion",
         "0x10DE",
         {"nv12", "bgra"},
         kOpened,
         "convert with SurfaceCopy into the X8R8G8B8 surface",
         kRefusedCopy,
         7},
        {"intel-share-handle", "0x8086", {"nv12", "bgra"}, kOpened, nullptr, nullptr, 12},
        {"no-hardware-opengl", "0x10DE", {"nv12", "bgra"}, kUnsupported, nullptr, nullptr, 8},
        {"amd-ati", "0x1002", {"nv12", "bgra"}, kFailed, nullptr, nullptr, 8},
        {"hybrid-laptop", "0x8086", {"nv12", "bgra"}, kSkipped, nullptr, nullptr, 8},
        {"basic-render",
         "0x1414",
         {"bgra"},
         kUnsupported,
         "convert with SurfaceCopy into the X8R8G8B8 surface",
         kRefusedCopy,
         7},
        {"dxgi-more-adapters", "0x10DE", {"nv12", "bgra"}, kOpened, nullptr, nullptr, 12},
        {"wine-8",
         "0x10DE",
         {"nv12", "bgra"},
         kUnsupported,
         "allocate an NV12 frame",
         "error: IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 320, height = 240, "
         "count = 1, format = 842094158, target = 1, hr = -2147467263",
         3},
    };
    return machines;
}

json Parse(const probetest::ProbeRun& run)
{
    json document = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << run.out << run.err;
    return document;
}

TEST(FieldMachines, AdaptersAndWalkEndAsTheLibraryAnswersThere)
{
    for (const FieldMachine& m : Machines()) {
        SCOPED_TRACE(m.file);
        const probetest::ProbeRun adaptersRun = RunProbe({"adapters", "--json", "--machine", MachineFile(m.file)});
        EXPECT_EQ(adaptersRun.exitCode, 0) << adaptersRun.err;
        const json adapters = Parse(adaptersRun)["adapters"];
        // DXGI's extra adapters are not Direct3D 9's: the list has the one adapter.
        ASSERT_EQ(adapters.size(), 1u) << adapters.dump(2);
        EXPECT_EQ(adapters[0]["vendorId"], m.vendorId);
        EXPECT_EQ(adapters[0]["deviceOpens"], true);
        EXPECT_EQ(adapters[0]["runtime"], "extended");
        EXPECT_EQ(adapters[0]["formats"], json(m.formats));
        EXPECT_EQ(adapters[0]["bridge"]["opens"], m.bridgeLog == kOpened);

        const probetest::ProbeRun walkRun =
            RunProbe({"walk", "--json", "--size", "320x240", "--machine", MachineFile(m.file)});
        EXPECT_EQ(walkRun.exitCode, m.failedStep ? 1 : 0) << walkRun.err;
        const json walk = Parse(walkRun)["walk"];
        EXPECT_EQ(walk["bridge"]["log"], json(m.bridgeLog));
        const json& steps = walk["steps"];
        ASSERT_EQ(steps.size(), m.steps) << steps.dump(2);
        for (size_t i = 0; i + 1 < steps.size(); ++i)
            EXPECT_EQ(steps[i]["ok"], true) << steps[i].dump();
        if (m.failedStep) {
            EXPECT_EQ(steps.back()["name"], m.failedStep);
            EXPECT_EQ(steps.back()["ok"], false);
            EXPECT_THAT(steps.back()["detail"].get<std::string>(), StartsWith(m.failure));
        } else {
            EXPECT_EQ(steps.back()["ok"], true);
            EXPECT_EQ(walk["framesWalked"], 1);
        }
    }
}

}  // namespace
