// SPDX-License-Identifier: BSD-2-Clause
// Machine descriptions read from JSON files: every field, the defaults, the example files, and
// the error text for each kind of bad content.
#include <D3D9Sim/Machine.h>

#include <sim/SimTest.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// Writes JSON text to files in the test's temporary folder, loads them with sim::LoadMachineFile
// and checks either the resulting machine or the exact error text. Good content is compared field
// by field; bad content goes through LoadError, which turns the exception into a string. The table
// of BadFile rows drives one shared body for the content errors. The last two tests reach the
// loader through the D3D9SIM_MACHINE variable instead, which has to be set before sim::Reset runs
// in their child process.
std::string WriteFile(const std::string& name, const std::string& text)
{
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Returns the exception's text, or "(no error)" when the load succeeds, so an unexpected success
// shows up as a text mismatch in the caller. Exceptions not derived from std::runtime_error pass
// through and fail the test.
std::string LoadError(const std::string& path)
{
    try {
        sim::LoadMachineFile(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

using MachineFile = SimTest;

TEST_F(MachineFile, ReadsEveryField)
{
    // Mixes the accepted spellings on purpose: ids as plain numbers or as hex strings, and formats
    // as a lower-case FourCC, a D3DFMT name, a number or a hex string. The empty second adapter is
    // there for the defaults.
    std::string path = WriteFile("full.json", R"({
        // comments are allowed
        "adapters": [
            {"vendorId": 4098, "deviceId": "0x67DF", "subSysId": 7, "revision": "0xC7",
             "description": "AMD Radeon RX 580", "driver": "aticfx64.dll", "driverVersion": "1.2.3.4",
             "convertsToX8R8G8B8": ["nv12", "D3DFMT_A8B8G8R8", 22, "0x32595559"],
             "pitchAlignment": 64, "desktopWidth": 2560, "desktopHeight": 1440},
            {}
        ],
        "hasD3D9": false, "hasDirect3DCreate9Ex": false, "extendedRuntimeWorks": false,
        "hasDxgi": false, "hasCreateDXGIFactory": false, "dxgiAdapterCount": 1,
        "hasDesktopWindow": false, "glVendor": "ATI Technologies Inc.", "hasNvDxInterop": false
    })");
    sim::Machine m = sim::LoadMachineFile(path);

    ASSERT_EQ(m.adapters.size(), 2u);
    const sim::Adapter& a = m.adapters[0];
    // 4098 in the file is 0x1002.
    EXPECT_EQ(a.vendorId, 0x1002u);
    EXPECT_EQ(a.deviceId, 0x67DFu);
    EXPECT_EQ(a.subSysId, 7u);
    EXPECT_EQ(a.revision, 0xC7u);
    EXPECT_EQ(a.description, "AMD Radeon RX 580");
    EXPECT_EQ(a.driver, "aticfx64.dll");
    EXPECT_EQ(a.driverVersion, 0x0001000200030004u);
    // The order of the file is kept. "nv12" becomes the FourCC NV12 with its first letter in the
    // lowest byte: 4E 56 31 32 reads as 0x3231564E. D3DFMT_A8B8G8R8 is 32.
    EXPECT_EQ(a.convertsToX8R8G8B8, (std::vector<uint32_t>{0x3231564E, 32, 22, 0x32595559}));
    EXPECT_EQ(a.pitchAlignment, 64u);
    EXPECT_EQ(a.desktopWidth, 2560u);
    EXPECT_EQ(a.desktopHeight, 1440u);

    // An adapter given as {} takes the values of a default-constructed sim::Adapter.
    const sim::Adapter defaults;
    EXPECT_EQ(m.adapters[1].vendorId, defaults.vendorId);
    EXPECT_EQ(m.adapters[1].driverVersion, defaults.driverVersion);
    EXPECT_EQ(m.adapters[1].convertsToX8R8G8B8, defaults.convertsToX8R8G8B8);

    EXPECT_FALSE(m.hasD3D9);
    EXPECT_FALSE(m.hasDirect3DCreate9Ex);
    EXPECT_FALSE(m.extendedRuntimeWorks);
    EXPECT_FALSE(m.hasDxgi);
    EXPECT_FALSE(m.hasCreateDXGIFactory);
    EXPECT_EQ(m.dxgiAdapterCount, 1);
    EXPECT_FALSE(m.hasDesktopWindow);
    EXPECT_EQ(m.glVendor, "ATI Technologies Inc.");
    EXPECT_FALSE(m.hasNvDxInterop);
}

TEST_F(MachineFile, EmptyObjectIsTheBuiltinMachine)
{
    // With no "adapters" key the builtin machine's own adapter list is kept, unlike an empty
    // adapter object, which gets the struct's defaults.
    sim::Machine m = sim::LoadMachineFile(WriteFile("empty.json", "{}"));
    sim::Machine builtin = sim::BuiltinMachine();
    ASSERT_EQ(m.adapters.size(), builtin.adapters.size());
    EXPECT_EQ(m.adapters[0].description, builtin.adapters[0].description);
    EXPECT_EQ(m.hasD3D9, builtin.hasD3D9);
    EXPECT_EQ(m.dxgiAdapterCount, builtin.dxgiAdapterCount);
    EXPECT_EQ(m.glVendor, builtin.glVendor);
}

TEST_F(MachineFile, ExampleFilesLoad)
{
    // The macro must expand to a string with the folder of the example files, without a trailing
    // slash, since each name below starts with one.
    const std::string dir = D3D9SIM_MACHINES_DIR;
    sim::Machine two = sim::LoadMachineFile(dir + "/two-adapters.json");
    ASSERT_EQ(two.adapters.size(), 2u);
    EXPECT_EQ(two.adapters[1].vendorId, 0x8086u);
    // Shows that the first adapter in this example keeps the default driver version.
    EXPECT_EQ(two.adapters[0].driverVersion, sim::Adapter{}.driverVersion);

    EXPECT_FALSE(sim::LoadMachineFile(dir + "/no-dxgi.json").hasDxgi);
    EXPECT_FALSE(sim::LoadMachineFile(dir + "/intel-no-interop.json").hasNvDxInterop);
    EXPECT_FALSE(sim::LoadMachineFile(dir + "/xp-driver.json").hasDirect3DCreate9Ex);
}

// The name serves both as the file's name and as the test's suffix, so it must be unique in the
// table and made of characters gtest accepts in a test name.
struct BadFile {
    const char* name;
    const char* json;
    const char* error;  // after "<path>: "
};

class BadMachineFile : public SimTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadMachineFile, NamesTheFileAndTheField)
{
    std::string path = WriteFile(std::string(GetParam().name) + ".json", GetParam().json);
    // The whole message is compared, so any change to the loader's wording has to be made in the
    // table too.
    EXPECT_EQ(LoadError(path), path + ": " + GetParam().error);
}

// Positions in the messages count from 0: "RGB9" is the second format, hence [1]. Several values
// sit just past a limit: 4294967296 is one more than 32 bits hold, and -2 is one below the lowest
// count. A version part of 70000 exceeds the 65535 that 16 bits hold, and 48 is divisible by 16
// but no power of two. Field names are case-sensitive, so hasDXGI is unknown although hasDxgi
// exists.
INSTANTIATE_TEST_SUITE_P(
    Errors, BadMachineFile,
    ::testing::Values(
        BadFile{
            "negativeId", R"({"adapters": [{}, {"vendorId": -1}]})",
            "adapters[1].vendorId: expected an unsigned integer"},
        BadFile{
            "textId", R"({"adapters": [{"deviceId": "ten"}]})", "adapters[0].deviceId: expected an unsigned integer"},
        BadFile{
            "tooLarge", R"({"adapters": [{"revision": 4294967296}]})",
            "adapters[0].revision: out of range (at most 4294967295)"},
        BadFile{
            "fractional", R"({"adapters": [{"subSysId": 1.5}]})", "adapters[0].subSysId: expected an unsigned integer"},
        BadFile{"boolAsNumber", R"({"hasDxgi": 1})", "hasDxgi: expected true or false"},
        BadFile{"stringAsNumber", R"({"glVendor": 5})", "glVendor: expected a string"},
        BadFile{"unknownTop", R"({"hasDXGI": false})", "hasDXGI: unknown field"},
        BadFile{"unknownAdapter", R"({"adapters": [{"vendorID": 1}]})", "adapters[0].vendorID: unknown field"},
        BadFile{"adaptersNotArray", R"({"adapters": {}})", "adapters: expected an array"},
        BadFile{"adapterNotObject", R"({"adapters": [3]})", "adapters[0]: expected an object"},
        BadFile{
            "unknownFormat", R"({"adapters": [{"convertsToX8R8G8B8": ["NV12", "RGB9"]}]})",
            "adapters[0].convertsToX8R8G8B8[1]: unknown format \"RGB9\""},
        BadFile{
            "formatsNotArray", R"({"adapters": [{"convertsToX8R8G8B8": "NV12"}]})",
            "adapters[0].convertsToX8R8G8B8: expected an array"},
        BadFile{
            "badVersion", R"({"adapters": [{"driverVersion": "31.0.15"}]})",
            "adapters[0].driverVersion: expected a version \"a.b.c.d\" or an unsigned integer"},
        BadFile{
            "versionPart", R"({"adapters": [{"driverVersion": "1.70000.0.0"}]})",
            "adapters[0].driverVersion: version part out of range (at most 65535)"},
        BadFile{
            "pitch", R"({"adapters": [{"pitchAlignment": 48}]})",
            "adapters[0].pitchAlignment: expected a power of two from 1 to 4096"},
        BadFile{"dxgiCount", R"({"dxgiAdapterCount": -2})", "dxgiAdapterCount: expected an integer from -1 to 64"},
        BadFile{"topNotObject", R"([1, 2])", "expected an object at the top level"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST_F(MachineFile, UnreadableFiles)
{
    std::string missing = ::testing::TempDir() + "does-not-exist.json";
    EXPECT_EQ(LoadError(missing), missing + ": cannot open the file");

    // The text stops in the middle of "false", so the parser itself fails before any field is
    // checked.
    std::string broken = WriteFile("broken.json", R"({"hasDxgi": fal)");
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // parser's own words after the prefix are left open.
    EXPECT_EQ(LoadError(broken).rfind(broken + ": not valid JSON: ", 0), 0u) << LoadError(broken);
}

// The environment variable is read once per process, so these run in a fresh child process.
TEST(DefaultMachineFile, ComesFromTheEnvironment)
{
    // In this style gtest runs the test program again for the child instead of only forking, so
    // the child starts with nothing read from the environment yet. It repeats the test up to
    // EXPECT_EXIT, including writing the file.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string good = WriteFile("env-good.json", R"({"hasDxgi": false, "glVendor": "Mesa"})");
    // The block runs only in the child, so setenv does not reach the parent or later tests. The
    // result comes back as the exit code, 0 when both values from the file are seen.
    EXPECT_EXIT(
        {
            setenv("D3D9SIM_MACHINE", good.c_str(), 1);
            sim::Reset();
            bool ok = !sim::GetMachine().hasDxgi && sim::DefaultMachine().glVendor == "Mesa";
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DefaultMachineFile, BadFileIsReportedNotReplaced)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string bad = WriteFile("env-bad.json", R"({"hasDxgi": "no"})");
    // The exit code separates the outcomes: 0 for the expected message, 2 for a different message,
    // and 1 when Reset throws nothing, as it would if a bad file were silently replaced by the
    // builtin machine.
    EXPECT_EXIT(
        {
            setenv("D3D9SIM_MACHINE", bad.c_str(), 1);
            try {
                sim::Reset();
            } catch (const std::runtime_error& e) {
                // The variable's name is put in front of the usual "<path>: <field>: <problem>"
                // text, so the message tells where the path came from.
                std::_Exit(
                    std::string(e.what()) == "D3D9SIM_MACHINE: " + bad + ": hasDxgi: expected true or false" ? 0 : 2);
            }
            std::_Exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}
