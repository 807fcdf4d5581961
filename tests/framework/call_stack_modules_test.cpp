// SPDX-License-Identifier: BSD-2-Clause
// Frames in modules loaded after the first stack was symbolised: named with their file and line,
// and a module loaded where an unloaded one was is named as itself, not as the one it replaced.
#include <Tarsil/Core/Exception.h>

#include <gtest/gtest.h>

#include <string>

#include <dlfcn.h>

namespace {

void KeepStack(void* data)
{
    *static_cast<std::string*>(data) = Tarsil::GetCallStack();
}

// The stack seen from a call back through `entry` of the module at `path`, loaded for the call.
std::string StackThrough(const char* path, const char* entry, void** loaded)
{
    *loaded = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (*loaded == nullptr) {
        ADD_FAILURE() << dlerror();
        return std::string();
    }
    const auto call = reinterpret_cast<void (*)(void (*)(void*), void*)>(dlsym(*loaded, entry));
    if (call == nullptr) {
        ADD_FAILURE() << dlerror();
        return std::string();
    }
    std::string stack;
    call(KeepStack, &stack);
    return stack;
}

TEST(GetCallStack, NamesFramesOfModulesLoadedLater)
{
    ASSERT_NE(Tarsil::GetCallStack().find("TestBody"), std::string::npos);

    void* first = nullptr;
    const std::string throughFirst = StackThrough(LATE_FIRST, "LateFirstCall", &first);
    EXPECT_NE(throughFirst.find(" 1# LateFirstCall at "), std::string::npos) << throughFirst;
    EXPECT_NE(throughFirst.find("LateModule.c:"), std::string::npos) << throughFirst;
    ASSERT_EQ(dlclose(first), 0);

    // Usually mapped where the first one was.
    void* second = nullptr;
    const std::string throughSecond = StackThrough(LATE_SECOND, "LateSecondCall", &second);
    EXPECT_NE(throughSecond.find(" 1# LateSecondCall at "), std::string::npos) << throughSecond;
    EXPECT_EQ(throughSecond.find("LateFirst"), std::string::npos) << throughSecond;
    ASSERT_EQ(dlclose(second), 0);
}

}  // namespace
