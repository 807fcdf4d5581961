// SPDX-License-Identifier: BSD-2-Clause
#include <sim/SimTest.h>

namespace testsupport::sim {

// Resets the simulated machine around each test and compares the live-object count with zero
// before the body and before the final reset.
void SimTest::SetUp()
{
    ::sim::Reset();
    ASSERT_EQ(::sim::LiveTotal(), 0) << "objects alive before the test: " << ::sim::LiveReport();
}

void SimTest::TearDown()
{
    EXPECT_EQ(::sim::LiveTotal(), 0) << "leaked platform objects: " << ::sim::LiveReport();
    ::sim::Reset();
}

}  // namespace testsupport::sim
