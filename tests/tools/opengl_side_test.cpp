// SPDX-License-Identifier: BSD-2-Clause
// The OpenGL side of the walk's round trip leaves no OpenGL work behind: each transfer's draw is
// done when the call returns (it ends with glFinish), so that the walk charges the draw to the
// transfer's step and not to the next step that waits for OpenGL. A fence set right after the call
// is already signalled; a draw still queued (about 6 ms at 1920x1080 on llvmpipe) would leave it
// unsignalled at a wait of no time.
#include <Bridge.h>
#include <ColourBars.h>
#include <ogl/OnGL.h>

#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Sim/Machine.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <GL/glew.h>
#include <windows.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Tarsil::PixFmt;

// Whether the OpenGL thread has no work left: a fence set now is signalled at once.
GLenum FenceAfter()
{
    GLenum status = 0;
    Tarsil::Ogl::RunOnOpenGLThread([&] {
        GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        status = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        glDeleteSync(fence);
    });
    return status;
}

TEST(OpenGLSide, TransfersLeaveNoOpenGLWorkBehind)
{
    sim::Reset();
    {
        const unsigned width = 1920, height = 1080;
        auto device = Tarsil::Proc::OpenDeviceD3D9(0);
        const d3d9probe::BridgeOpening opening = d3d9probe::OpenBridge(*device);
        ASSERT_NE(opening.bridge, nullptr) << opening.reason;
        const Tarsil::Conf::FrameInfo info{width, height, 1, 1};
        auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, info);
        d3d9probe::DrawColourBars(*frame);
        auto back = device->CreateDataVideoD3D9(
            PixFmt::BGRA, info, device->CreateRenderTargetSurface(width, height, D3DFMT_A8R8G8B8));
        d3d9probe::OpenGLSide side(
            opening.bridge->PixFmtD3D92Ogl(PixFmt::NV12), frame->GetAlignedWidth(), frame->GetAlignedHeight(),
            d3d9probe::BarsWithAlpha(width, height));
        EXPECT_EQ(FenceAfter(), static_cast<GLenum>(GL_ALREADY_SIGNALED)) << "after the frames were made";

        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            side.MoveIn(*opening.bridge, frame->GetSurface());
            EXPECT_EQ(FenceAfter(), static_cast<GLenum>(GL_ALREADY_SIGNALED)) << "after MoveData2OGL";
            side.MoveOut(*opening.bridge, back->GetSurface());
            EXPECT_EQ(FenceAfter(), static_cast<GLenum>(GL_ALREADY_SIGNALED)) << "after MoveData2D3D";
        }
    }
    // The device's last release queued its bridge's close.
    testsupport::ogl::AwaitQueuedOpenGLTasks();
    EXPECT_EQ(sim::LiveTotal() - sim::Live(sim::Object::Module), 0) << sim::LiveReport();
    sim::Reset();
}

}  // namespace
