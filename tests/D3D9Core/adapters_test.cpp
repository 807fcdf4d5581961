// SPDX-License-Identifier: BSD-2-Clause
// Adapter enumeration: the DXGI count and the Direct3D 9 descriptions, on machines with and
// without DXGI. The DXGI loader is built once per process and never retried, so every case runs
// in a child process of its own and reports there.
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <errors/LogCapture.h>
#include <sim/SimTest.h>

#include <cstdio>
#include <functional>
#include <sstream>

using Tarsil::Proc::D3D9AdapterDescription;
using testsupport::errors::Form;

namespace {

// Runs the two adapter queries, GetD3D9AdaptersCount and GetD3D9AdapterDescriptions, against
// simulated machines and compares what they return, raise and log with a table of expectations.
// Each AdapterCase changes the built-in machine and lists the faults to inject. The parent process
// starts a child for the case through a death test, and RunCase does the checking in that child. A
// gtest assertion failing in the child would not fail the parent, so RunCase collects mismatches
// as text and turns them into the exit code, which is what the parent tests.
struct Record {
    // The ordinal that was queried, not the position in the list: the two differ once an earlier
    // ordinal is left out.
    unsigned int adapter;
    std::string description;
    std::string driverVersion;
    unsigned int vendorId;
    unsigned int deviceId;
};

struct LoaderLine {
    google::LogSeverity severity;
    std::string text;
};

struct AdapterCase {
    const char* name;
    std::function<void(sim::Machine&)> configure;
    std::vector<sim::Fault> faults;
    // GetD3D9AdaptersCount: the count, or the Exception it raises.
    unsigned int count;
    const char* countError;  // null: no error
    // Read only when countError is set, and must not be null then: it is searched for inside the
    // reported function name, while errorFile has to match exactly.
    const char* errorFunction;
    const char* errorFile;
    std::vector<Record> records;
    std::vector<LoaderLine> loaderLines;  // logged once, however often the functions run
};

void PrintTo(const AdapterCase& c, std::ostream* os)
{
    *os << c.name;
}

uint64_t Version(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    // Nothing is masked, so an argument above 0xFFFF would spill into the word to its left.
    return (a << 48) | (b << 32) | (c << 16) | d;
}

sim::Adapter MakeAdapter(const char* description, uint32_t vendor, uint32_t device, uint64_t version)
{
    sim::Adapter adapter;
    adapter.description = description;
    adapter.vendorId = vendor;
    adapter.deviceId = device;
    adapter.driverVersion = version;
    return adapter;
}

// Runs in the child: every mismatch is written to stderr; the exit code says whether any was.
void RunCase(const AdapterCase& c)
{
    std::ostringstream failures;
    sim::Machine machine = sim::BuiltinMachine();
    c.configure(machine);
    // Has to come before the first query, because the loader looks for DXGI once and keeps the
    // result.
    sim::SetMachine(machine);

    // Covers both rounds, so a loader message repeated in the second would show up as an extra
    // line.
    testsupport::errors::LogCapture log;
    // The second round meets a loader that has already succeeded or failed, and must give the same
    // answers as the first.
    for (int round = 1; round <= 2; ++round) {
        // Without this the second round would add the same faults on top of the first round's.
        sim::ClearFaults();
        testsupport::sim::InjectFaults(c.faults);
        unsigned int count = 0;
        const auto caught = testsupport::errors::Capture([&] { count = Tarsil::Proc::GetD3D9AdaptersCount(); });
        // For a case that expects an error the returned count is not looked at; otherwise a raise
        // of any form and a wrong count are both mismatches.
        if (c.countError) {
            if (caught.form != Form::Exception || caught.message != c.countError)
                failures << "round " << round << ": count raised " << testsupport::errors::FormName(caught.form)
                         << " \"" << caught.message << "\", expected Exception \"" << c.countError << "\"\n";
            if (caught.function.find(c.errorFunction) == std::string::npos || caught.file != c.errorFile)
                failures << "round " << round << ": raised at " << caught.function << " in " << caught.file << "\n";
        } else if (caught.form != Form::None || count != c.count) {
            failures << "round " << round << ": count " << count << " (" << caught.what << "), expected " << c.count
                     << "\n";
        }

        // Called outside Capture, even when the count has just raised: an exception from it would
        // leave RunCase and fail the case. Where counting fails, the expected result is an empty
        // list.
        const std::vector<D3D9AdapterDescription> list = Tarsil::Proc::GetD3D9AdapterDescriptions();
        if (list.size() != c.records.size())
            failures << "round " << round << ": " << list.size() << " records, expected " << c.records.size() << "\n";
        for (size_t i = 0; i < std::min(list.size(), c.records.size()); ++i) {
            const auto& got = list[i];
            const auto& want = c.records[i];
            if (got.adapter != want.adapter || got.description != want.description ||
                got.driverVersion != want.driverVersion || got.vendorId != want.vendorId ||
                got.deviceId != want.deviceId)
                failures << "record " << i << ": {" << got.adapter << ", " << got.description << ", "
                         << got.driverVersion << ", " << got.vendorId << ", " << got.deviceId << "}, expected {"
                         << want.adapter << ", " << want.description << ", " << want.driverVersion << ", "
                         << want.vendorId << ", " << want.deviceId << "}\n";
        }
    }

    std::vector<LoaderLine> loaderLines;
    for (const auto& line : log.Lines()) {
        if (line.text == "Failed to load dxgi.dll" || line.text == "Failed to get CreateDXGIFactory method") {
            loaderLines.push_back({line.severity, line.text});
            if (line.file != "D3D9ApiLoader.cpp")
                failures << "\"" << line.text << "\" logged from " << line.file << "\n";
        }
    }
    if (loaderLines.size() != c.loaderLines.size())
        failures << loaderLines.size() << " loader lines, expected " << c.loaderLines.size() << "\n";
    for (size_t i = 0; i < std::min(loaderLines.size(), c.loaderLines.size()); ++i)
        if (loaderLines[i].severity != c.loaderLines[i].severity || loaderLines[i].text != c.loaderLines[i].text)
            failures << "loader line \"" << loaderLines[i].text << "\" at severity " << loaderLines[i].severity << "\n";

    // The registry's mutex is free again.
    sim::ClearFaults();
    // The lambda discards the device, so it is released before the live objects are counted below.
    // Clearing the faults is enough for NoRuntime to succeed here: its extended runtime still does
    // not work, but Direct3DCreate9 does again.
    const auto opened = testsupport::errors::Capture([] { Tarsil::Proc::OpenDeviceD3D9(0); });
    if (opened.form != Form::None)
        failures << "OpenDeviceD3D9 afterwards failed: " << opened.what << "\n";

    // Nothing is left but dxgi.dll, which the loader keeps for the rest of the process.
    if (sim::LiveTotal() != sim::Live(sim::Object::Module) || sim::Live(sim::Object::Module) > 1)
        failures << "left alive: " << sim::LiveReport() << "\n";

    const std::string text = failures.str();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    // _Exit ends the child without running destructors or exit handlers, so nothing after this
    // point can change the result; stdio is flushed by hand for the same reason. 0 means that no
    // mismatch was written.
    std::_Exit(text.empty() ? 0 : 1);
}

const Record defaultRecord{0, "NVIDIA GeForce GTX 1050 Ti (simulated)", "31.0.15.2849", 0x10DE, 0x1C82};
// A missing DLL is a warning, a DLL without the export an error; the severity is compared as well
// as the text.
const LoaderLine noDll{google::GLOG_WARNING, "Failed to load dxgi.dll"};
const LoaderLine noExport{google::GLOG_ERROR, "Failed to get CreateDXGIFactory method"};

class AdapterEnumeration : public testsupport::sim::SimTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(AdapterEnumeration, CountsAndDescribes)
{
    // The threadsafe style starts the test binary anew for the child instead of only forking, so
    // the child does not inherit a loader already built in the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr text; the exit code alone decides. RunCase must not
    // return, which a death test counts as a failure.
    EXPECT_EXIT(RunCase(GetParam()), ::testing::ExitedWithCode(0), "");
}

// Cases that expect an error leave count at 0, where it is not read, and records empty. In
// SecondIdentifierFails the call number 2 selects ordinal 1, so two counted adapters give one
// record. Loader lines are expected only in NoDxgiDll and NoExport; when CreateDXGIFactory itself
// fails, the loader has already found it and logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Machines, AdapterEnumeration,
    ::testing::Values(
        AdapterCase{"Default", [](sim::Machine&) {}, {}, 1, nullptr, nullptr, nullptr, {defaultRecord}, {}},
        AdapterCase{
            "NoAdapter", [](sim::Machine& m) { m.dxgiAdapterCount = 0; }, {}, 0, nullptr, nullptr, nullptr, {}, {}},
        AdapterCase{
            "TwoAnswering",
            [](sim::Machine& m) {
                m.adapters = {
                    MakeAdapter("first", 0x8086, 0x3E92, Version(1, 2, 3, 4)),
                    MakeAdapter("second", 0x1002, 0x67DF, 0)};
            },
            {},
            2,
            nullptr,
            nullptr,
            nullptr,
            {{0, "first", "1.2.3.4", 0x8086, 0x3E92}, {1, "second", "0.0.0.0", 0x1002, 0x67DF}},
            {}},
        // DXGI counts two adapters; Direct3D 9 knows only ordinal 0.
        AdapterCase{
            "SecondFailing",
            [](sim::Machine& m) { m.dxgiAdapterCount = 2; },
            {},
            2,
            nullptr,
            nullptr,
            nullptr,
            {defaultRecord},
            {}},
        AdapterCase{
            "SecondIdentifierFails",
            [](sim::Machine& m) { m.adapters.push_back(sim::Adapter{}); },
            {{"IDirect3D9::GetAdapterIdentifier", 2, E_FAIL, 0}},
            2,
            nullptr,
            nullptr,
            nullptr,
            {defaultRecord},
            {}},
        // An ordinal in the middle of the list that Direct3D 9 cannot identify is left out; the
        // ones after it are still described.
        AdapterCase{
            "MiddleIdentifierFails",
            [](sim::Machine& m) {
                // Identifier call 1 gives "first", call 2 fails for "second", and call 3 gives
                // "third", whose record keeps ordinal 2 although it is the second entry.
                m.adapters = {
                    MakeAdapter("first", 0x8086, 0x3E92, Version(1, 2, 3, 4)), MakeAdapter("second", 0x1002, 0x67DF, 0),
                    MakeAdapter("third", 0x10DE, 0x1C82, Version(5, 6, 7, 8))};
            },
            {{"IDirect3D9::GetAdapterIdentifier", 2, E_FAIL, 0}},
            3,
            nullptr,
            nullptr,
            nullptr,
            {{0, "first", "1.2.3.4", 0x8086, 0x3E92}, {2, "third", "5.6.7.8", 0x10DE, 0x1C82}},
            {}},
        // Every EnumAdapters answer but "not found" counts one adapter; a factory that fails for
        // every ordinal is counted up to a limit instead of for ever.
        AdapterCase{
            "EnumAdaptersAlwaysFails",
            [](sim::Machine&) {},
            {{"IDXGIFactory::EnumAdapters", 0, E_FAIL, 0}},
            64,
            nullptr,
            nullptr,
            nullptr,
            {defaultRecord},
            {}},
        // Every word is unsigned: the highest values print without a sign.
        AdapterCase{
            "WideVersionWords",
            [](sim::Machine& m) { m.adapters[0].driverVersion = Version(0xFFFF, 0x8000, 10, 0xFFFF); },
            {},
            1,
            nullptr,
            nullptr,
            nullptr,
            {{0, defaultRecord.description, "65535.32768.10.65535", 0x10DE, 0x1C82}},
            {}},
        AdapterCase{
            "NoRuntime",
            [](sim::Machine& m) { m.extendedRuntimeWorks = false; },
            {{"Direct3DCreate9", 0, E_FAIL, 0}},
            1,
            nullptr,
            nullptr,
            nullptr,
            {},
            {}},
        AdapterCase{
            "NoDxgiDll",
            [](sim::Machine& m) { m.hasDxgi = false; },
            {},
            0,
            "D3D9ApiLoader has not initialized",
            "Tarsil::Proc::D3D9ApiLoader::CreateDXGIFactory(",
            "Proc/D3D9Core/D3D9ApiLoader.cpp",
            {},
            {noDll}},
        AdapterCase{
            "NoExport",
            [](sim::Machine& m) { m.hasCreateDXGIFactory = false; },
            {},
            0,
            "D3D9ApiLoader has not initialized",
            "Tarsil::Proc::D3D9ApiLoader::CreateDXGIFactory(",
            "Proc/D3D9Core/D3D9ApiLoader.cpp",
            {},
            {noExport}},
        AdapterCase{
            "FactoryFails",
            [](sim::Machine&) {},
            {{"CreateDXGIFactory", 0, E_FAIL, 0}},
            0,
            "Failed to created DXGI factory",
            "Tarsil::Proc::DeviceHolderD3D9::GetFactory(",
            "Proc/D3D9Core/DeviceHolderD3D9.cpp",
            {},
            {}},
        // A success code other than S_OK counts as a failure too, with a real factory made.
        AdapterCase{
            "FactorySuccessCode",
            [](sim::Machine&) {},
            {{"CreateDXGIFactory", 0, S_FALSE, 0, true}},
            0,
            "Failed to created DXGI factory",
            "Tarsil::Proc::DeviceHolderD3D9::GetFactory(",
            "Proc/D3D9Core/DeviceHolderD3D9.cpp",
            {},
            {}},
        // S_OK without a factory: counting through it would call through null.
        AdapterCase{
            "FactorySuccessWithoutFactory",
            [](sim::Machine&) {},
            {{"CreateDXGIFactory", 0, S_OK, 0}},
            0,
            "Failed to created DXGI factory",
            "Tarsil::Proc::DeviceHolderD3D9::GetFactory(",
            "Proc/D3D9Core/DeviceHolderD3D9.cpp",
            {},
            {}}),
    testsupport::sim::ByName());

}  // namespace
