// SPDX-License-Identifier: BSD-2-Clause
// The context that the service makes: GLEW's WGL part initialised for the machine in force when
// the context is made. Each case runs in a child process that makes the OpenGL thread itself.
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <D3D9Sim/Machine.h>
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void MakeContextAndReport(const std::string& vendor, bool interop)
{
    sim::Machine machine = sim::BuiltinMachine();
    machine.glVendor = vendor;
    machine.hasNvDxInterop = interop;
    sim::SetMachine(machine);
    std::string reported;
    int flag = -1;
    Tarsil::Ogl::RunOnOpenGLThread([&] {
        reported = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        flag = __WGLEW_NV_DX_interop;
    });
    std::fprintf(stderr, "vendor [%s] interop %d\n", reported.c_str(), flag);
    std::_Exit(0);
}

}  // namespace

TEST(OglContextSetup, VendorAndInteropFlagComeFromTheMachineInForce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        MakeContextAndReport("NVIDIA Corporation", true), ::testing::ExitedWithCode(0),
        "vendor \\[NVIDIA Corporation\\] interop 1");
    EXPECT_EXIT(
        MakeContextAndReport("Intel Open Source Technology Center", false), ::testing::ExitedWithCode(0),
        "vendor \\[Intel Open Source Technology Center\\] interop 0");
}
