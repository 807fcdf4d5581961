// SPDX-License-Identifier: BSD-2-Clause
// The library's format table agrees with itself and with the framework's descriptions: a format
// added to one column and not to another would make frames that their own surfaces refuse, or
// plane views that Lock does not fill.
#include "Internal/PixFmtTable.h"

#include <Tarsil/Conf/PixFmtDescription.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace formats = Tarsil::Proc::PixFmtTable;

TEST(FormatTable, EveryRowIsConsistent)
{
    const auto& probed = formats::ProbedPixFmts();
    ASSERT_FALSE(probed.empty());
    for (int value = 0; value < 256; ++value) {
        const auto format = static_cast<Tarsil::PixFmt>(value);
        SCOPED_TRACE(value);
        const D3DFORMAT mapped = formats::D3DFormatOf(format);
        const int planes = formats::LockedPlaneCount(format);
        const bool isProbed = std::find(probed.begin(), probed.end(), format) != probed.end();
        // Lock lays out as many planes as the plane views describe.
        if (planes != 0) {
            EXPECT_EQ(planes, Tarsil::PixFmtDescription::Find(format)->GetPlaneCount());
        }
        // A mapped format makes frames on surfaces of its mapping, which Lock must map.
        if (mapped != D3DFMT_UNKNOWN) {
            EXPECT_NE(planes, 0);
            EXPECT_TRUE(formats::SurfaceFormatFits(format, mapped));
        }
        // A device allocates the formats it tests and reports.
        if (isProbed) {
            EXPECT_NE(mapped, D3DFMT_UNKNOWN);
        }
        if (formats::ReportedWithBridge(format)) {
            EXPECT_TRUE(isProbed);
        }
    }
}

}  // namespace
