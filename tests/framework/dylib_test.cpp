// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Core/DyLib.h>

#include <loader/PlantedFolder.h>
#include <sim/SimTest.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Tarsil::Core::DyLib;

// Exercises DyLib, the holder of one loaded library, on a simulated machine whose count of live
// modules shows whether each load is matched by a release. The first tests cover opening, failing,
// moving and reopening. The later ones put a look-alike library in the current folder and tell
// from the exported symbols which of the two was loaded.
class DyLibTest : public testsupport::sim::SimTest {};

TEST_F(DyLibTest, LoadsASystemLibraryAndFreesItWithTheHolder)
{
    {
        // The inner scope ends the holder's life before the last count, so that count sees what
        // the destructor released.
        DyLib library;
        EXPECT_FALSE(library.IsOpen());
        EXPECT_EQ(library.GetProc("Direct3DCreate9"), nullptr);
        ASSERT_TRUE(library.Open("d3d9.dll"));
        EXPECT_TRUE(library.IsOpen());
        EXPECT_NE(library.GetProc("Direct3DCreate9Ex"), nullptr);
        EXPECT_NE(library.GetProc("Direct3DCreate9"), nullptr);
        EXPECT_EQ(library.GetProc("NoSuchExport"), nullptr);
        EXPECT_EQ(library.GetProc(""), nullptr);
        EXPECT_EQ(sim::Live(sim::Object::Module), 1);
    }
    EXPECT_EQ(sim::Live(sim::Object::Module), 0);
}

TEST_F(DyLibTest, FailsCleanlyWithThePlatformsReason)
{
    // One way for Open to fail: hasD3D9 takes the library off the simulated machine, injectFault
    // makes the loader call itself fail, and lastError is the code the caller must find
    // afterwards.
    struct FailCase {
        const char* what;
        const char* name;
        bool hasD3D9;
        bool injectFault;
        DWORD lastError;
    };
    const std::vector<FailCase> cases = {
        {"no such library", "nosuch.dll", true, false, ERROR_MOD_NOT_FOUND},
        {"system library absent from this machine", "d3d9.dll", false, false, ERROR_MOD_NOT_FOUND},
        {"loader fails", "dxgi.dll", true, true, ERROR_ACCESS_DENIED},
        {"empty name", "", true, false, ERROR_INVALID_PARAMETER},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Machine machine = sim::BuiltinMachine();
        machine.hasD3D9 = c.hasD3D9;
        sim::SetMachine(machine);
        if (c.injectFault) {
            sim::InjectFault(sim::Fault{"LoadLibraryExA", 1, E_FAIL, c.lastError});
        }
        DyLib library;
        // Cleared first so that a code left by an earlier call cannot pass for the one Open has to
        // report.
        SetLastError(0);
        EXPECT_FALSE(library.Open(c.name));
        EXPECT_EQ(GetLastError(), c.lastError);
        EXPECT_FALSE(library.IsOpen());
        EXPECT_EQ(library.GetProc("Direct3DCreate9"), nullptr);
        EXPECT_EQ(sim::Live(sim::Object::Module), 0);
        // The fixture is set up once for the whole test, not per case, so the machine and any
        // fault are reset here before the next round.
        sim::Reset();
    }
}

TEST_F(DyLibTest, OwnershipMovesAndReopeningFreesTheFirstLibrary)
{
    DyLib first;
    ASSERT_TRUE(first.Open("d3d9.dll"));
    // Opening over an open holder must release d3d9.dll: the count is 1 afterwards, not 2.
    ASSERT_TRUE(first.Open("dxgi.dll"));
    EXPECT_EQ(sim::Live(sim::Object::Module), 1);
    EXPECT_NE(first.GetProc("CreateDXGIFactory"), nullptr);

    DyLib second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    EXPECT_NE(second.GetProc("CreateDXGIFactory"), nullptr);
    EXPECT_EQ(sim::Live(sim::Object::Module), 1);

    DyLib third;
    ASSERT_TRUE(third.Open("d3d9.dll"));
    // Two modules are live before this line. The assignment releases third's d3d9.dll and takes
    // over second's dxgi.dll, which leaves one.
    third = std::move(second);
    EXPECT_EQ(sim::Live(sim::Object::Module), 1);
    EXPECT_NE(third.GetProc("CreateDXGIFactory"), nullptr);

    // A failed Open still gives up the library held before, so the count drops to 0 and the holder
    // does not fall back to the old one.
    EXPECT_FALSE(third.Open("nosuch.dll"));
    EXPECT_EQ(sim::Live(sim::Object::Module), 0);
}

// A library planted in the current folder under a system library's name must never be loaded
// for a bare name; a name with a folder is loaded from exactly there.
class DyLibSearchTest : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        testsupport::sim::SimTest::SetUp();
        // The list type is spelled out because make_unique cannot deduce a bare braced list.
        planted = std::make_unique<testsupport::loader::PlantedFolder>(
            PLANTED_LIBRARY, std::initializer_list<std::string>{"d3d9.dll"});
        folder = planted->Path();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the planted folder goes before the simulation it
        // was set up on.
        planted.reset();
        testsupport::sim::SimTest::TearDown();
    }

    std::unique_ptr<testsupport::loader::PlantedFolder> planted;
    std::filesystem::path folder;
};

TEST_F(DyLibSearchTest, TheDefaultSearchWouldFindThePlantedLibrary)
{
    // Shows that the hazard is real here: the platform's default search takes the current
    // folder first.
    HMODULE planted = LoadLibraryExA("d3d9.dll", nullptr, 0);
    ASSERT_NE(planted, nullptr);
    EXPECT_NE(GetProcAddress(planted, "PlantedMarker"), nullptr);
    FreeLibrary(planted);
}

TEST_F(DyLibSearchTest, ABareNameLoadsTheSystemLibrary)
{
    // The upper-case spelling names the same system library, so it must not slip past to the
    // planted file.
    for (const char* name : {"d3d9.dll", "D3D9.DLL"}) {
        SCOPED_TRACE(name);
        DyLib library;
        ASSERT_TRUE(library.Open(name));
        EXPECT_EQ(library.GetProc("PlantedMarker"), nullptr);
        // The planted library exports Direct3DCreate9 too, so that name would prove nothing; it
        // lacks Direct3DCreate9Ex, which only the system one can supply.
        EXPECT_NE(library.GetProc("Direct3DCreate9Ex"), nullptr);
    }
}

TEST_F(DyLibSearchTest, ANameWithAFolderLoadsFromThere)
{
    // One relative and one full path to the same planted file: any folder part, even "./", turns
    // off the system-only lookup.
    for (const std::string& name : {std::string("./d3d9.dll"), (folder / "d3d9.dll").string()}) {
        SCOPED_TRACE(name);
        DyLib library;
        ASSERT_TRUE(library.Open(name.c_str()));
        EXPECT_NE(library.GetProc("PlantedMarker"), nullptr);
    }
}

}  // namespace
