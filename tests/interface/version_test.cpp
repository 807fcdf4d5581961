// SPDX-License-Identifier: BSD-2-Clause
// The version: the text that the loaded library reports is the one of the headers this program
// was compiled with, both come from the project's version, and (on Linux) the shared library's
// soname carries the major version as its ABI version.
#include <D3D9Core/Version.h>

#include <gtest/gtest.h>

#include <string>

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

TEST(Version, TheLoadedLibrarysTextIsTheHeadersAndTheProjects)
{
    const char* const loaded = Tarsil::Proc::D3D9CoreVersion();
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded, D3D9CORE_VERSION_TEXT);
    EXPECT_EQ(
        std::to_string(D3D9CORE_VERSION_MAJOR) + "." + std::to_string(D3D9CORE_VERSION_MINOR) + "." +
            std::to_string(D3D9CORE_VERSION_PATCH),
        D3D9CORE_VERSION_TEXT);
    EXPECT_STREQ(D3D9CORE_VERSION_TEXT, D3D9CORE_PROJECT_VERSION);
}

#if !defined(_WIN32)
TEST(Version, TheSonameIsTheMajorVersion)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&Tarsil::Proc::D3D9CoreVersion), &info), 0);
    const std::string path = info.dli_fname;
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(name, "libD3D9Core.so." + std::to_string(D3D9CORE_VERSION_MAJOR)) << path;
}
#endif
