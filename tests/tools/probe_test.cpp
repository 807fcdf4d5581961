// SPDX-License-Identifier: BSD-2-Clause
// d3d9probe run as a process on each example machine: what `adapters --json` says of the machine,
// and how `walk` ends there, with the pictures it leaves.
#include "ProbeProcess.h"

#include <ColourBars.h>

#include <windows.h>
#include <d3d9.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using nlohmann::json;
using probetest::MachineFile;
using probetest::RunProbe;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace fs = std::filesystem;

namespace {

// What the JSON report must say of one adapter. Ids are compared as text, so the 0x prefix and the
// upper-case digits are part of the expectation.
struct ExpectedAdapter {
    const char* description;
    const char* vendorId;
    const char* deviceId;
    const char* driverVersion;
    const char* runtime;
    const char* bridgeReason;  // null: the bridge opens
};

const char* const kNvidia = "NVIDIA GeForce GTX 1050 Ti (simulated)";
const char* const kIntel = "Intel(R) UHD Graphics 630 (simulated)";
// The Intel adapter of the two-adapter machine, whose OpenGL context is the NVIDIA card's: the
// library skips its bridge, and the probe says why.
const char* const kOtherAdaptersOpenGL =
    "the OpenGL context's vendor is \"NVIDIA Corporation\", not this adapter's (vendor 0x8086, Intel): OpenGL "
    "runs on another adapter, and the bridge opens only on the adapter that drives it; the library logged: d3d9 "
    "connection opening skipped; Can't open d3d9 device with OpenGL context(NV_DX_interop)";

// One machine with its adapters in ordinal order. An empty list means that the probe can describe
// none, which is still a passing run.
struct MachineCase {
    const char* machine;  // example machine file, "" for the built-in machine
    std::vector<ExpectedAdapter> adapters;
};

const std::vector<MachineCase>& Machines()
{
    static const std::vector<MachineCase> machines = {
        {"", {{kNvidia, "0x10DE", "0x1C82", "31.0.15.2849", "extended", nullptr}}},
        {"two-adapters",
         {{kNvidia, "0x10DE", "0x1C82", "31.0.15.2849", "extended", nullptr},
          // The OpenGL context is the NVIDIA card's: the Intel adapter's bridge is not tried.
          {kIntel, "0x8086", "0x3E92", "27.20.100.9466", "extended", kOtherAdaptersOpenGL}}},
        {"intel-no-interop", {{kIntel, "0x8086", "0x3E92", "27.20.100.9466", "extended", "NV_DX_interop unsupported"}}},
        {"xp-driver", {{kNvidia, "0x10DE", "0x1C82", "31.0.15.2849", "plain", "Is not WDDM"}}},
        {"no-dxgi", {}},
    };
    return machines;
}

// Compares the whole reason, not a part of it, when the bridge is expected to stay closed. With a
// null reason only the flag is checked.
void ExpectBridge(const json& bridge, const char* reason)
{
    EXPECT_EQ(bridge["opens"], reason == nullptr) << bridge.dump();
    if (reason) {
        EXPECT_EQ(bridge["reason"], reason);
    }
}

// Takes the arguments by value and returns the extended copy. An empty machine name adds no
// option, which leaves the probe on its built-in machine.
std::vector<std::string> WithMachine(std::vector<std::string> args, const std::string& machine)
{
    if (!machine.empty()) {
        args.push_back("--machine");
        args.push_back(MachineFile(machine));
    }
    return args;
}

json ParseReport(const probetest::ProbeRun& run)
{
    // With exceptions turned off, bad input yields a discarded value instead of a throw, so the
    // check below can print the raw output. That check is an EXPECT because gtest's ASSERT macros
    // cannot be used in a function that returns a value.
    json document = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << "standard output is not one JSON document:\n" << run.out;
    return document;
}

TEST(ProbeAdapters, JsonDescribesEachExampleMachine)
{
    for (const MachineCase& c : Machines()) {
        SCOPED_TRACE(std::string("machine ") + (*c.machine ? c.machine : "built in"));
        const probetest::ProbeRun run = RunProbe(WithMachine({"adapters", "--json"}, c.machine));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const json report = ParseReport(run);
        EXPECT_EQ(report["command"], "adapters");
        EXPECT_EQ(report["verdict"], "PASS");
        // Fatal on a mismatch, since the loop indexes the report by the expected count.
        ASSERT_EQ(report["adapters"].size(), c.adapters.size()) << report.dump(2);
        for (size_t i = 0; i < c.adapters.size(); ++i) {
            const json& adapter = report["adapters"][i];
            // Without an adapter option, an adapter's ordinal equals its place in the list.
            EXPECT_EQ(adapter["ordinal"], i);
            EXPECT_EQ(adapter["description"], c.adapters[i].description);
            EXPECT_EQ(adapter["vendorId"], c.adapters[i].vendorId);
            EXPECT_EQ(adapter["deviceId"], c.adapters[i].deviceId);
            EXPECT_EQ(adapter["driverVersion"], c.adapters[i].driverVersion);
            EXPECT_EQ(adapter["deviceOpens"], true);
            EXPECT_EQ(adapter["runtime"], c.adapters[i].runtime);
            // This builds a JSON array of two strings, so the order of the formats matters too.
            EXPECT_EQ(adapter["formats"], json({"nv12", "bgra"}));
            ExpectBridge(adapter["bridge"], c.adapters[i].bridgeReason);
        }
        // The explanation must appear exactly when the list is empty: its presence beside
        // described adapters is as wrong as its absence.
        EXPECT_EQ(report.contains("noneDescribed"), c.adapters.empty());
    }
}

TEST(ProbeAdapters, NoneDescribedSaysWhyAndThatAdapterZeroWorks)
{
    const probetest::ProbeRun run = RunProbe({"adapters", "--json", "--machine", MachineFile("no-dxgi")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Copied, not bound by reference into the document, because the document returned by
    // ParseReport is a temporary that is gone after this statement.
    const json none = ParseReport(run)["noneDescribed"];
    EXPECT_THAT(none["reason"].get<std::string>(), HasSubstr("GetD3D9AdaptersCount failed"));
    // Exactly one log line is allowed, with this very text.
    EXPECT_THAT(none["log"], ElementsAre("WARNING: Failed to load dxgi.dll"));
    EXPECT_EQ(none["adapter0"]["deviceOpens"], true);
    EXPECT_EQ(none["adapter0"]["runtime"], "extended");
    // The bridge opens on adapter 0 although the adapter could not be listed: listing and opening
    // are separate.
    ExpectBridge(none["adapter0"]["bridge"], nullptr);

    const probetest::ProbeRun text = RunProbe({"adapters", "--machine", MachineFile("no-dxgi")});
    EXPECT_THAT(text.out, HasSubstr("none described: the list comes from DXGI"));
    EXPECT_THAT(text.out, HasSubstr("adapter 0, tried without the list: runtime extended"));
}

// The one entry sits at index 0 but keeps ordinal 1, so filtering must not renumber the adapters.
// The case also covers the option written with an equals sign, where the walk test passes the
// value as a separate argument.
TEST(ProbeAdapters, AdapterOptionListsOnlyThatAdapter)
{
    const probetest::ProbeRun run =
        RunProbe({"adapters", "--json", "--adapter=1", "--machine", MachineFile("two-adapters")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json adapters = ParseReport(run)["adapters"];
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0]["ordinal"], 1);
    EXPECT_EQ(adapters[0]["description"], kIntel);
}

// An 8-bit RGB or RGBA PNG file, decoded to RGBA.
struct Decoded {
    // Becomes true only when the pixels were read completely. The size and the buffer may already
    // be filled when decoding fails, so callers check this first.
    bool ok = false;
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

Decoded DecodePng(const std::string& path)
{
    Decoded decoded;
    // libpng's simplified interface needs the structure zeroed and its version set before the
    // first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return decoded;
    // The format has to be set between the two read calls: it asks libpng to convert to four bytes
    // per pixel, with alpha 255 for a file that has none, and PNG_IMAGE_SIZE below depends on it.
    image.format = PNG_FORMAT_RGBA;
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    // The null background and map are not needed for RGBA output, and a row stride of 0 means
    // tightly packed rows, which the index arithmetic of the checks relies on. The call also
    // releases libpng's own data, whether it succeeds or not.
    decoded.ok = png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr) != 0;
    decoded.width = image.width;
    decoded.height = image.height;
    return decoded;
}

// Each bar's centre pixel in `row` against the bar's colour times `alpha` (0 to 1), with the
// opacity `opacity`.
void ExpectBarCentres(const Decoded& picture, unsigned row, double alpha, int tolerance, int opacity = 0xFF)
{
    const auto& bars = d3d9probe::ColourBars();
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(std::string(bars[i].name) + " in row " + std::to_string(row));
        // The centre of bar i is (2i + 1) sixteenths of the width: at 1920 columns, 120 for the
        // first bar and 1800 for the last. That keeps the sample well away from the edges between
        // bars.
        const unsigned x = static_cast<unsigned>((2 * i + 1) * picture.width / (2 * bars.size()));
        // The row must lie within a decoded picture, since nothing is checked here. The callers
        // assert that decoding worked and derive the row from the height.
        const unsigned char* pixel = &picture.rgba[4 * (static_cast<size_t>(row) * picture.width + x)];
        EXPECT_NEAR(pixel[0], bars[i].r * alpha, tolerance);
        EXPECT_NEAR(pixel[1], bars[i].g * alpha, tolerance);
        EXPECT_NEAR(pixel[2], bars[i].b * alpha, tolerance);
        EXPECT_EQ(pixel[3], opacity);
    }
}

// Every pixel of `back` against the pixel of `sent` at its place laid over black; `back` opaque.
void ExpectLaidOverBlack(const Decoded& sent, const Decoded& back, int tolerance)
{
    // A fatal failure leaves only this function. The equal sizes let one index walk both buffers.
    ASSERT_TRUE(sent.ok);
    ASSERT_EQ(sent.rgba.size(), back.rgba.size());
    // The worst deviation and the number of wrong alphas are gathered first, so that a bad picture
    // gives two failures at most instead of one for each pixel.
    int largest = 0;
    size_t wrongAlpha = 0;
    for (size_t i = 0; i < sent.rgba.size(); i += 4) {
        // Over black, the background adds nothing and the result is colour * alpha / 255. A sent
        // 200 with alpha 64 should come back as 12800 / 255 = 50, rounded down by the integer
        // division.
        for (size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(back.rgba[i + c] - sent.rgba[i + c] * sent.rgba[i + 3] / 255));
        wrongAlpha += back.rgba[i + 3] != 0xFF;
    }
    EXPECT_LE(largest, tolerance);
    EXPECT_EQ(wrongAlpha, 0u);
}

class ProbeWalk : public ::testing::Test {
protected:
    // A folder of this process's own: CTest runs the cases of this fixture side by side, each in a
    // process of its own, and one's TearDown must not remove another's pictures.
    void SetUp() override
    {
        // mkdtemp replaces the six X characters inside this very string, so the folder's name can
        // be taken only after the call.
        std::string path = (fs::temp_directory_path() / "probe-walk-XXXXXX").string();
        ASSERT_NE(mkdtemp(path.data()), nullptr) << path;
        folder = path;
    }
    // Runs after a failed test as well, so the pictures of a failing run are not kept.
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// One walk: the arguments beyond the common ones, and what the report must then say. The size is
// both passed to the probe and expected of each picture.
struct WalkCase {
    const char* machine;
    std::vector<std::string> args;
    const char* runtime;
    unsigned width, height;
    const char* bridgeReason;  // null: the bridge opens and the round trip is walked
};

// Runs the walk on each machine and then decodes the files it wrote, so the report's own verdict
// is not taken on trust: the bars are measured again from the pictures.
TEST_F(ProbeWalk, PassesOnEachExampleMachineAndLeavesItsPictures)
{
    const std::vector<WalkCase> cases = {
        {"", {}, "extended", 1920, 1080, nullptr},
        {"two-adapters", {"--adapter", "1"}, "extended", 1280, 720, kOtherAdaptersOpenGL},
        {"intel-no-interop", {"--frames", "3"}, "extended", 640, 360, "NV_DX_interop unsupported"},
        {"xp-driver", {}, "plain", 1920, 1080, "Is not WDDM"},
        {"no-dxgi", {"--frames=2"}, "extended", 320, 64, nullptr},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(std::string("machine ") + (*c.machine ? c.machine : "built in"));
        // Each machine gets a subfolder of its own, because the pictures have the same names in
        // each run. Nothing here creates it, so the probe has to.
        const fs::path out = folder / (*c.machine ? c.machine : "default");
        std::vector<std::string> args = WithMachine({"walk", "--json", "--out", out.string()}, c.machine);
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--size=" + std::to_string(c.width) + "x" + std::to_string(c.height));
        const probetest::ProbeRun run = RunProbe(args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const json report = ParseReport(run);
        EXPECT_EQ(report["verdict"], "PASS");
        const json& walk = report["walk"];
        EXPECT_EQ(walk["runtime"], c.runtime);
        // No frame may be missing, whether the count came from the option or from the probe's
        // default.
        EXPECT_EQ(walk["framesWalked"], walk["frames"]);
        EXPECT_GT(walk["framesPerSecond"].get<double>(), 0.0);
        // A bridge that does not open still counts as a step that is ok, so only the four steps of
        // the round trip drop out: 13 - 4 = 9.
        const bool bridge = c.bridgeReason == nullptr;
        // open the device, open the bridge, six Direct3D steps, four of the round trip, pictures
        EXPECT_EQ(walk["steps"].size(), bridge ? 13u : 9u);
        for (const json& step : walk["steps"]) {
            EXPECT_TRUE(step["ok"].get<bool>()) << step.dump();
            // The median can't exceed the 95th percentile of the same timings; the reverse would
            // mean that the two were swapped or miscomputed.
            EXPECT_LE(step["medianMs"].get<double>(), step["p95Ms"].get<double>()) << step.dump();
        }
        // One entry for each of the eight bars. Without this check an empty object would pass the
        // loop below unnoticed.
        EXPECT_EQ(walk["largestDeviations"].size(), 8u);
        for (const auto& [bar, deviation] : walk["largestDeviations"].items())
            EXPECT_LE(deviation.get<int>(), d3d9probe::kTolerance) << bar;
        ExpectBridge(walk["bridge"], c.bridgeReason);
        if (bridge) {
            for (const auto& [bar, deviation] : walk["bridge"]["openglDeviations"].items())
                EXPECT_LE(deviation.get<int>(), d3d9probe::kTolerance) << bar;
            EXPECT_LE(walk["bridge"]["backDeviation"].get<int>(), d3d9probe::kTolerance);
        }

        // The expected names in the order in which the report lists them. The index decides below
        // how each picture is checked, so a new picture in the middle shifts those branches.
        std::vector<std::string> pictures = {"1-nv12-drawn.png", "2-x8r8g8b8-converted.png"};
        if (bridge)
            pictures.insert(
                pictures.end(), {"3-opengl-received.png", "4-sent-to-direct3d.png", "4-back-from-opengl.png"});
        ASSERT_EQ(walk["pictures"].size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            SCOPED_TRACE(pictures[i]);
            EXPECT_EQ(walk["pictures"][i], (out / pictures[i]).string());
            const Decoded picture = DecodePng((out / pictures[i]).string());
            ASSERT_TRUE(picture.ok);
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
            // The first three pictures show the plain bars, fully opaque, so one row in the middle
            // is enough.
            if (i < 3) {
                ExpectBarCentres(picture, c.height / 2, 1.0, d3d9probe::kTolerance);
            } else if (i == 3) {
                // Sent with alpha 255, 192, 128 and 64 by quarter of the rows.
                ExpectBarCentres(picture, c.height / 8, 1.0, d3d9probe::kTolerance, 255);
                // Row 5/8 is the middle of the third quarter: row 675 of 1080, where the third
                // quarter covers rows 540 to 809. The colours are expected at full strength beside
                // alpha 128, so the sent picture is not premultiplied.
                ExpectBarCentres(picture, c.height * 5 / 8, 1.0, d3d9probe::kTolerance, 128);
            } else {
                // What came back: the sent picture laid over black.
                ExpectBarCentres(picture, c.height / 8, 1.0, d3d9probe::kTolerance);
                // In the same quarter the colour has now been scaled by its alpha, so 255 comes
                // back as about 128, while the pixel itself is opaque (the default opacity).
                ExpectBarCentres(picture, c.height * 5 / 8, 128 / 255.0, d3d9probe::kTolerance);
                // The two bar rows cover only the quarters with alpha 255 and 128. This comparison
                // takes in each pixel, and with it the quarters sent with 192 and 64.
                ExpectLaidOverBlack(DecodePng((out / pictures[3]).string()), picture, d3d9probe::kTolerance);
            }
        }
    }
}

// Checks a failure in both forms of output, since the exit code, the verdict and the failing step
// must agree in each.
TEST_F(ProbeWalk, FailedCheckEndsWithFailAndExitCodeOne)
{
    // An adapter that does not convert NV12: the walk's conversion step is refused.
    fs::create_directories(folder);
    const fs::path machine = folder / "no-nv12.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the probe reads it. NV12 is absent from the list of formats that convert.
    std::ofstream(machine) << R"({"adapters": [{"convertsToX8R8G8B8": ["A8R8G8B8", "X8R8G8B8"]}]})";

    // This variable hides the json alias for the rest of the test, which is why the type is
    // spelled out below.
    const probetest::ProbeRun json = RunProbe({"walk", "--json", "--machine", machine.string()});
    EXPECT_EQ(json.exitCode, 1) << json.err;
    const nlohmann::json report = ParseReport(json);
    EXPECT_EQ(report["verdict"], "FAIL");
    // The refused conversion must be the last step reported, so the walk did not go on after it.
    const nlohmann::json& last = report["walk"]["steps"].back();
    EXPECT_THAT(last["name"].get<std::string>(), StartsWith("convert"));
    EXPECT_EQ(last["ok"], false);
    EXPECT_THAT(last["detail"].get<std::string>(), StartsWith("error: "));

    const probetest::ProbeRun text = RunProbe({"walk", "--machine", machine.string()});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_THAT(text.out, HasSubstr("  FAIL "));
    EXPECT_THAT(text.out, EndsWith("\nFAIL\n"));
}

// The device is lost in frame 2 of 4. That frame counts as failed and is not walked again, so 3
// walked and 1 failed make up the 4 requested, and the run still passes.
TEST(ProbeWalkRecovery, LostDeviceIsReopenedAndTheWalkPasses)
{
    const probetest::ProbeRun run =
        RunProbe({"walk", "--json", "--frames", "4", "--lose-device-at", "2", "--size", "320x64"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const json report = ParseReport(run);
    EXPECT_EQ(report["verdict"], "PASS");
    const json& walk = report["walk"];
    EXPECT_EQ(walk["framesWalked"], 3);
    EXPECT_EQ(walk["framesFailed"], 1);
    ASSERT_EQ(walk["recoveries"].size(), 1u);
    EXPECT_EQ(walk["recoveries"][0]["frame"], 2);
    // The failure text must carry the HRESULT in decimal, as std::to_string writes it.
    EXPECT_THAT(
        walk["recoveries"][0]["failure"].get<std::string>(), HasSubstr("hr = " + std::to_string(D3DERR_DEVICEREMOVED)));
    EXPECT_GT(walk["recoveries"][0]["milliseconds"].get<double>(), 0.0);
    // The steps stay ok although one of them met the loss: a failure that was recovered is listed
    // under recoveries and does not mark the step as failed.
    for (const json& step : walk["steps"])
        EXPECT_TRUE(step["ok"].get<bool>()) << step.dump();
    ExpectBridge(walk["bridge"], nullptr);

    // The same walk as text. With one of each, the summary must use the singular, "1 frame" and "1
    // recovery".
    const probetest::ProbeRun text = RunProbe({"walk", "--frames", "4", "--lose-device-at", "2", "--size", "320x64"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_THAT(text.out, HasSubstr("device lost at frame 2 (allocate an NV12 frame: error: "));
    EXPECT_THAT(text.out, HasSubstr("1 frame failed with the lost device; 1 recovery, the longest "));
    EXPECT_THAT(text.out, EndsWith("\nPASS\n"));
}

// A probe run as it is, on a machine whose driver resets after a number of platform calls (the
// stand-in's environment variable): the walk recovers wherever the loss falls.
TEST(ProbeWalkRecovery, LossAfterSomePlatformCallsIsRecoveredToo)
{
    // The loss has to fall inside one of the ten frames for the counts below to hold. If the
    // walk's number of platform calls changes much, 100 may land before the first frame or after
    // the last and needs adjusting.
    const probetest::ProbeRun run =
        RunProbe({"walk", "--json", "--frames", "10", "--size", "320x64"}, {}, {"D3D9SIM_LOSE_DEVICES_AFTER=100"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const json report = ParseReport(run);
    EXPECT_EQ(report["verdict"], "PASS");
    const json& walk = report["walk"];
    // One lost frame and nine good ones make up the ten requested.
    EXPECT_EQ(walk["framesFailed"], 1);
    EXPECT_EQ(walk["framesWalked"], 9);
    ASSERT_EQ(walk["recoveries"].size(), 1u);
    // Which step meets the loss depends on how many calls the walk makes: any may.
    EXPECT_THAT(walk["recoveries"][0]["failure"].get<std::string>(), HasSubstr(": error: "));
    for (const json& step : walk["steps"])
        EXPECT_TRUE(step["ok"].get<bool>()) << step.dump();
}

// Runs with -v so that there are log lines that could stray into the report. The start and the end
// of standard output are both pinned, which leaves no room for other text before or after the
// report.
TEST(ProbeReport, StandardOutputHoldsOnlyTheReport)
{
    const probetest::ProbeRun run = RunProbe({"walk", "--frames", "3", "--size", "320x64", "-v"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("Machine: built in\nAdapters:\n  adapter 0: NVIDIA GeForce GTX 1050 Ti"));
    EXPECT_THAT(run.out, HasSubstr("Walk of 3 frames of 320x64 on adapter 0:\n"));
    EXPECT_THAT(run.out, HasSubstr("Timing over 3 of 3 frames (median, 95th percentile):\n"));
    EXPECT_THAT(run.out, HasSubstr(" frames/s (320x64"));
    EXPECT_THAT(run.out, EndsWith("\nPASS\n"));
    // The library's log lines (with -v) and the progress go to standard error.
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("DeviceD3D9.cpp")));
    // The same marker must be present here. Its absence from standard output would prove nothing
    // if the library had logged nothing.
    EXPECT_THAT(run.err, HasSubstr("DeviceD3D9.cpp"));
    EXPECT_THAT(run.err, HasSubstr("walked 3 of 3 frames\n"));
}

}  // namespace
