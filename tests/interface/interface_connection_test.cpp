// SPDX-License-Identifier: BSD-2-Clause
// The OpenGL bridge of a device. Wine offers no WGL_NV_DX_interop, so there the library's
// refusal runs for real: GetConnection logs why, returns null and does not try again.
#include "InterfaceFixture.h"
#include <platform/PlatformUnderTest.h>

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <errors/LogCapture.h>

#include <gmock/gmock.h>

using Tarsil::PixFmt;

TEST_F(InterfaceTest, ConnectionOrTheMissingInteropLogged)
{
    const std::vector<PixFmt> formats = device->GetSupportedPixFmts();
    testsupport::errors::LogCapture log;
    Tarsil::Proc::ConnectD3D92OpenGL* const connection = device->GetConnection();
    if (!testsupport::platform::OnWine()) {
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(connection->PixFmtD3D92Ogl(PixFmt::NV12), PixFmt::RGB24);
        EXPECT_EQ(device->GetConnection(), connection);
        return;
    }
    std::printf("note: Wine gap: %s\n", testsupport::platform::gapNvDxInterop);
    EXPECT_EQ(connection, nullptr);
    const auto lines = log.Find("NV_DX_interop unsupported");
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(log.Texts());
    EXPECT_EQ(lines[0].severity, google::GLOG_INFO);
    EXPECT_EQ(lines[0].file, "ConnectD3D92OpenGL.cpp");
    // One attempt only: no second line, and the formats stay those of the device.
    log.Clear();
    EXPECT_EQ(device->GetConnection(), nullptr);
    EXPECT_TRUE(log.Lines().empty()) << testing::PrintToString(log.Texts());
    EXPECT_EQ(device->GetSupportedPixFmts(), formats);
}
