// SPDX-License-Identifier: BSD-2-Clause
// Every function of the library is named with its source file and line by the symboliser that
// raised errors' call stacks use (GCC's libbacktrace over the loaded library), whatever layout
// the linker gave the library: a unit whose address ranges the symboliser cannot search leaves
// its functions without a line.
#include <D3D9Core/Version.h>

#include <backtrace.h>
#include <dlfcn.h>

#include <gmock/gmock.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Function {
    std::string name;
    std::uintptr_t offset;
};

// The library's own functions (Tarsil's, by their mangled names) with their offsets in the file,
// from its symbol table as nm lists it.
std::vector<Function> LibraryFunctions(const std::string& path)
{
    std::vector<Function> functions;
    const std::string command = "nm --defined-only --format=posix '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> nm(popen(command.c_str(), "r"), pclose);
    if (!nm)
        return functions;
    char line[4096];
    while (std::fgets(line, sizeof line, nm.get()) != nullptr) {
        std::istringstream fields(line);
        std::string name, type, value, size;
        if (!(fields >> name >> type >> value >> size))
            continue;
        const bool text = type == "T" || type == "t" || type == "W" || type == "w";
        const bool ours = name.rfind("_ZN6Tarsil", 0) == 0 || name.rfind("_ZNK6Tarsil", 0) == 0;
        if (text && ours && std::stoull(size, nullptr, 16) != 0)
            functions.push_back({name, static_cast<std::uintptr_t>(std::stoull(value, nullptr, 16))});
    }
    return functions;
}

void IgnoreError(void*, const char*, int) {}

int KeepFirstFile(void* data, std::uintptr_t, const char* file, int line, const char*)
{
    auto* found = static_cast<std::string*>(data);
    if (found->empty() && file != nullptr && line > 0)
        *found = file;
    return 0;
}

TEST(SourceLines, EveryFunctionOfTheLibraryHasItsFileAndLine)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&Tarsil::Proc::D3D9CoreVersion), &info), 0);
    const auto base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    const std::vector<Function> functions = LibraryFunctions(info.dli_fname);
    ASSERT_GT(functions.size(), 100u) << "nm listed too few functions of " << info.dli_fname;

    backtrace_state* state = backtrace_create_state(nullptr, 0, IgnoreError, nullptr);
    ASSERT_NE(state, nullptr);
    std::vector<std::string> withoutLine;
    for (const Function& function : functions) {
        std::string file;
        backtrace_pcinfo(state, base + function.offset, KeepFirstFile, IgnoreError, &file);
        if (file.empty())
            withoutLine.push_back(function.name);
    }
    EXPECT_THAT(withoutLine, ::testing::IsEmpty())
        << withoutLine.size() << " of " << functions.size() << " functions of " << info.dli_fname << " have no line";
}

}  // namespace
