// SPDX-License-Identifier: BSD-2-Clause
// The runtimes are loaded from the system directory only: through LOAD_LIBRARY_SEARCH_SYSTEM32,
// or by the system directory's full path where the loader refuses that flag (Windows 7 without
// its loader update), never by the default search, which would take a library planted in the
// current folder.
#include <sim/DeviceTestSupport.h>

#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <loader/PlantedFolder.h>
#include <sim/SimTest.h>

#include <windows.h>

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The arguments of every LoadLibraryExA call of the trace that names `file`.
std::vector<std::string> LoadsOf(const std::string& file)
{
    std::vector<std::string> loads;
    for (const sim::Call& call : testsupport::sim::CallsOf("LoadLibraryExA"))
        if (call.arguments.find(file) != std::string::npos)
            loads.push_back(call.arguments);
    return loads;
}

std::string SystemDirectory()
{
    char directory[4096];
    const UINT length = GetSystemDirectoryA(directory, sizeof directory);
    return std::string(directory, length);
}

// Whether any file of `folder` is mapped into the process.
bool Mapped(const std::filesystem::path& folder)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(folder.string()) != std::string::npos;
}

// Planted d3d9.dll and dxgi.dll in a new current folder.
class SystemLibrary : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        planted = std::make_unique<testsupport::loader::PlantedFolder>(
            PLANTED_LIBRARY, std::initializer_list<std::string>{"d3d9.dll", "dxgi.dll"});
        folder = planted->Path();
    }
    void TearDown() override
    {
        planted.reset();
        testsupport::sim::SimTest::TearDown();
    }

    static void SetLoaderTakesSearchFlags(bool takes)
    {
        sim::Machine machine = sim::GetMachine();
        machine.loaderTakesSearchFlags = takes;
        sim::SetMachine(machine);
    }

    std::unique_ptr<testsupport::loader::PlantedFolder> planted;
    std::filesystem::path folder;
};

struct Case {
    std::string name;
    bool loaderTakesSearchFlags;
    DWORD firstLoadError;  // a failure of the first load that is not the refused flag; 0: none
    bool byFullPath;       // the second load, by the system directory's full path
    bool extendedRuntime;  // the device got the extended runtime from the loaded d3d9.dll
};

class SystemLibraryCase : public SystemLibrary, public ::testing::WithParamInterface<Case> {};

TEST_P(SystemLibraryCase, D3D9IsLoadedFromTheSystemDirectoryOnly)
{
    const Case& c = GetParam();
    SetLoaderTakesSearchFlags(c.loaderTakesSearchFlags);
    if (c.firstLoadError != 0)
        sim::InjectFault({"LoadLibraryExA", 1, E_FAIL, c.firstLoadError});
    sim::ClearTrace();

    const auto device = Tarsil::Proc::OpenDeviceD3D9(0);
    EXPECT_EQ(device->IsWddm(), c.extendedRuntime);
    std::vector<std::string> expected = {"name=d3d9.dll flags=0x800"};
    if (c.byFullPath)
        expected.push_back("name=" + SystemDirectory() + "\\d3d9.dll flags=0x0");
    EXPECT_EQ(LoadsOf("d3d9.dll"), expected);
    EXPECT_FALSE(Mapped(folder)) << "a planted library was loaded";
}

INSTANTIATE_TEST_SUITE_P(
    Loader, SystemLibraryCase,
    ::testing::Values(
        Case{"SearchFlagTaken", true, 0, false, true}, Case{"SearchFlagRefused", false, 0, true, true},
        // Only the refused flag leads to the full path: a library that is not there stays
        // missing, and the plain runtime, linked directly, is used.
        Case{"LibraryMissing", true, ERROR_MOD_NOT_FOUND, false, false},
        Case{"AccessDenied", true, ERROR_ACCESS_DENIED, false, false}),
    testsupport::sim::ByName());

// The DXGI loader is built once per process, so it is tried in a child of its own.
TEST_F(SystemLibrary, DxgiIsLoadedByTheFullPathWhereTheFlagIsRefused)
{
    SetLoaderTakesSearchFlags(false);
    const auto child = [this] {
        sim::ClearTrace();
        const unsigned count = Tarsil::Proc::GetD3D9AdaptersCount();
        const std::vector<std::string> expected = {
            "name=dxgi.dll flags=0x800", "name=" + SystemDirectory() + "\\dxgi.dll flags=0x0"};
        std::_Exit(count == 1 && LoadsOf("dxgi.dll") == expected && !Mapped(folder) ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
