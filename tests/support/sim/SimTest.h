// SPDX-License-Identifier: BSD-2-Clause
// Base fixture of every test that touches the platform: a fresh default simulated machine at the
// start, and at the end the check that no platform object is alive, so every test is also a
// leak test.
#pragma once

#include <D3D9Sim/Machine.h>
#include <gtest/gtest.h>

namespace testsupport::sim {

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace testsupport::sim
