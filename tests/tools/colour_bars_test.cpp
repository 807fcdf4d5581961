// SPDX-License-Identifier: BSD-2-Clause
// The walk's pattern and the checks it relies on to tell a wrong picture from a right one.
#include <ColourBars.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <D3D9Sim/Machine.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;

namespace {

// testsupport::sim::SimTest, except that the DXGI library that adapter enumeration loads stays loaded for the rest
// of the process by design; every other platform object must be gone.
class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override { sim::Reset(); }
    void TearDown() override
    {
        EXPECT_EQ(sim::LiveTotal() - sim::Live(sim::Object::Module), 0) << sim::LiveReport();
        EXPECT_LE(sim::Live(sim::Object::Module), 1);
        sim::Reset();
    }
};

TEST(ProbeBars, YuvValuesAreTheBt601LimitedRangeOfTheirRgb)
{
    for (const d3d9probe::Bar& bar : d3d9probe::ColourBars()) {
        SCOPED_TRACE(bar.name);
        const double r = bar.r / 255.0, g = bar.g / 255.0, b = bar.b / 255.0;
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        EXPECT_NEAR(bar.y, 16 + 219 * y, 1.0);
        EXPECT_NEAR(bar.u, 128 + 224 * (b - y) / 1.772, 1.0);
        EXPECT_NEAR(bar.v, 128 + 224 * (r - y) / 1.402, 1.0);
    }
}

TEST(ProbeBars, EightEqualBarsAcrossTheWidth)
{
    const std::vector<std::pair<unsigned, size_t>> columns = {{0, 0},    {239, 0},  {240, 1},
                                                              {1679, 6}, {1680, 7}, {1919, 7}};
    ASSERT_EQ(d3d9probe::ColourBars().size(), 8u);
    for (const auto& [x, bar] : columns)
        EXPECT_EQ(d3d9probe::BarAt(x, 1920), bar) << "column " << x;
}

// The checks must see a single wrong sample or pixel.
class ProbeChecks : public ProbeTest {
protected:
    void SetUp() override
    {
        ProbeTest::SetUp();
        device = Tarsil::Proc::OpenDeviceD3D9(0);
    }
    void TearDown() override
    {
        device.reset();
        ProbeTest::TearDown();
    }
    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
};

TEST_F(ProbeChecks, ReadBackCountsEveryWrongSample)
{
    auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{320, 64, 1, 1});
    d3d9probe::DrawColourBars(*frame);
    EXPECT_EQ(d3d9probe::CountWrongSamples(*frame), 0u);
    {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        IDataVideo& video = *frame;
        video.GetPlane(0).row(63)[319] ^= 1;  // last luma sample
        video.GetPlane(1).row(0)[0] ^= 1;     // first U
        video.GetPlane(1).row(31)[319] ^= 1;  // last V
    }
    EXPECT_EQ(d3d9probe::CountWrongSamples(*frame), 3u);
}

TEST_F(ProbeChecks, RgbCheckFindsTheBarThatIsOffBeyondTheTolerance)
{
    const unsigned width = 320, height = 16;
    auto frame = device->CreateDataVideoD3D9(
        PixFmt::BGR0, FrameInfo{width, height, 1, 1},
        device->CreateRenderTargetSurface(width, height, D3DFMT_X8R8G8B8));
    const auto paint = [&](int offset) {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        auto plane = static_cast<IDataVideo&>(*frame).GetPlane(0);
        for (unsigned row = 0; row < height; ++row)
            for (unsigned x = 0; x < width; ++x) {
                const d3d9probe::Bar& bar = d3d9probe::ColourBars()[d3d9probe::BarAt(x, width)];
                unsigned char* pixel = plane.row(row) + 4 * x;
                pixel[0] = bar.b;
                pixel[1] = bar.g;
                pixel[2] = bar.r;
                pixel[3] = 0xFF;
            }
        // One pixel of the red bar (the sixth) is off in its red channel.
        plane.row(height - 1)[4 * (5 * width / 8) + 2] -= offset;
    };
    const std::vector<std::pair<int, bool>> cases = {
        {0, true}, {d3d9probe::kTolerance, true}, {d3d9probe::kTolerance + 1, false}};
    for (const auto& [offset, redOk] : cases) {
        SCOPED_TRACE(offset);
        paint(offset);
        const auto checks = d3d9probe::CheckRgbBars(*frame, d3d9probe::kTolerance);
        ASSERT_EQ(checks.size(), 8u);
        for (size_t i = 0; i < checks.size(); ++i) {
            const bool red = i == 5;
            EXPECT_EQ(checks[i].maxDeviation, red ? offset : 0) << checks[i].bar->name;
            EXPECT_EQ(checks[i].ok, red ? redOk : true) << checks[i].bar->name;
        }
    }
}

}  // namespace
