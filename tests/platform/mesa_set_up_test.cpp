// SPDX-License-Identifier: BSD-2-Clause
// The stand-in's opengl32 turns off llvmpipe's linear rasteriser (LP_PERF=no_rast_linear) when it
// loads, before any OpenGL context can exist, and keeps the flags the caller gave.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// LP_PERF as the process had it when its own static objects were made: after the libraries it
// links (libopengl32sim among them) were initialised, before main.
const std::optional<std::string> perfAtStart = [] {
    const char* value = std::getenv("LP_PERF");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}();

// In a child process: exits with 0 where the process started with LP_PERF `want`, else says what
// it had and exits with 1.
void ExitWhether(const std::string& want)
{
    const std::string got = perfAtStart.value_or("(not set)");
    if (got == want)
        std::_Exit(0);
    std::fprintf(stderr, "LP_PERF at start: \"%s\"\n", got.c_str());
    std::_Exit(1);
}

TEST(MesaSetUp, LinearRasteriserIsOffBeforeMain)
{
    ASSERT_TRUE(perfAtStart.has_value());
    EXPECT_NE(perfAtStart->find("no_rast_linear"), std::string::npos) << *perfAtStart;
}

// Each case starts a process with the caller's LP_PERF and looks at what the process got.
TEST(MesaSetUp, AddsTheFlagToTheCallersFlags)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* given;  // null: not set
        const char* got;
    };
    const Case cases[] = {
        {nullptr, "no_rast_linear"},
        {"", "no_rast_linear"},
        {"no_mipmap", "no_mipmap,no_rast_linear"},
        {"no_mipmap,no_blend", "no_mipmap,no_blend,no_rast_linear"},
        {"no_rast_linear", "no_rast_linear"},
        {"no_mipmap,no_rast_linear", "no_mipmap,no_rast_linear"},
        {"no_rast_linear no_mipmap", "no_rast_linear no_mipmap"},
        {"no_rast_linearx", "no_rast_linearx,no_rast_linear"},
        {"all", "all"},
    };
    const char* ours = std::getenv("LP_PERF");
    const std::optional<std::string> saved = ours != nullptr ? std::optional<std::string>(ours) : std::nullopt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given != nullptr ? std::string("\"") + c.given + "\"" : "not set");
        if (c.given != nullptr)
            setenv("LP_PERF", c.given, 1);
        else
            unsetenv("LP_PERF");
        EXPECT_EXIT(ExitWhether(c.got), ::testing::ExitedWithCode(0), "");
    }
    if (saved)
        setenv("LP_PERF", saved->c_str(), 1);
    else
        unsetenv("LP_PERF");
}

}  // namespace
