// SPDX-License-Identifier: BSD-2-Clause
// What the simulated machine chooses on the OpenGL side: the GL_VENDOR text of a context created
// while it is in force, and whether wglewInit() finds WGL_NV_DX_interop.
#include "wgl_fixture.h"

#include <D3D9Sim/Machine.h>

#include <cctype>
#include <string>

namespace {

// Each parameter is one vendor text. The body makes its own EglContext, so it controls whether the
// machine is set before or after the context exists.
class GlVendor : public testsupport::sim::SimTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GlVendor, IsTheMachinesWhenTheContextIsCreated)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.glVendor = GetParam();
    // This must come before the EglContext below, because the context takes its vendor text from
    // the machine in force at its creation.
    sim::SetMachine(machine);
    EglContext context;
    ASSERT_TRUE(context.Current());
    const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    ASSERT_NE(vendor, nullptr);
    // The driver's own text differs between hosts, so the empty case can only check that the
    // built-in machine's vendor is not reported.
    if (machine.glVendor.empty())
        EXPECT_NE(std::string(vendor), sim::BuiltinMachine().glVendor) << "empty: the driver's own text";
    else
        EXPECT_EQ(std::string(vendor), machine.glVendor);
}

INSTANTIATE_TEST_SUITE_P(
    Wgl, GlVendor, ::testing::Values("NVIDIA Corporation", "Intel", "ATI Technologies Inc.", "Quite NVIDIA-like", ""),
    [](const auto& info) {
        // GoogleTest needs unique, non-empty suffixes without spaces or punctuation. "Quite
        // NVIDIA-like" becomes "QuiteNVIDIAlike" and "" becomes "Empty"; two values differing only
        // in punctuation would collide.
        std::string name;
        for (const char* c = info.param; *c != '\0'; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name.empty() ? std::string("Empty") : name;
    });

TEST(GlVendorAtStart, IsTheDefaultMachinesBeforeAnyCall)
{
    // No Reset or SetMachine: the vendor was put in the environment when the stand-in loaded.
    EglContext context;
    ASSERT_TRUE(context.Current());
    const auto* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    ASSERT_NE(vendor, nullptr);
    EXPECT_EQ(std::string(vendor), sim::DefaultMachine().glVendor);
}

class Wglew : public WglTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Wglew, FindsTheExtensionOnlyWhereTheMachineOffersIt)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.hasNvDxInterop = GetParam();
    sim::SetMachine(machine);
    // GLEW keeps its results in globals, so it has to run after SetMachine for the flag and
    // pointers below to reflect this parameter.
    ASSERT_EQ(wglewInit(), GLEW_OK);

    EXPECT_EQ(WGLEW_NV_DX_interop, GetParam() ? GL_TRUE : GL_FALSE);
    // These names are GLEW's function pointers, which stay null when the lookup finds nothing.
    const void* entryPoints[] = {
        reinterpret_cast<const void*>(wglDXSetResourceShareHandleNV),
        reinterpret_cast<const void*>(wglDXOpenDeviceNV),
        reinterpret_cast<const void*>(wglDXCloseDeviceNV),
        reinterpret_cast<const void*>(wglDXRegisterObjectNV),
        reinterpret_cast<const void*>(wglDXUnregisterObjectNV),
        reinterpret_cast<const void*>(wglDXObjectAccessNV),
        reinterpret_cast<const void*>(wglDXLockObjectsNV),
        reinterpret_cast<const void*>(wglDXUnlockObjectsNV),
    };
    // Every pointer must agree with the parameter, so a partly filled set fails in both runs.
    for (const void* entryPoint : entryPoints)
        EXPECT_EQ(entryPoint != nullptr, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Wgl, Wglew, ::testing::Bool(), [](const auto& info) {
    return info.param ? "Offered" : "NotOffered";
});

class GlMachineFile : public testsupport::sim::SimTest {};

TEST_F(GlMachineFile, IntelWithoutInteropOffersNeitherTheExtensionNorAnNvidiaVendor)
{
    const sim::Machine machine = sim::LoadMachineFile(D3D9SIM_MACHINES_DIR "/intel-no-interop.json");
    sim::SetMachine(machine);
    EglContext context;
    ASSERT_TRUE(context.Current());
    ASSERT_EQ(wglewInit(), GLEW_OK);
    EXPECT_EQ(WGLEW_NV_DX_interop, GL_FALSE);
    EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Intel");
    // at() throws if the file lists no adapters, which fails the test instead of reading out of
    // bounds.
    EXPECT_EQ(machine.adapters.at(0).vendorId, 0x8086u);
}

TEST_F(WglTest, AMachineWithoutTheExtensionRefusesToOpenADevice)
{
    // Entry points taken while the extension was offered no longer open devices.
    sim::Machine machine = sim::BuiltinMachine();
    machine.hasNvDxInterop = false;
    // wglewInit() is not repeated after this switch. It would null the pointer called below, as
    // the Wglew test shows, and the refusal could not be observed.
    sim::SetMachine(machine);
    // Clearing the last error ensures that the code checked below was not left by an earlier call.
    SetLastError(0);
    EXPECT_EQ(wglDXOpenDeviceNV(device), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPEN_FAILED));
}

}  // namespace
