// SPDX-License-Identifier: BSD-2-Clause
// `d3d9probe capture` on the stand-in: a machine captured and replayed describes the same
// adapters and walks to the same verdicts as the original, for the built-in machine and every
// example machine file; the capture writes its one file and nothing that names the user, the
// computer or a folder; it calls nothing that changes the machine; and a captured file that was
// tampered with is refused naming the file and the field.
#include "ProbeProcess.h"

#include <Capture.h>

#include <D3D9Sim/Machine.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;
using probetest::RunProbe;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace fs = std::filesystem;

namespace {

// A folder of the test's own, removed at the end.
class Folder {
public:
    // mkdtemp replaces the six X's in place with a name not yet in use and creates that folder. A
    // failure throws, which fails the test before it can write anywhere.
    Folder()
    {
        // An array and not a pointer to a literal, because mkdtemp writes into it.
        char pattern[] = "/tmp/capture-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error("cannot make a folder");
        path = pattern;
    }
    ~Folder()
    {
        // The overload that takes an error code does not throw for a file system error, and an
        // exception leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    // Names of the folder's direct entries, subfolders included but not entered. Being a set, the
    // result compares equal whatever order the directory is listed in, so a test can state exactly
    // what a run left behind.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(path))
            names.insert(entry.path().filename().string());
        return names;
    }
    fs::path path;
};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, on
// which json::parse throws in the callers, so a missing capture still fails its test.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The stream is a temporary, closed at the end of the statement, so
// the text is on file before a loader or a child process opens it.
void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The built-in machine ("") and every example machine file, by name.
std::vector<std::string> Machines()
{
    std::vector<std::string> names{""};
    for (const auto& entry : fs::directory_iterator(D3D9SIM_MACHINES_DIR))
        if (entry.path().extension() == ".json")
            names.push_back(entry.path().stem().string());
    // The directory is listed in no set order; sorting keeps the order of the tests the same from
    // run to run, with the empty name first.
    std::sort(names.begin(), names.end());
    return names;
}

// The command line `args` for a given machine. With an empty path nothing is added, and since
// RunProbe removes D3D9SIM_MACHINE, the probe then takes the built-in machine. `args` is a copy,
// so one list can serve the original and the replay.
std::vector<std::string> On(std::vector<std::string> args, const std::string& machineFile)
{
    if (!machineFile.empty()) {
        args.push_back("--machine");
        args.push_back(machineFile);
    }
    return args;
}

// The probe's JSON output without "machine", the field that names where the machine came from and
// so differs between an original and its replay. Parsing does not throw: output that is not JSON
// is first reported with both streams, and then erase throws on the discarded value and ends the
// test.
json Report(const probetest::ProbeRun& run)
{
    json document = json::parse(run.out, nullptr, false);
    EXPECT_FALSE(document.is_discarded()) << run.out << run.err;
    document.erase("machine");
    return document;
}

// What a walk decides, step by step: each step's name and verdict, a failed step's text, and the
// bridge's outcome.
json Verdicts(const json& walk)
{
    json verdicts = json::array();
    // The text of a step that passed is left out, so two walks may word it differently and still
    // be equal. Any "ok" other than true keeps its text in the comparison.
    for (const json& step : walk["steps"])
        verdicts.push_back({step["name"], step["ok"], step["ok"] == true ? json("") : step["detail"]});
    // Shaped like a step, so one array comparison covers steps and bridge. A bridge without a
    // "reason" counts as an empty one.
    verdicts.push_back({"bridge", walk["bridge"]["opens"], walk["bridge"].value("reason", "")});
    return verdicts;
}

// The parameter is a machine's name from Machines(), empty for the built-in one; MachineFile turns
// it into the path that On expects.
class CaptureRoundTrip : public ::testing::TestWithParam<std::string> {};

// Captures the original in one process, then asks the same two questions, adapters and walk, of
// the original and of the captured file, each in a process of its own. Nothing but the file can
// carry the machine from one to the other.
TEST_P(CaptureRoundTrip, ReplayDescribesAndWalksAsTheOriginal)
{
    const Folder folder;
    const std::string original = probetest::MachineFile(GetParam());
    const std::string captured = folder.File("captured.json");
    const probetest::ProbeRun capture = RunProbe(On({"capture", "--out", captured}, original));
    ASSERT_EQ(capture.exitCode, 0) << capture.err;
    EXPECT_THAT(capture.out, HasSubstr("into " + captured));

    const json adapters = Report(RunProbe(On({"adapters", "--json"}, original)));
    // The run is kept and not passed straight to Report, because Report drops the "machine" field
    // that is checked next.
    const probetest::ProbeRun replayRun = RunProbe(On({"adapters", "--json"}, captured));
    // The replay names where its machine came from.
    EXPECT_THAT(
        json::parse(replayRun.out, nullptr, false).value("machine", ""),
        HasSubstr(captured + ", captured by d3d9probe " + D3D9PROBE_VERSION + " on simulated machine on "));
    const json replayedAdapters = Report(replayRun);
    EXPECT_EQ(replayedAdapters, adapters) << "original:\n"
                                          << adapters.dump(2) << "\nreplayed:\n"
                                          << replayedAdapters.dump(2);

    const std::vector<std::string> walkArgs = {"walk", "--json", "--size", "320x240"};
    const probetest::ProbeRun walk = RunProbe(On(walkArgs, original));
    const probetest::ProbeRun replayedWalk = RunProbe(On(walkArgs, captured));
    // Compared with the original's exit code and not with 0: a machine on which the walk fails
    // must fail in the same way when replayed.
    EXPECT_EQ(replayedWalk.exitCode, walk.exitCode) << replayedWalk.err;
    const json verdicts = Verdicts(Report(walk)["walk"]);
    EXPECT_EQ(Verdicts(Report(replayedWalk)["walk"]), verdicts) << verdicts.dump(2);
}

// The model's fields as the capture reads them back: equal to the original's wherever the
// machine's behaviour depends on them.
TEST_P(CaptureRoundTrip, CapturedFileHoldsTheOriginalModel)
{
    const Folder folder;
    const std::string originalFile = probetest::MachineFile(GetParam());
    const std::string capturedFile = folder.File("captured.json");
    ASSERT_EQ(RunProbe(On({"capture", "--out", capturedFile}, originalFile)).exitCode, 0);
    // The child captured the machine; here the same machine is loaded in this process as the model
    // to compare with. The built-in machine has no file to load.
    const sim::Machine original = originalFile.empty() ? sim::BuiltinMachine() : sim::LoadMachineFile(originalFile);
    const sim::Machine captured = sim::LoadMachineFile(capturedFile);

    // Stops the test on a difference, since the loop below indexes both lists with the original's
    // count.
    ASSERT_EQ(captured.adapters.size(), original.adapters.size());
    for (size_t i = 0; i < original.adapters.size(); ++i) {
        SCOPED_TRACE("adapter " + std::to_string(i));
        const sim::Adapter& a = original.adapters[i];
        const sim::Adapter& b = captured.adapters[i];
        EXPECT_EQ(b.vendorId, a.vendorId);
        EXPECT_EQ(b.deviceId, a.deviceId);
        EXPECT_EQ(b.subSysId, a.subSysId);
        EXPECT_EQ(b.revision, a.revision);
        EXPECT_EQ(b.description, a.description);
        EXPECT_EQ(b.driver, a.driver);
        EXPECT_EQ(b.driverVersion, a.driverVersion);
        EXPECT_EQ(b.pitchAlignment, a.pitchAlignment);
        EXPECT_EQ(b.desktopWidth, a.desktopWidth);
        EXPECT_EQ(b.desktopHeight, a.desktopHeight);
        EXPECT_EQ(b.convertsIntoOffscreenPlain, a.convertsIntoOffscreenPlain);
        // Every format converts to itself, so the capture lists X8R8G8B8 whatever the original said.
        std::set<uint32_t> expected(a.convertsToX8R8G8B8.begin(), a.convertsToX8R8G8B8.end());
        expected.insert(22);
        // Compared as sets, so neither the order of the formats nor a repeated one matters.
        EXPECT_EQ(std::set<uint32_t>(b.convertsToX8R8G8B8.begin(), b.convertsToX8R8G8B8.end()), expected);
    }
    EXPECT_EQ(captured.hasD3D9, original.hasD3D9);
    EXPECT_EQ(captured.hasDirect3DCreate9Ex, original.hasDirect3DCreate9Ex);
    // Whether the extended runtime works can be seen only by calling Direct3DCreate9Ex. An
    // original that says it works but lacks that function is therefore captured as not working.
    EXPECT_EQ(captured.extendedRuntimeWorks, original.extendedRuntimeWorks && original.hasDirect3DCreate9Ex);
    EXPECT_EQ(captured.hasDxgi, original.hasDxgi);
    // Without DXGI there is no factory function to find and no adapter to count, so these two
    // fields are compared only where the library exists.
    if (original.hasDxgi) {
        EXPECT_EQ(captured.hasCreateDXGIFactory, original.hasCreateDXGIFactory);
        // A negative count in the model stands for as many DXGI adapters as Direct3D 9 has. With
        // two adapters and -1, the capture is expected to hold the 2 it counted; without
        // CreateDXGIFactory it cannot count, and -1 is expected.
        const int count =
            original.dxgiAdapterCount < 0 ? static_cast<int>(original.adapters.size()) : original.dxgiAdapterCount;
        EXPECT_EQ(captured.dxgiAdapterCount, original.hasCreateDXGIFactory ? count : -1);
    }
    EXPECT_EQ(captured.loaderTakesSearchFlags, original.loaderTakesSearchFlags);
    EXPECT_EQ(captured.hasDesktopWindow, original.hasDesktopWindow);
    EXPECT_EQ(captured.decoderSurfaceResult, original.decoderSurfaceResult);
    EXPECT_EQ(captured.glVendor, original.glVendor);
    EXPECT_EQ(captured.hasNvDxInterop, original.hasNvDxInterop);
    EXPECT_EQ(captured.interopNeedsShareHandle, original.interopNeedsShareHandle);
    EXPECT_EQ(captured.source.tool, std::string("d3d9probe ") + D3D9PROBE_VERSION);
}

INSTANTIATE_TEST_SUITE_P(
    ExampleMachines, CaptureRoundTrip, ::testing::ValuesIn(Machines()),
    [](const ::testing::TestParamInfo<std::string>& info) {
        // GoogleTest needs names that are not empty, are unique and have no dashes: the empty name
        // becomes "builtIn" and "two-adapters" becomes "two_adapters". Two files whose names
        // differ only by dash and underscore would clash.
        std::string name = info.param.empty() ? "builtIn" : info.param;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Runs the probe in `folder` (the child takes the test's current folder).
probetest::ProbeRun RunIn(const Folder& folder, const std::vector<std::string>& args)
{
    // The current folder belongs to the whole process, so it is put back after the run; otherwise
    // Folder's destructor would remove the folder the process stands in, and later tests would
    // start there.
    const fs::path before = fs::current_path();
    fs::current_path(folder.path);
    probetest::ProbeRun run = RunProbe(args);
    fs::current_path(before);
    return run;
}

TEST(Capture, WritesItsOneFileWithItsOriginAndNoUserData)
{
    const Folder folder;
    const probetest::ProbeRun run = RunIn(folder, {"capture"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.out, StartsWith("Captured 1 adapter into machine.json\n"));
    // Equality with the whole set, so a log or temporary file left next to the capture fails the
    // test too.
    EXPECT_EQ(folder.Names(), std::set<std::string>{"machine.json"});

    const std::string text = Read(folder.File("machine.json"));
    const json machine = json::parse(text);
    EXPECT_EQ(machine["source"]["tool"], std::string("d3d9probe ") + D3D9PROBE_VERSION);
    // regex_match must match the whole text, so a fraction of a second or a zone other than Z
    // fails. Only the shape is checked: a month of 99 would pass.
    EXPECT_TRUE(std::regex_match(
        machine["source"]["date"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_THAT(machine["source"]["os"].get<std::string>(), HasSubstr("simulated machine on "));

    // The zeroed buffer and the size less one keep the name terminated even if gethostname cuts it
    // short.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    std::vector<std::string> personal = {host, user->pw_name, folder.path.string(), fs::current_path().string()};
    if (const char* home = std::getenv("HOME"))
        personal.push_back(home);
    for (const std::string& word : personal) {
        // A name of one or two characters could turn up by chance inside a number or a field name,
        // and an empty one is found in any text.
        if (word.size() > 2) {
            EXPECT_THAT(text, Not(HasSubstr(word))) << "the file names \"" << word << "\"";
        }
    }
}

TEST(Capture, ToStandardOutputWritesNoFile)
{
    const Folder folder;
    const probetest::ProbeRun run = RunIn(folder, {"capture", "--out", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The run took this folder as its current one, so a machine.json written by default would show
    // up here.
    EXPECT_TRUE(folder.Names().empty());
    const json machine = json::parse(run.out, nullptr, false);
    ASSERT_FALSE(machine.is_discarded()) << run.out;
    EXPECT_EQ(machine["adapters"].size(), 1u);
    // The summary goes to standard error here, where the other test finds it on standard output:
    // mixed with the JSON it would make the output unparsable.
    EXPECT_THAT(run.err, HasSubstr("Captured 1 adapter into standard output"));
}

TEST(Capture, BadUsesAreRefused)
{
    const Folder folder;
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The first two cases are refused for their options, the last two for their target: a parent
    // folder that does not exist, and a path that is itself a folder. The ends of those messages
    // are the system's texts for ENOENT and EISDIR.
    const std::vector<Case> cases = {
        {{"capture", "--json"}, "capture takes neither --adapter nor --json"},
        {{"capture", "--adapter", "0"}, "capture takes neither --adapter nor --json"},
        {{"capture", "--out", folder.File("no-such-folder/machine.json")},
         ": cannot write the file: No such file or directory"},
        {{"capture", "--out", folder.path.string()}, ": cannot write the file: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const probetest::ProbeRun run = RunProbe(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(run.out, "");
    }
    // Covers the two cases whose target is in this folder: the missing parent was not created and
    // no partial file was left.
    EXPECT_TRUE(folder.Names().empty());
}

// The platform calls a capture may make: each reads the machine or makes, uses and releases an
// object of the capture's own. A call that changes the machine (a display mode, a device reset,
// a setting) is none of them.
const std::set<std::string>& ReadingCalls()
{
    // A list of what is allowed, so a new platform call in the capture fails the test until
    // someone has judged it and added it. The names must be spelled exactly as the trace records
    // them in `operation`.
    static const std::set<std::string> calls = {
        "LoadLibraryExA",
        "GetProcAddress",
        "FreeLibrary",
        "GetLastError",
        "WindowFromPoint",
        "Direct3DCreate9Ex",
        "Direct3DCreate9",
        "IDirect3D9::QueryInterface",
        "IDirect3D9::GetAdapterCount",
        "IDirect3D9::GetAdapterIdentifier",
        "IDirect3D9::CheckDeviceFormatConversion",
        "IDirect3D9::GetAdapterDisplayMode",
        "IDirect3D9::CreateDevice",
        "IDirect3DDevice9::CreateOffscreenPlainSurface",
        "IDirect3DSurface9::LockRect",
        "IDirect3DSurface9::UnlockRect",
        "IDirect3DDevice9::BeginScene",
        "IDirect3DDevice9::StretchRect",
        "IDirect3DDevice9::EndScene",
        "DXVA2CreateDirect3DDeviceManager9",
        "IDirect3DDeviceManager9::ResetDevice",
        "IDirect3DDeviceManager9::OpenDeviceHandle",
        "IDirect3DDeviceManager9::GetVideoService",
        "IDirect3DDeviceManager9::CloseDeviceHandle",
        "IDirectXVideoDecoderService::CreateSurface",
        "IDirectXVideoProcessorService::CreateSurface",
        "CreateDXGIFactory",
        "IDXGIFactory::EnumAdapters",
        "glGetString",
        "wglDXOpenDeviceNV",
        "wglDXRegisterObjectNV",
        "wglDXUnregisterObjectNV",
        "wglDXCloseDeviceNV",
    };
    return calls;
}

// Calls CaptureMachine in this process instead of running the probe, because the trace and the
// live object counts belong to the process that makes the calls.
TEST(Capture, MakesNoCallThatChangesTheMachineAndLeavesNothingBehind)
{
    for (const std::string& name : {std::string(), std::string("two-adapters")}) {
        SCOPED_TRACE(name.empty() ? "built in" : name);
        sim::SetMachine(name.empty() ? sim::BuiltinMachine() : sim::LoadMachineFile(probetest::MachineFile(name)));
        const sim::Machine before = sim::GetMachine();
        // Cleared after the machine is set and just before the capture, so that the trace holds
        // the capture's calls and not those of the previous round.
        sim::ClearTrace();
        const long liveBefore = sim::LiveTotal();
        const d3d9probe::Capture capture = d3d9probe::CaptureMachine("d3d9probe test");
        EXPECT_EQ(capture.adapters, before.adapters.size());
        std::set<std::string> made;
        for (const sim::Call& call : sim::Trace())
            made.insert(call.operation);
        // `made` holds each operation once, so a call repeated for many formats or sizes is
        // reported a single time.
        for (const std::string& operation : made) {
            EXPECT_TRUE(ReadingCalls().count(operation)) << operation << " is not a reading call";
        }
        // Each question was asked: the capture did not stop early.
        for (const char* asked :
             {"IDirect3DSurface9::LockRect", "IDirectXVideoDecoderService::CreateSurface",
              "IDirect3DDevice9::StretchRect", "wglDXRegisterObjectNV", "IDXGIFactory::EnumAdapters"}) {
            EXPECT_TRUE(made.count(asked)) << asked;
        }
        // Compared with the count taken before the capture, so objects that were already alive are
        // not charged to it.
        EXPECT_EQ(sim::LiveTotal(), liveBefore) << sim::LiveReport();
        EXPECT_EQ(sim::GetMachine().adapters.size(), before.adapters.size());
    }
}

TEST(Capture, TamperedCaptureIsRefusedNamingFileAndField)
{
    const Folder folder;
    const std::string captured = folder.File("captured.json");
    ASSERT_EQ(RunProbe({"capture", "--out", captured}).exitCode, 0);
    const json machine = json::parse(Read(captured));
    struct Case {
        const char* field;  // as the message names it
        std::function<void(json&)> tamper;
        const char* what;
    };
    // A decoder result must be a 32-bit failure code, so its top bit is set. 1 and 0x7FFFFFFF, the
    // largest value without that bit, are refused, and so is -4294967296, which is -2^32 and would
    // become 0 if cut to 32 bits. 48 is 32 + 16, no power of two; its empty `what` means that only
    // the file and the field are checked in the message.
    const std::vector<Case> cases = {
        {"adapters[0].serialNumber", [](json& m) { m["adapters"][0]["serialNumber"] = "1234"; }, "unknown field"},
        {"source.user", [](json& m) { m["source"]["user"] = "someone"; }, "unknown field"},
        {"adapters[0].convertsIntoOffscreenPlain",
         [](json& m) { m["adapters"][0]["convertsIntoOffscreenPlain"] = "yes"; }, "expected true or false"},
        {"source.notes", [](json& m) { m["source"]["notes"] = 3; }, "expected an array"},
        {"interopNeedsShareHandle", [](json& m) { m["interopNeedsShareHandle"] = 1; }, "expected true or false"},
        {"decoderSurfaceResult", [](json& m) { m["decoderSurfaceResult"] = 1; }, "out of range"},
        {"decoderSurfaceResult", [](json& m) { m["decoderSurfaceResult"] = "0x7FFFFFFF"; }, "out of range"},
        {"decoderSurfaceResult", [](json& m) { m["decoderSurfaceResult"] = -4294967296LL; }, "out of range"},
        {"adapters[0].pitchAlignment", [](json& m) { m["adapters"][0]["pitchAlignment"] = 48; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // Each case spoils a fresh copy, so the message can only be about its own field.
        json tampered = machine;
        c.tamper(tampered);
        const std::string file = folder.File("tampered.json");
        Write(file, tampered.dump(2));
        try {
            sim::LoadMachineFile(file);
            // Reached only if the loader accepts the file; without it, a load that does not throw
            // would pass unnoticed.
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(file + ": " + c.field + ": " + c.what));
        }
        // The same file through the command line: the refusal must reach the user as exit code 2
        // with the file and field on standard error.
        const probetest::ProbeRun run = RunProbe({"adapters", "--machine", file});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_THAT(run.err, HasSubstr(file + ": " + c.field + ": "));
    }
    // The failure codes a capture writes are read in each form.
    for (const json& code : {json("0x80004001"), json(2147500033u), json(-2147467263)}) {
        // The three forms are the same 32 bits: 0x80004001 is 2147500033 unsigned, and 2147500033
        // - 4294967296 = -2147467263 signed. All must load as E_NOTIMPL.
        json edited = machine;
        edited["decoderSurfaceResult"] = code;
        Write(folder.File("edited.json"), edited.dump());
        EXPECT_EQ(sim::LoadMachineFile(folder.File("edited.json")).decoderSurfaceResult, E_NOTIMPL) << code;
    }
}

// Each pair is a row's length in bytes and the pitch its lock gave. The answer is the largest
// power of two that divides every pitch, and `exact` tells whether rounding each row up to it
// gives the pitches back. With 256, a row of 1922 goes to 8 * 256 = 2048, as measured.
TEST(PitchAlignment, FoundFromTheLockedPitches)
{
    bool exact = false;
    EXPECT_EQ(d3d9probe::PitchAlignment({{2, 256}, {18, 256}, {130, 256}, {1922, 2048}}, exact), 256u);
    EXPECT_TRUE(exact);
    EXPECT_EQ(d3d9probe::PitchAlignment({{2, 2}, {18, 18}, {1922, 1922}}, exact), 2u);
    EXPECT_TRUE(exact);
    // 130 rounds up to 3 * 64 = 192; 128 would not divide 192, so 64 is the answer.
    EXPECT_EQ(d3d9probe::PitchAlignment({{2, 64}, {18, 64}, {130, 192}}, exact), 64u);
    EXPECT_TRUE(exact);
    // A driver whose pitch is no row rounded up to one power of two: the largest dividing them all.
    EXPECT_EQ(d3d9probe::PitchAlignment({{2, 96}, {18, 96}, {130, 192}}, exact), 32u);
    // 96 is 3 * 32, so 32 divides all the pitches, but a row of 2 rounded up to 32 would give 32
    // and not 96.
    EXPECT_FALSE(exact);
    // With nothing measured there is no alignment to give, and 0 says so.
    EXPECT_EQ(d3d9probe::PitchAlignment({}, exact), 0u);
}

}  // namespace

namespace {

// Machines no example file describes, captured in process and read back.
TEST(Capture, OtherMachinesAreReadBackAsTheyAre)
{
    struct Case {
        const char* name;
        std::function<void(sim::Machine&)> change;
    };
    const std::vector<Case> cases = {
        {"loader without search flags", [](sim::Machine& m) { m.loaderTakesSearchFlags = false; }},
        {"no desktop window", [](sim::Machine& m) { m.hasDesktopWindow = false; }},
        {"decoder refuses", [](sim::Machine& m) { m.decoderSurfaceResult = E_OUTOFMEMORY; }},
        {"extended runtime fails", [](sim::Machine& m) { m.extendedRuntimeWorks = false; }},
        {"no adapters", [](sim::Machine& m) { m.adapters.clear(); }},
        {"no CreateDXGIFactory", [](sim::Machine& m) { m.hasCreateDXGIFactory = false; }},
        {"interop needs share handles", [](sim::Machine& m) { m.interopNeedsShareHandle = true; }},
        {"pitch of 4096", [](sim::Machine& m) { m.adapters[0].pitchAlignment = 4096; }},
        // The rows measured are all even: 1 is not told from 2, which gives every surface the
        // same pitch but odd-byte rows.
        {"pitch of 4", [](sim::Machine& m) { m.adapters[0].pitchAlignment = 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from the built-in machine each time, so the changes of the cases do not add up.
        sim::Machine machine = sim::BuiltinMachine();
        c.change(machine);
        sim::SetMachine(machine);
        const d3d9probe::Capture capture = d3d9probe::CaptureMachine("d3d9probe test");
        // Goes through text and the loader, so the capture must also pass the checks a machine
        // file meets, with no file written.
        const sim::Machine read = sim::LoadMachineText(capture.machine.dump(), "captured");
        EXPECT_EQ(read.loaderTakesSearchFlags, machine.loaderTakesSearchFlags);
        EXPECT_EQ(read.hasDesktopWindow, machine.hasDesktopWindow);
        EXPECT_EQ(read.extendedRuntimeWorks, machine.extendedRuntimeWorks);
        EXPECT_EQ(read.hasCreateDXGIFactory, machine.hasCreateDXGIFactory);
        EXPECT_EQ(read.interopNeedsShareHandle, machine.interopNeedsShareHandle);
        // Guards the index below; in the case without adapters both counts are 0 and the pitch is
        // not compared.
        ASSERT_EQ(read.adapters.size(), machine.adapters.size());
        if (!machine.adapters.empty()) {
            EXPECT_EQ(read.adapters[0].pitchAlignment, machine.adapters[0].pitchAlignment);
        }
        // Without a device (no desktop window) the decoder service cannot be asked.
        if (machine.hasDesktopWindow && !machine.adapters.empty()) {
            EXPECT_EQ(read.decoderSurfaceResult, machine.decoderSurfaceResult);
        } else {
            // What the capture could not ask must be told in its notes, so a reader can tell an
            // assumed value from a measured one.
            EXPECT_FALSE(capture.notes.empty());
        }
        // Zero outright and not a difference, so an object left by one case fails there and is not
        // carried into the next.
        EXPECT_EQ(sim::LiveTotal(), 0) << sim::LiveReport();
    }
}

}  // namespace
