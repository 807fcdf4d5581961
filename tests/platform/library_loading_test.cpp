// SPDX-License-Identifier: BSD-2-Clause
// LoadLibraryA/LoadLibraryExA, GetProcAddress and FreeLibrary: which file a name finds, what the
// machine leaves out, handle and reference rules, and module counts.
#include <D3D9Sim/Machine.h>
#include <windows.h>

#include <sim/SimTest.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folder holding the platform's libraries, where the system's DLLs are found.
fs::path SystemFolder()
{
    // dladdr names the shared library that contains GetLastError; the tests rely on the DLL files
    // lying in that library's folder.
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&GetLastError), &info);
    return fs::path(info.dli_fname).parent_path();
}

// Runs each test in an empty current folder of its own.
class LibraryLoading : public testsupport::sim::SimTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the folder handling runs
        // entirely inside its lifetime.
        testsupport::sim::SimTest::SetUp();
        previous = fs::current_path();
        // For a parameterised test the name contains a slash, such as
        // "ReturnsNullWithTheSystemsError/noD3D9", so the path gains a level. That is why
        // create_directories is used below, which makes the parents too.
        folder = fs::path(::testing::TempDir()) /
                 (std::string("cwd-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier, interrupted run may have left; a leftover d3d9.dll would change
        // what the default search finds.
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::current_path(folder);
    }
    void TearDown() override
    {
        // Step out of the folder before deleting it, or the process would be left with a current
        // folder that no longer exists.
        fs::current_path(previous);
        fs::remove_all(folder);
        testsupport::sim::SimTest::TearDown();
    }

    // Applies the change to a fresh copy of the builtin machine and installs the result, so a
    // second call does not build on the first. The parameter is a plain function pointer, so only
    // lambdas without captures fit.
    void SetMachine(void (*change)(sim::Machine&))
    {
        sim::Machine machine = sim::BuiltinMachine();
        change(machine);
        sim::SetMachine(machine);
    }

    fs::path previous;
    fs::path folder;
};

struct Refusal {
    const char* name;
    // Null keeps the machine the fixture set up.
    void (*machine)(sim::Machine&);
    const char* file;
    DWORD flags;
    DWORD lastError;
};

}  // namespace

TEST_F(LibraryLoading, SystemLibrariesLoadWithTheirExports)
{
    // The rows for d3d9 also show that the letter case of the name does not matter and that ".dll"
    // is added when the name has no extension.
    struct Case {
        const char* file;
        const char* exportName;
    } cases[] = {
        {"d3d9.dll", "Direct3DCreate9Ex"},
        {"d3d9.dll", "Direct3DCreate9"},
        {"D3D9.DLL", "Direct3DCreate9"},
        {"d3d9", "Direct3DCreate9"},
        {"dxva2.dll", "DXVA2CreateDirect3DDeviceManager9"},
        {"dxgi.dll", "CreateDXGIFactory"}};
    for (const Case& c : cases) {
        HMODULE module = LoadLibraryExA(c.file, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        ASSERT_NE(module, nullptr) << c.file;
        EXPECT_NE(GetProcAddress(module, c.exportName), nullptr) << c.file << " " << c.exportName;
        // Each load is released within its own turn of the loop, so the count after the loop must
        // be back at 0.
        EXPECT_TRUE(FreeLibrary(module)) << c.file;
    }
    EXPECT_EQ(sim::Live(sim::Object::Module), 0);
}

class LoadRefusal : public LibraryLoading, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LoadRefusal, ReturnsNullWithTheSystemsError)
{
    const Refusal& c = GetParam();
    if (c.machine)
        SetMachine(c.machine);
    // Cleared first, so that the code checked below must come from this load.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExA(c.file, nullptr, c.flags), nullptr);
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_EQ(sim::Live(sim::Object::Module), 0);
}

// The default search (flags 0) also looks in the current folder, which the fixture leaves empty,
// so noD3D9DefaultSearch cannot be met by a stray file. missingPath shows that a name with a path
// does not fall back to the system's d3d9.dll, though the builtin machine has one.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadRefusal,
    ::testing::Values(
        Refusal{
            "noD3D9", [](sim::Machine& m) { m.hasD3D9 = false; }, "d3d9.dll", LOAD_LIBRARY_SEARCH_SYSTEM32,
            ERROR_MOD_NOT_FOUND},
        Refusal{"noD3D9DefaultSearch", [](sim::Machine& m) { m.hasD3D9 = false; }, "d3d9.dll", 0, ERROR_MOD_NOT_FOUND},
        Refusal{
            "noDxgi", [](sim::Machine& m) { m.hasDxgi = false; }, "dxgi.dll", LOAD_LIBRARY_SEARCH_SYSTEM32,
            ERROR_MOD_NOT_FOUND},
        Refusal{"unknownLibrary", nullptr, "opengl64.dll", 0, ERROR_MOD_NOT_FOUND},
        Refusal{"missingPath", nullptr, "./nowhere/d3d9.dll", 0, ERROR_MOD_NOT_FOUND},
        Refusal{"emptyName", nullptr, "", 0, ERROR_INVALID_PARAMETER},
        Refusal{"nullName", nullptr, nullptr, 0, ERROR_INVALID_PARAMETER}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(LibraryLoading, MachineWithoutAnExportHidesIt)
{
    // Both libraries stay present; only one export of each is hidden. The loads below must
    // therefore succeed, and the refusal shows up in GetProcAddress alone.
    SetMachine([](sim::Machine& m) {
        m.hasDirect3DCreate9Ex = false;
        m.hasCreateDXGIFactory = false;
    });
    HMODULE d3d9 = LoadLibraryExA("d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE dxgi = LoadLibraryExA("dxgi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(d3d9, nullptr);
    ASSERT_NE(dxgi, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(d3d9, "Direct3DCreate9Ex"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // The neighbouring export is still found, so the switch hides one name and not the whole
    // library.
    EXPECT_NE(GetProcAddress(d3d9, "Direct3DCreate9"), nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(dxgi, "CreateDXGIFactory"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    FreeLibrary(d3d9);
    FreeLibrary(dxgi);
}

TEST_F(LibraryLoading, GetProcAddressFindsOnlyTheModulesOwnExports)
{
    HMODULE d3d9 = LoadLibraryExA("d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(d3d9, nullptr);
    // malloc matters because a plain dlsym on a library handle also searches the library's
    // dependencies and would find it. The ordinal row passes the number 1 in place of a string
    // pointer, the Windows form for lookup by ordinal; it must be refused without being read as
    // text.
    struct Case {
        const char* name;
        LPCSTR proc;
    } cases[] = {
        {"absent", "Direct3DCreate9Ex2"},
        {"dependencysSymbol", "malloc"},
        {"otherDllsExport", "CreateDXGIFactory"},
        {"caseMatters", "direct3dcreate9"},
        {"ordinal", reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))}};
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(d3d9, c.proc), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << c.name;
    }
    FreeLibrary(d3d9);
}

TEST_F(LibraryLoading, HandlesAreCheckedAndCountedPerLoad)
{
    HMODULE first = LoadLibraryA("dxgi.dll");
    HMODULE second = LoadLibraryExA("DXGI.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);  // one module, loaded twice
    // The count is of loads not yet freed, not of distinct modules: two loads of one library give
    // 2.
    EXPECT_EQ(sim::Live(sim::Object::Module), 2);

    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(sim::Live(sim::Object::Module), 1);
    EXPECT_NE(GetProcAddress(first, "CreateDXGIFactory"), nullptr);  // still loaded once
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(sim::Live(sim::Object::Module), 0);

    int bogus = 0;
    // Three kinds of bad handle: one that was valid until its last FreeLibrary, an address that
    // was never a module, and null. Both calls must reject each with the same code.
    for (HMODULE stale : {first, reinterpret_cast<HMODULE>(&bogus), static_cast<HMODULE>(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(FreeLibrary(stale));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // Cleared again, or the code left by FreeLibrary would satisfy the GetProcAddress check.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(stale, "CreateDXGIFactory"), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(sim::Live(sim::Object::Module), 0);
}

TEST_F(LibraryLoading, DefaultSearchPrefersTheCurrentFolderSystemSearchDoesNot)
{
    // A planted "d3d9.dll" in the current folder: a real library, but not the system's d3d9.
    fs::copy_file(SystemFolder() / D3D9SIM_DXGI_FILE, folder / "D3D9.dll");

    // The file is stored as "D3D9.dll" but asked for as "d3d9.dll", so the search of the current
    // folder must ignore case even where the file system does not.
    HMODULE planted = LoadLibraryA("d3d9.dll");
    ASSERT_NE(planted, nullptr);
    // The exports tell which file was loaded: the copy is the DXGI library, so it has
    // CreateDXGIFactory and lacks Direct3DCreate9.
    EXPECT_NE(GetProcAddress(planted, "CreateDXGIFactory"), nullptr);
    EXPECT_EQ(GetProcAddress(planted, "Direct3DCreate9"), nullptr);

    HMODULE system = LoadLibraryExA("d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(system, nullptr);
    EXPECT_NE(system, planted);
    EXPECT_NE(GetProcAddress(system, "Direct3DCreate9"), nullptr);

    EXPECT_TRUE(FreeLibrary(planted));
    EXPECT_TRUE(FreeLibrary(system));
}

TEST_F(LibraryLoading, PlantedFileThatIsNoLibrary)
{
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
    std::ofstream(folder / "d3d9.dll") << "not a library";
    SetLastError(0);
    // The bad file ends the search with an error; the load does not go on to the system's copy,
    // which the next load shows is available.
    EXPECT_EQ(LoadLibraryExA("d3d9.dll", nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));

    HMODULE system = LoadLibraryExA("d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    EXPECT_NE(system, nullptr);
    FreeLibrary(system);
}

TEST_F(LibraryLoading, NameWithAPathIsLoadedAsGiven)
{
    fs::copy_file(SystemFolder() / D3D9SIM_DXGI_FILE, folder / "mine.dll");
    HMODULE module = LoadLibraryA((folder / "mine.dll").c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "CreateDXGIFactory"), nullptr);

    // The backslash and the relative form must resolve to the file loaded above by its full path,
    // giving the same handle and a second reference.
    HMODULE relative = LoadLibraryA(".\\mine.dll");  // the same file, already loaded
    EXPECT_EQ(relative, module);
    EXPECT_EQ(sim::Live(sim::Object::Module), 2);
    FreeLibrary(relative);
    FreeLibrary(module);
}

TEST_F(LibraryLoading, InjectedFailuresSetTheChosenLastError)
{
    struct Case {
        const char* operation;
        DWORD lastError;
    } cases[] = {{"LoadLibraryExA", ERROR_ACCESS_DENIED}, {"LoadLibraryA", ERROR_NOT_ENOUGH_MEMORY}};
    for (const Case& c : cases) {
        // Faults are matched by the name of the call, so each row must go through the entry point
        // it names.
        sim::InjectFault({c.operation, 1, E_FAIL, c.lastError});
        SetLastError(0);
        HMODULE module = std::string(c.operation) == "LoadLibraryA"
                             ? LoadLibraryA("d3d9.dll")
                             : LoadLibraryExA("d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        EXPECT_EQ(module, nullptr) << c.operation;
        EXPECT_EQ(GetLastError(), c.lastError) << c.operation;
    }

    // Succeeds because the faults set in the loop have been used up.
    HMODULE d3d9 = LoadLibraryExA("d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(d3d9, nullptr);
    // Fails one lookup of an export that exists; the identical call after it succeeds.
    sim::InjectFault({"GetProcAddress", 1, E_FAIL, ERROR_PROC_NOT_FOUND});
    EXPECT_EQ(GetProcAddress(d3d9, "Direct3DCreate9"), nullptr);
    EXPECT_NE(GetProcAddress(d3d9, "Direct3DCreate9"), nullptr);

    sim::InjectFault({"FreeLibrary", 1, E_FAIL, ERROR_INVALID_HANDLE});
    EXPECT_FALSE(FreeLibrary(d3d9));
    EXPECT_EQ(sim::Live(sim::Object::Module), 1);  // a failed free keeps the module
    EXPECT_TRUE(FreeLibrary(d3d9));
}
