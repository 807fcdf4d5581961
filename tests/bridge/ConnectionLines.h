// SPDX-License-Identifier: BSD-2-Clause
// The lines that the bridge's attempt logs, and the bridge's lines of a log capture.
#pragma once

#include <errors/LogCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace testsupport::ogl {

const std::string trying = "Trying to open d3d9 connection";
const std::string succeeded = "d3d9 connection opening succeded";
const std::string skipped = "d3d9 connection opening skipped";
const std::string failed = "d3d9 connection opening failed";
const std::string cannotOpen = "Can't open d3d9 device with OpenGL context(NV_DX_interop)";
const std::string created = "Connection d3d9 device with OpenGL context successfully created(NV_DX_interop)";

// The bridge's lines, all of which must be INFO.
inline std::vector<std::string> BridgeLines(const testsupport::errors::LogCapture& log)
{
    std::vector<std::string> texts;
    for (const testsupport::errors::LogLine& line : log.Lines()) {
        if (line.file != "ConnectD3D92OpenGL.cpp")
            continue;
        EXPECT_EQ(line.severity, google::GLOG_INFO) << line.text;
        texts.push_back(line.text);
    }
    return texts;
}

}  // namespace testsupport::ogl
