// d3d9probe run as a process on each example machine: what `adapters --json` says of the machine,
// and how `walk` ends there, with the pictures it leaves.
#include "ProbeProcess.h"

#include <ColourBars.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>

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

// Starts the probe as a child process on simulated machines and checks its exit code, its JSON or
// text output and the PNG files it writes. The tables pair a machine name with what is expected
// there; WithMachine turns that name into arguments and ParseReport turns standard output into
// JSON. For a walk, the picture paths come from the report itself, DecodePng loads them and
// ExpectBarCentres compares them with the bar colours. Exit codes are mostly asserted first, so
// that a failed run shows its standard error instead of a string of missing fields.
struct ExpectedAdapter {
    const char* description;
    const char* vendorId;
    const char* deviceId;
    const char* driverVersion;
    const char* runtime;
};

constexpr ExpectedAdapter kNvidia{
    "NVIDIA GeForce GTX 1050 Ti (simulated)", "0x10DE", "0x1C82", "31.0.15.2849", "extended"};
constexpr ExpectedAdapter kIntel{
    "Intel(R) UHD Graphics 630 (simulated)", "0x8086", "0x3E92", "27.20.100.9466", "extended"};
// The same card and driver as kNvidia; only the expected runtime differs.
constexpr ExpectedAdapter kNvidiaPlain{
    "NVIDIA GeForce GTX 1050 Ti (simulated)", "0x10DE", "0x1C82", "31.0.15.2849", "plain"};

struct MachineCase {
    const char* machine;  // example machine file, "" for the built-in machine
    std::vector<ExpectedAdapter> adapters;
};

const std::vector<MachineCase>& Machines()
{
    // An empty adapter list is a valid expectation: on no-dxgi the command must still pass while
    // describing no adapter.
    static const std::vector<MachineCase> machines = {
        {"", {kNvidia}},
        {"two-adapters", {kNvidia, kIntel}},
        {"intel-no-interop", {kIntel}},
        {"xp-driver", {kNvidiaPlain}},
        {"no-dxgi", {}},
    };
    return machines;
}

// Takes `args` by value, so the caller's list is not changed. For the built-in machine no option
// is added, and RunProbe has already dropped an inherited D3D9SIM_MACHINE, so the caller's
// environment cannot select another machine.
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
    // With exceptions switched off, malformed text gives a discarded value instead of a throw,
    // which lets the check below print the output that did not parse.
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
        // Fatal because the loop below indexes the report by the expected count, and reading past
        // the end of a const JSON array is undefined.
        ASSERT_EQ(report["adapters"].size(), c.adapters.size()) << report.dump(2);
        for (size_t i = 0; i < c.adapters.size(); ++i) {
            const json& adapter = report["adapters"][i];
            EXPECT_EQ(adapter["ordinal"], i);
            EXPECT_EQ(adapter["description"], c.adapters[i].description);
            EXPECT_EQ(adapter["vendorId"], c.adapters[i].vendorId);
            EXPECT_EQ(adapter["deviceId"], c.adapters[i].deviceId);
            EXPECT_EQ(adapter["driverVersion"], c.adapters[i].driverVersion);
            EXPECT_EQ(adapter["deviceOpens"], true);
            EXPECT_EQ(adapter["runtime"], c.adapters[i].runtime);
            EXPECT_EQ(adapter["formats"], json({"nv12", "bgra"}));
        }
        // The key must be present exactly when no adapter is listed, so a stray explanation beside
        // a filled list fails too.
        EXPECT_EQ(report.contains("noneDescribed"), c.adapters.empty());
    }
}

TEST(ProbeAdapters, NoneDescribedSaysWhyAndThatAdapterZeroWorks)
{
    const probetest::ProbeRun run = RunProbe({"adapters", "--json", "--machine", MachineFile("no-dxgi")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Held by value, because the report it is taken from is a temporary.
    const json none = ParseReport(run)["noneDescribed"];
    EXPECT_THAT(none["reason"].get<std::string>(), HasSubstr("GetD3D9AdaptersCount failed"));
    // ElementsAre demands this one log entry and no others.
    EXPECT_THAT(none["log"], ElementsAre("WARNING: Failed to load dxgi.dll"));
    EXPECT_EQ(none["adapter0"]["deviceOpens"], true);
    EXPECT_EQ(none["adapter0"]["runtime"], "extended");

    const probetest::ProbeRun text = RunProbe({"adapters", "--machine", MachineFile("no-dxgi")});
    EXPECT_THAT(text.out, HasSubstr("none described: the list comes from DXGI"));
    EXPECT_THAT(text.out, HasSubstr("adapter 0, tried without the list: runtime extended"));
}

TEST(ProbeAdapters, AdapterOptionListsOnlyThatAdapter)
{
    const probetest::ProbeRun run =
        RunProbe({"adapters", "--json", "--adapter=1", "--machine", MachineFile("two-adapters")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json adapters = ParseReport(run)["adapters"];
    ASSERT_EQ(adapters.size(), 1u);
    // The filter keeps the adapter's ordinal on the machine: the sole entry, at index 0, still
    // says 1.
    EXPECT_EQ(adapters[0]["ordinal"], 1);
    EXPECT_EQ(adapters[0]["description"], kIntel.description);
}

// An 8-bit RGB or RGBA PNG file, decoded to RGBA.
struct Decoded {
    bool ok = false;
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

// Uses libpng's simplified reading in two steps: the first call reads the header and fills in the
// size, the second decodes into a buffer of that size. If the file cannot be opened or its header
// read, the result keeps `ok` false, zero dimensions and no pixels.
Decoded DecodePng(const std::string& path)
{
    Decoded decoded;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return decoded;
    image.format = PNG_FORMAT_RGBA;
    // The size macro works from image.format, so the format has to be set first; RGBA takes four
    // bytes per pixel whatever the file stores.
    decoded.rgba.resize(PNG_IMAGE_SIZE(image));
    decoded.ok = png_image_finish_read(&image, nullptr, decoded.rgba.data(), 0, nullptr) != 0;
    decoded.width = image.width;
    decoded.height = image.height;
    return decoded;
}

// Each bar's centre pixel (middle row) against the bar's colour.
void ExpectBarCentres(const Decoded& picture, int tolerance)
{
    const auto& bars = d3d9probe::ColourBars();
    for (size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(bars[i].name);
        // The centre of bar i is (2i + 1) half-bars from the left edge. With eight bars across
        // 1920 pixels, bar 0 is sampled at 120, bar 1 at 360 and bar 7 at 1800, far from the edges
        // where neighbouring colours could blend.
        const unsigned x = static_cast<unsigned>((2 * i + 1) * picture.width / (2 * bars.size()));
        // Rows are packed without padding, as the zero stride in DecodePng requests. In a 320x64
        // picture the first bar's centre is row 32, column 20, at byte 4 * (32 * 320 + 20) =
        // 41040.
        const unsigned char* pixel = &picture.rgba[4 * (static_cast<size_t>(picture.height / 2) * picture.width + x)];
        EXPECT_NEAR(pixel[0], bars[i].r, tolerance);
        EXPECT_NEAR(pixel[1], bars[i].g, tolerance);
        EXPECT_NEAR(pixel[2], bars[i].b, tolerance);
        // Alpha has no tolerance: the picture must be fully opaque, which a file without an alpha
        // channel is once decoded to RGBA.
        EXPECT_EQ(pixel[3], 0xFF);
    }
}

// Gives each test a folder path under the system's temporary directory and deletes the folder
// afterwards. SetUp only picks the path, so a test that writes there itself must create the folder
// first.
class ProbeWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("probe-walk-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  std::to_string(std::rand()));
        // std::rand is not seeded here and a name can come up again, so leftovers under it are
        // removed before the test starts.
        fs::remove_all(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// `width` and `height` are the size expected of the pictures, so they must agree with a size
// option in `args`; cases without one expect 1920x1080.
struct WalkCase {
    const char* machine;
    std::vector<std::string> args;
    const char* runtime;
    unsigned width, height;
};

TEST_F(ProbeWalk, PassesOnEachExampleMachineAndLeavesItsPictures)
{
    // The size option appears both as two arguments and joined by an equals sign, so both
    // spellings are exercised.
    const std::vector<WalkCase> cases = {
        {"", {}, "extended", 1920, 1080},
        {"two-adapters", {"--adapter", "1"}, "extended", 1920, 1080},
        {"intel-no-interop", {"--size", "640x360", "--frames", "3"}, "extended", 640, 360},
        {"xp-driver", {}, "plain", 1920, 1080},
        {"no-dxgi", {"--size=320x64"}, "extended", 320, 64},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(std::string("machine ") + (*c.machine ? c.machine : "built in"));
        // Each machine writes to its own subfolder, so one case cannot pass on pictures left by
        // another.
        const fs::path out = folder / (*c.machine ? c.machine : "default");
        std::vector<std::string> args = WithMachine({"walk", "--json", "--out", out.string()}, c.machine);
        args.insert(args.end(), c.args.begin(), c.args.end());
        const probetest::ProbeRun run = RunProbe(args);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const json report = ParseReport(run);
        EXPECT_EQ(report["verdict"], "PASS");
        const json& walk = report["walk"];
        EXPECT_EQ(walk["runtime"], c.runtime);
        EXPECT_EQ(walk["framesWalked"], walk["frames"]);
        EXPECT_GT(walk["framesPerSecond"].get<double>(), 0.0);
        for (const json& step : walk["steps"]) {
            EXPECT_TRUE(step["ok"].get<bool>()) << step.dump();
            // A median above the 95th percentile of the same samples would mean that the
            // statistics are computed wrongly.
            EXPECT_LE(step["medianMs"].get<double>(), step["p95Ms"].get<double>()) << step.dump();
        }
        EXPECT_EQ(walk["largestDeviations"].size(), 8u);
        for (const auto& [bar, deviation] : walk["largestDeviations"].items())
            EXPECT_LE(deviation.get<int>(), d3d9probe::kTolerance) << bar;

        ASSERT_EQ(walk["pictures"].size(), 2u);
        for (const json& path : walk["pictures"]) {
            SCOPED_TRACE(path.get<std::string>());
            const Decoded picture = DecodePng(path.get<std::string>());
            // Fatal because ExpectBarCentres indexes the pixel buffer, which is empty when the
            // file could not be opened.
            ASSERT_TRUE(picture.ok);
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
            ExpectBarCentres(picture, d3d9probe::kTolerance);
        }
    }
}

TEST_F(ProbeWalk, FailedCheckEndsWithFailAndExitCodeOne)
{
    // An adapter that does not convert NV12: the walk's conversion step is refused.
    fs::create_directories(folder);
    const fs::path machine = folder / "no-nv12.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the probe reads it. The list leaves out NV12, and that is what makes the
    // conversion fail.
    std::ofstream(machine) << R"({"adapters": [{"convertsToX8R8G8B8": ["A8R8G8B8", "X8R8G8B8"]}]})";

    // This variable hides the `json` alias for the rest of the test, hence the full nlohmann::json
    // below.
    const probetest::ProbeRun json = RunProbe({"walk", "--json", "--machine", machine.string()});
    EXPECT_EQ(json.exitCode, 1) << json.err;
    const nlohmann::json report = ParseReport(json);
    EXPECT_EQ(report["verdict"], "FAIL");
    // The failed conversion must be the last step reported, so a walk that carried on after it
    // would not pass.
    const nlohmann::json& last = report["walk"]["steps"].back();
    EXPECT_THAT(last["name"].get<std::string>(), StartsWith("convert"));
    EXPECT_EQ(last["ok"], false);
    EXPECT_THAT(last["detail"].get<std::string>(), StartsWith("error: "));

    // The same failure without --json: the text report has to mark the step, end with the verdict
    // and give the same exit code.
    const probetest::ProbeRun text = RunProbe({"walk", "--machine", machine.string()});
    EXPECT_EQ(text.exitCode, 1);
    EXPECT_THAT(text.out, HasSubstr("  FAIL "));
    EXPECT_THAT(text.out, EndsWith("\nFAIL\n"));
}

TEST(ProbeReport, StandardOutputHoldsOnlyTheReport)
{
    const probetest::ProbeRun run = RunProbe({"walk", "--frames", "3", "--size", "320x64"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Matching the very start here and the very end below means that any stray line before or
    // after the report fails the test.
    EXPECT_THAT(run.out, StartsWith("Machine: built in\nAdapters:\n  adapter 0: NVIDIA GeForce GTX 1050 Ti"));
    EXPECT_THAT(run.out, HasSubstr("Walk of 3 frames of 320x64 on adapter 0:\n"));
    EXPECT_THAT(run.out, HasSubstr("Timing over 3 of 3 frames (median, 95th percentile):\n"));
    EXPECT_THAT(run.out, HasSubstr(" frames/s (320x64"));
    EXPECT_THAT(run.out, EndsWith("\nPASS\n"));
    // The library's log lines and the progress go to standard error.
    EXPECT_THAT(run.out, ::testing::Not(HasSubstr("DeviceD3D9.cpp")));
    // Shows that the library did log during this run, so the absence checked above is not just a
    // silent log.
    EXPECT_THAT(run.err, HasSubstr("DeviceD3D9.cpp"));
    EXPECT_THAT(run.err, HasSubstr("walked 3 of 3 frames\n"));
}

}  // namespace
