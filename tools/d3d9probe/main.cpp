// SPDX-License-Identifier: BSD-2-Clause
// d3d9probe: describes the Direct3D 9 adapters (adapters), walks frames through the device of
// one of them (walk) and writes a machine file of the platform it runs on (capture). Exit codes:
// 0 pass, 1 a failed check, 2 a usage or setup error.
#include "Adapters.h"
#include "Arguments.h"
#include "CaptureCommand.h"
#include "Logging.h"
#include "Progress.h"
#include "Report.h"
#include "Version.h"
#include "Walk.h"

#if defined(D3D9PROBE_SIMULATED_MACHINE)
#include <D3D9Sim/Machine.h>
#include <d3d9.h>
#endif

#include <CLI/CLI.hpp>
#include <glog/logging.h>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kPass = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// For mistakes in the command line itself, hence the pointer to --help; SetupError shares the exit
// code but leaves out that hint.
int UsageError(const std::string& message)
{
    std::cerr << "d3d9probe: " << message << " (see d3d9probe --help)\n";
    return kUsage;
}

int SetupError(const std::string& message)
{
    std::cerr << "d3d9probe: " << message << "\n";
    return kUsage;
}

// "--adapter -1" as "--adapter=-1", so that a negative number reaches the strict parser as the
// option's value instead of passing for an unknown short option.
std::vector<std::string> JoinNegativeValues(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool takesNumber =
            arg == "--adapter" || arg == "--frames" || arg == "--size" || arg == "--lose-device-at";
        // Only a minus sign followed by a digit is joined: "--size -5" becomes "--size=-5", while
        // "--frames --json" stays two arguments. Reading the second character is in bounds, since
        // after '-' it is at worst the terminating null. The cast is needed because isdigit is
        // undefined for negative char values.
        if (takesNumber && i + 1 < argc && argv[i + 1][0] == '-' &&
            std::isdigit(static_cast<unsigned char>(argv[i + 1][1])))
            args.push_back(arg + "=" + argv[++i]);
        else
            args.push_back(arg);
    }
    return args;
}

// Asks about standard error, where the progress goes, so sending the report on standard output to
// a file does not change the answer.
bool StandardErrorIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The options that the probe and each subcommand take, so that they may come before or after the
// subcommand's name.
struct CommonOptions {
    std::string machine;
    // Kept as text, so that empty means "not given" and the probe's own parser words the errors.
    std::string adapterText;
    bool json = false;
    bool verbose = false;
};

void AddCommonOptions(CLI::App& command, CommonOptions& common)
{
#if defined(D3D9PROBE_SIMULATED_MACHINE)
    command
        .add_option("--machine", common.machine, "Simulated machine file (JSON); default: $D3D9SIM_MACHINE or built in")
        ->type_name("FILE");
#endif
    command.add_option("--adapter", common.adapterText, "Adapter ordinal (default 0 for walk, every one for adapters)")
        ->type_name("N");
    command.add_flag("--json", common.json, "Print one JSON document instead of the report");
    command.add_flag("-v,--verbose", common.verbose, "Also print the library's INFO log lines on standard error");
}

// Checks that the folder for the pictures exists or can be made, and takes a file.
std::string OutFolderError(const std::string& outDir)
{
    // A folder that already exists is no error here; missing parents are made as well.
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error || !std::filesystem::is_directory(outDir))
        return "--out " + outDir + ": cannot make the folder" + (error ? ": " + error.message() : std::string());
    // Whether the folder takes files is found out by making one, before any frame is walked. The
    // trial file is removed again, and a failure to remove it is ignored.
    const std::filesystem::path trial = std::filesystem::path(outDir) / ".d3d9probe-write-test";
    // Cleared so that a value left by an earlier call is not reported as the reason when fopen
    // sets none.
    errno = 0;
    std::FILE* file = std::fopen(trial.string().c_str(), "wb");
    if (file == nullptr)
        return "--out " + outDir + ": cannot write in the folder" +
               (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
    std::fclose(file);
    std::filesystem::remove(trial, error);
    return "";
}

// The message for an option that the command line did not take: where it belongs when it is a
// subcommand's option given before that subcommand's name.
std::string UnknownOption(const CLI::App& app, const std::string& option)
{
    const std::string name = option.substr(0, option.find('='));
    std::vector<std::string> owners;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        if (command->get_option_no_throw(name) != nullptr)
            owners.push_back(command->get_name());
    if (owners.empty())
        return "unknown option " + option;
    if (owners.size() == 1)
        return name + " is an option of " + owners[0] + " only, given after it: d3d9probe " + owners[0] + " " + name +
               " ... (d3d9probe " + owners[0] + " --help lists its options)";
    std::string names, helps;
    for (size_t i = 0; i < owners.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
        helps += (i == 0 ? "" : ", ") + std::string("d3d9probe ") + owners[i] + " --help";
    }
    return name + " is an option of " + names + ", given after one of them: d3d9probe " + owners[0] + " " + name +
           " ... (" + helps + " list their options)";
}

// "d3d9probe adapters --help, d3d9probe walk --help": the subcommands' own help.
std::string SubcommandHelp(const CLI::App& app)
{
    std::string text;
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        text += (text.empty() ? "" : ", ") + std::string("d3d9probe ") + command->get_name() + " --help";
    return text;
}

// Passes the walk's events on to the report and the progress display. `out` is null when JSON is
// asked for: steps and recoveries are then not printed, but the progress still runs. It owns
// neither object, so both must outlive the walk.
class TextObserver : public d3d9probe::WalkObserver {
public:
    TextObserver(std::ostream* out, d3d9probe::Progress& progress) : out(out), progress(progress) {}
    void StepEnded(const d3d9probe::StepResult& step, double milliseconds) override
    {
        if (out)
            d3d9probe::PrintStep(*out, step, milliseconds);
    }
    void FrameEnded(unsigned frame, unsigned frames) override { progress.Update(frame, frames); }
    void Recovered(const d3d9probe::Recovery& recovery) override
    {
        if (out)
            d3d9probe::PrintRecovery(*out, recovery);
    }

private:
    std::ostream* out;
    d3d9probe::Progress& progress;
};

}  // namespace

int main(int argc, char** argv)
{
    // The library's log lines go to standard error (its INFO lines with --verbose only); standard
    // output holds the report.
    google::InitGoogleLogging(argv[0]);
    d3d9probe::LogToStandardError(false);

    CLI::App app{"Describes the Direct3D 9 adapters and walks frames through the device of one of them.", "d3d9probe"};
    app.set_version_flag("--version", d3d9probe::VersionText());
    app.require_subcommand(1);
    app.allow_extras();  // named by the probe itself: unknown option or stray argument

    CommonOptions common;
    std::string framesText = "1", sizeText = "1920x1080", outDir, loseAtText;
    AddCommonOptions(app, common);
    CLI::App* adapters = app.add_subcommand("adapters", "Describe each adapter and try its device");
    CLI::App* walk = app.add_subcommand("walk", "Walk frames through the device of one adapter and check them");
    CLI::App* capture = app.add_subcommand(
        "capture", "Write a machine file of this computer, which the stand-in replays (D3D9SIM_MACHINE=file)");
    for (CLI::App* command : {adapters, walk, capture})
        AddCommonOptions(*command, common);
    std::string captureOut = "machine.json";
    capture->add_option("--out", captureOut, "Machine file to write (default machine.json; - for standard output)")
        ->type_name("FILE");
    app.footer(
        "Each subcommand lists its own options: " + SubcommandHelp(app) +
        ".\nExit codes: 0 pass, 1 a failed check, 2 a usage or setup error.");
    walk->add_option("--frames", framesText, "Number of frames to walk (default 1)")->type_name("N");
    walk->add_option("--size", sizeText, "Frame size (default 1920x1080)")->type_name("WxH");
    walk->add_option("--out", outDir, "Folder for PNG pictures of each stage")->type_name("DIR");
#if defined(D3D9PROBE_SIMULATED_MACHINE)
    // Only the simulated machine can lose a device on purpose; a real one may lose it any time,
    // and the walk recovers from that the same way.
    walk->add_option(
            "--lose-device-at", loseAtText,
            "Lose the device (as a driver reset does) before frame N, reopen it and go on")
        ->type_name("N");
#endif

    std::vector<std::string> args = JoinNegativeValues(argc, argv);
    std::reverse(args.begin(), args.end());
    // Arguments that no option takes are named first: they explain a missing subcommand too.
    const auto extraArgument = [&]() -> std::string {
        for (const std::string& extra : app.remaining(true))
            return extra.size() > 1 && extra[0] == '-' ? UnknownOption(app, extra) : "stray argument '" + extra + "'";
        return "";
    };
    try {
        app.parse(args);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0)
            return app.exit(error);  // --help, --version: standard output
        const std::string extra = extraArgument();
        return UsageError(extra.empty() ? error.what() : extra);
    }
    if (const std::string extra = extraArgument(); !extra.empty())
        return UsageError(extra);
    d3d9probe::LogToStandardError(common.verbose);
    if (capture->parsed() && (!common.adapterText.empty() || common.json))
        return UsageError("capture takes neither --adapter nor --json: it captures every adapter, into a JSON file");
    const std::string& adapterText = common.adapterText;
    const bool json = common.json;

    d3d9probe::WalkOptions options;
    long long only = -1;
    options.outDir = outDir;
    try {
        if (!adapterText.empty())
            only = options.adapter = d3d9probe::ParseUnsigned("--adapter", adapterText, 0, 4294967295u);
        options.frames = d3d9probe::ParseUnsigned("--frames", framesText, 1, 1000000);
        std::tie(options.width, options.height) = d3d9probe::ParseSize("--size", sizeText);
        if (!loseAtText.empty())
            options.loseDeviceAt = d3d9probe::ParseUnsigned("--lose-device-at", loseAtText, 1, options.frames);
    } catch (const std::invalid_argument& error) {
        return UsageError(error.what());
    }

    std::string machineName = "this computer";
#if defined(D3D9PROBE_SIMULATED_MACHINE)
    machineName = "built in";
    // A bad machine file is a setup error, whether named here or by D3D9SIM_MACHINE; the loader
    // names the file and what is wrong with it in one line.
    try {
        if (!common.machine.empty()) {
            sim::SetMachine(sim::LoadMachineFile(common.machine));
            machineName = common.machine;
        } else {
            const char* file = std::getenv("D3D9SIM_MACHINE");
            if (file && *file)
                machineName = std::string(file) + " (D3D9SIM_MACHINE)";
            sim::Reset();
        }
    } catch (const std::exception& error) {
        return SetupError(error.what());
    }
    options.loseDevice = [](unsigned adapter) { sim::LoseDevices(adapter, D3DERR_DEVICEREMOVED); };
    // A captured machine says where it came from.
    if (const sim::MachineSource source = sim::GetMachine().source; !source.tool.empty())
        machineName += ", captured by " + source.tool + (source.os.empty() ? "" : " on " + source.os) +
                       (source.date.empty() ? "" : " at " + source.date);
#endif

    if (capture->parsed())
        return d3d9probe::RunCapture(captureOut, std::cout, std::cerr);

    if (!outDir.empty())
        if (const std::string error = OutFolderError(outDir); !error.empty())
            return SetupError(error);

    const d3d9probe::AdapterSurvey survey = d3d9probe::SurveyAdapters();
    const size_t described = survey.adapters.size();
    if (only >= 0 && described > 0 && static_cast<size_t>(only) >= described)
        return UsageError(
            "--adapter " + adapterText + ": no such adapter; the machine has " + std::to_string(described) +
            (described == 1 ? " adapter (ordinal 0)"
                            : " adapters (ordinals 0 to " + std::to_string(described - 1) + ")"));
    // Without the adapter list the probe tries adapter 0 only: another ordinal cannot be checked.
    if (only > 0 && described == 0)
        return UsageError(
            "--adapter " + adapterText + ": no such adapter known; no adapter is described (" + survey.noneReason +
            "), so only adapter 0 can be tried");

    std::ostream* report = json ? nullptr : &std::cout;
    nlohmann::json document = {
        {"tool", "d3d9probe"},
        {"version", D3D9PROBE_VERSION},
        {"libraryVersion", d3d9probe::LibraryVersionText()},
        {"machine", machineName}};
    if (report)
        *report << "Machine: " << machineName << "\n";
    if (report)
        d3d9probe::PrintAdapters(*report, survey, adapters->parsed() ? only : -1);
    document.update(d3d9probe::AdaptersJson(survey, adapters->parsed() ? only : -1));

    bool passed = d3d9probe::AnyDeviceOpens(survey);
    if (walk->parsed()) {
        document["command"] = "walk";
        if (report)
            *report << "Walk of " << options.frames << (options.frames == 1 ? " frame" : " frames") << " of "
                    << options.width << "x" << options.height << " on adapter " << options.adapter << ":\n";
        d3d9probe::Progress progress(std::cerr, StandardErrorIsTerminal());
        TextObserver observer(report, progress);
        const d3d9probe::WalkResult result = d3d9probe::Walk(options, observer);
        passed = result.passed;
        document["walk"] = d3d9probe::WalkJson(options, result);
        if (report) {
            d3d9probe::PrintTiming(*report, options, result);
            if (!result.pictures.empty())
                *report << "Pictures in " << outDir
                        << ": the NV12 frame as drawn, the 32-bit surface it was converted to"
                        << (result.bridgeOpens ? ", what OpenGL received, the picture with alpha sent back to "
                                                 "Direct3D and what came back from OpenGL (laid over black)\n"
                                               : "\n");
        }
    } else {
        document["command"] = "adapters";
    }
    document["verdict"] = passed ? "PASS" : "FAIL";
    if (report)
        *report << (passed ? "PASS" : "FAIL") << "\n";
    else
        std::cout << document.dump(2) << "\n";
    return passed ? kPass : kFailed;
}
