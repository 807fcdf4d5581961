// SPDX-License-Identifier: BSD-2-Clause
// GetModuleHandleExA from an address and GetModuleFileNameA: the module that holds an address,
// its file's full path, pinning, the cut of a short buffer, and the refusals.
#include <windows.h>

#include <sim/SimTest.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

const DWORD fromAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;

int programData = 0;

// The file name of the module holding `address`, through both calls; empty when either fails.
std::string FileOf(const void* address)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(fromAddress, static_cast<LPCSTR>(address), &module) || module == nullptr)
        return {};
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(module, path, sizeof(path));
    return length == 0 || length >= sizeof(path) ? std::string() : std::string(path, length);
}

std::string Canonical(const std::string& path)
{
    return fs::canonical(path).string();
}

using ModuleFile = testsupport::sim::SimTest;

TEST_F(ModuleFile, AnAddressFindsTheFileOfItsModule)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&GetLastError), &info), 0);
    // A library of the program's start, the program itself, and the program by a null module:
    // full paths, of the same files (a path may go through a link, as the loader took it).
    const std::string library = FileOf(reinterpret_cast<void*>(&GetLastError));
    ASSERT_TRUE(fs::path(library).is_absolute()) << library;
    EXPECT_EQ(Canonical(library), Canonical(info.dli_fname));
    const std::string program = FileOf(&programData);
    ASSERT_TRUE(fs::path(program).is_absolute()) << program;
    EXPECT_EQ(Canonical(program), Canonical("/proc/self/exe"));
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof(path));
    EXPECT_EQ(std::string(path, length), program);
}

TEST_F(ModuleFile, ALoadedLibraryIsKnownByItsLoadHandle)
{
    const HMODULE loaded = LoadLibraryExA("d3d9.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(loaded, nullptr);
    const FARPROC create = GetProcAddress(loaded, "Direct3DCreate9");
    ASSERT_NE(create, nullptr);
    HMODULE found = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(fromAddress, reinterpret_cast<LPCSTR>(create), &found));
    EXPECT_EQ(found, loaded);
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(create), &info), 0);
    // The same file, whichever of its names the loader took.
    EXPECT_EQ(Canonical(FileOf(reinterpret_cast<void*>(create))), Canonical(info.dli_fname));
    // The reference count is unchanged: one FreeLibrary unloads it, and its handle goes.
    EXPECT_TRUE(FreeLibrary(loaded));
    char path[16];
    EXPECT_EQ(GetModuleFileNameA(loaded, path, sizeof(path)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModuleFile, APinnedModuleStaysAfterItsLastFreeLibrary)
{
    const HMODULE loaded = LoadLibraryExA(D3D9SIM_PINNED_MODULE, nullptr, 0);
    ASSERT_NE(loaded, nullptr);
    using Answer = int (*)();
    const auto answer = reinterpret_cast<Answer>(reinterpret_cast<void*>(GetProcAddress(loaded, "PinnedModuleAnswer")));
    ASSERT_NE(answer, nullptr);
    HMODULE pinned = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN, reinterpret_cast<LPCSTR>(answer),
        &pinned));
    EXPECT_EQ(pinned, loaded);
    // The load's reference goes (the fixture counts no live module), the code stays.
    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_TRUE(FreeLibrary(loaded));
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(Canonical(FileOf(reinterpret_cast<void*>(answer))), Canonical(D3D9SIM_PINNED_MODULE));
    // A later load finds it loaded.
    const HMODULE again = LoadLibraryExA(D3D9SIM_PINNED_MODULE, nullptr, 0);
    EXPECT_EQ(again, loaded);
    EXPECT_TRUE(FreeLibrary(again));
}

TEST_F(ModuleFile, AShortBufferGetsTheCutPath)
{
    char whole[4096] = {};
    const std::string full(whole, GetModuleFileNameA(nullptr, whole, sizeof(whole)));
    ASSERT_GT(full.size(), 5u);
    char path[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, sizeof(path)), sizeof(path));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(path), full.substr(0, 5));
}

struct HandleRefusal {
    const char* name;
    DWORD flags;
    const void* address;
    bool output;
    DWORD error;
};

void PrintTo(const HandleRefusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class ModuleHandleRefusal : public testsupport::sim::SimTest, public ::testing::WithParamInterface<HandleRefusal> {};

TEST_P(ModuleHandleRefusal, FailsWithTheSystemsErrorAndNoHandle)
{
    const HandleRefusal& refusal = GetParam();
    HMODULE module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x1234));
    SetLastError(0);
    EXPECT_FALSE(
        GetModuleHandleExA(refusal.flags, static_cast<LPCSTR>(refusal.address), refusal.output ? &module : nullptr));
    EXPECT_EQ(GetLastError(), refusal.error);
    if (refusal.output) {
        EXPECT_EQ(module, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleHandleRefusal,
    ::testing::Values(
        HandleRefusal{"NoOutput", fromAddress, &programData, false, ERROR_INVALID_PARAMETER},
        HandleRefusal{"ByName", 0, "d3d9.dll", true, ERROR_INVALID_PARAMETER},
        HandleRefusal{
            "AddressCounted", GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, &programData, true, ERROR_INVALID_PARAMETER},
        HandleRefusal{
            "PinnedAndUnchanged",
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN |
                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            &programData, true, ERROR_INVALID_PARAMETER},
        HandleRefusal{
            "AddressOfNoModule", fromAddress, reinterpret_cast<const void*>(uintptr_t{16}), true, ERROR_MOD_NOT_FOUND}),
    [](const ::testing::TestParamInfo<HandleRefusal>& info) { return std::string(info.param.name); });

}  // namespace
