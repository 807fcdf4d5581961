// The demo's steps: the whole walk on good and failing machines, and the checks it relies on to
// tell a wrong picture from a right one.
#include <Demo.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Sim/Machine.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

using Tarsil::PixFmt;
using Tarsil::Conf::FrameInfo;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::IDataVideo;
using ::testing::EndsWith;
using ::testing::HasSubstr;

namespace {

// SimTest, except that the DXGI library that adapter enumeration loads stays loaded for the rest
// of the process by design; every other platform object must be gone.
class DemoTest : public ::testing::Test {
protected:
    // Starts each test from a freshly reset simulator, before any device is opened or fault
    // injected.
    void SetUp() override { sim::Reset(); }
    void TearDown() override
    {
        // The module count is taken out of the total, so a single leaked surface or device gives 1
        // here and fails. This has to run before the Reset below, which starts the counts anew for
        // the next test.
        EXPECT_EQ(sim::LiveTotal() - sim::Live(sim::Object::Module), 0) << sim::LiveReport();
        EXPECT_LE(sim::Live(sim::Object::Module), 1);
        sim::Reset();
    }
};

using Demo = DemoTest;

// The step count is exact, so a step added to or removed from the demo has to be matched here. The
// report text is attached to the first check, because a bare false would not tell which step went
// wrong.
TEST_F(Demo, WalksTheFrameOnTheDefaultMachine)
{
    std::ostringstream out;
    const d3d9demo::Result result = d3d9demo::Run(0, out);
    EXPECT_TRUE(result.passed) << out.str();
    // Fatal on a mismatch, since the lines below index adapters[0].
    ASSERT_EQ(result.adapters.size(), 1u);
    EXPECT_THAT(result.adapters[0], HasSubstr("adapter 0: NVIDIA GeForce GTX 1050 Ti (simulated)"));
    EXPECT_THAT(result.adapters[0], HasSubstr("driver 31.0.15.2849"));
    EXPECT_THAT(result.adapters[0], HasSubstr("vendor 0x10DE, device 0x1C82"));
    EXPECT_THAT(result.adapters[0], HasSubstr("formats: nv12, bgra"));
    EXPECT_EQ(result.steps.size(), 6u);
    for (const d3d9demo::Step& step : result.steps) {
        EXPECT_TRUE(step.ok) << step.name << ": " << step.detail;
        EXPECT_GE(step.milliseconds, 0.0);
    }
    EXPECT_THAT(out.str(), EndsWith("\nPASS\n"));
}

struct FailureCase {
    const char* name;
    std::function<void()> arrange;
    unsigned adapter;
    const char* failingStep;  // the start of the name of the step that fails
};

// The failing step must be the last one in the result, which proves both that the walk stopped
// there and that no later step was reported.
TEST_F(Demo, FailureOfAnyStepEndsTheWalkWithFail)
{
    // The number after the call's name picks which call fails. LockRect 1 hits the lock that draws
    // and LockRect 2 the one that reads back, so a new lock placed before either would move the
    // fault to another step and this table would need new numbers.
    const std::vector<FailureCase> cases = {
        {"no such adapter", [] {}, 3, "open the device"},
        {"surface allocation refused",
         [] {
             sim::InjectFault({"IDirectXVideoDecoderService::CreateSurface", 0, E_OUTOFMEMORY, 0});
         },
         0, "allocate"},
        {"write lock refused",
         [] {
             sim::InjectFault({"IDirect3DSurface9::LockRect", 1, D3DERR_INVALIDCALL, 0});
         },
         0, "draw"},
        {"read-only lock refused",
         [] {
             sim::InjectFault({"IDirect3DSurface9::LockRect", 2, D3DERR_INVALIDCALL, 0});
         },
         0, "read them back"},
        {"conversion refused",
         [] {
             sim::InjectFault({"IDirect3DDevice9::StretchRect", 1, D3DERR_INVALIDCALL, 0});
         },
         0, "convert"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset comes before arrange: the other way round it would act on the fault just injected,
        // and without it a fault could reach the next case.
        sim::Reset();
        c.arrange();
        std::ostringstream out;
        const d3d9demo::Result result = d3d9demo::Run(c.adapter, out);
        EXPECT_FALSE(result.passed);
        ASSERT_FALSE(result.steps.empty());
        EXPECT_FALSE(result.steps.back().ok);
        EXPECT_THAT(result.steps.back().name, ::testing::StartsWith(c.failingStep));
        EXPECT_THAT(result.steps.back().detail, HasSubstr("error: "));
        EXPECT_THAT(out.str(), EndsWith("\nFAIL\n"));
        // Checked in each round, because the next round's Reset comes before TearDown could see
        // what this case left.
        EXPECT_EQ(sim::LiveTotal() - sim::Live(sim::Object::Module), 0) << sim::LiveReport();
    }
}

// Recomputes each bar's YUV from its RGB. Pure red (255, 0, 0) would give y = 0.299, so Y = 16 +
// 65.5 = 81.5, U = 128 - 37.8 = 90.2 and V = 128 + 112 = 240. The tolerance of 1 leaves room for
// rounding to whole bytes.
TEST(DemoBars, YuvValuesAreTheBt601LimitedRangeOfTheirRgb)
{
    for (const d3d9demo::Bar& bar : d3d9demo::ColourBars()) {
        SCOPED_TRACE(bar.name);
        const double r = bar.r / 255.0, g = bar.g / 255.0, b = bar.b / 255.0;
        const double y = 0.299 * r + 0.587 * g + 0.114 * b;
        EXPECT_NEAR(bar.y, 16 + 219 * y, 1.0);
        EXPECT_NEAR(bar.u, 128 + 224 * (b - y) / 1.772, 1.0);
        EXPECT_NEAR(bar.v, 128 + 224 * (r - y) / 1.402, 1.0);
    }
}

// At 1920 columns a bar is 240 wide, so the table takes both sides of the first and last
// boundaries: 239 and 240, then 1679 and 1680 (7 * 240), plus the outermost columns.
TEST(DemoBars, EightEqualBarsAcrossTheWidth)
{
    const std::vector<std::pair<unsigned, size_t>> columns = {{0, 0},    {239, 0},  {240, 1},
                                                              {1679, 6}, {1680, 7}, {1919, 7}};
    ASSERT_EQ(d3d9demo::ColourBars().size(), 8u);
    for (const auto& [x, bar] : columns)
        EXPECT_EQ(d3d9demo::BarAt(x, 1920), bar) << "column " << x;
}

// The checks must see a single wrong sample or pixel.
class DemoChecks : public DemoTest {
protected:
    void SetUp() override
    {
        DemoTest::SetUp();
        device = Tarsil::Proc::OpenDeviceD3D9(0);
    }
    // The device must be released first: the base class counts live platform objects, and one
    // still held here would be reported as a leak.
    void TearDown() override
    {
        device.reset();
        DemoTest::TearDown();
    }
    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;
};

// Flips the lowest bit of three samples at the far ends of the planes, so a count that stops a row
// or a column short misses one. NV12 at 320x64 has 32 chroma rows of 320 bytes with U and V
// alternating, hence byte 0 is a U and byte 319 a V.
TEST_F(DemoChecks, ReadBackCountsEveryWrongSample)
{
    auto frame = device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{320, 64, 1, 1});
    d3d9demo::DrawColourBars(*frame);
    EXPECT_EQ(d3d9demo::CountWrongSamples(*frame), 0u);
    {
        // The inner scope ends the lock before the samples are counted again.
        DataVideoD3D9::AutoLock lock(*frame, 0);
        IDataVideo& video = *frame;
        video.GetPlane(0).row(63)[319] ^= 1;  // last luma sample
        video.GetPlane(1).row(0)[0] ^= 1;     // first U
        video.GetPlane(1).row(31)[319] ^= 1;  // last V
    }
    EXPECT_EQ(d3d9demo::CountWrongSamples(*frame), 3u);
}

TEST_F(DemoChecks, RgbCheckFindsTheBarThatIsOffBeyondTheTolerance)
{
    const unsigned width = 320, height = 16;
    auto frame = device->CreateDataVideoD3D9(
        PixFmt::BGR0, FrameInfo{width, height, 1, 1},
        device->CreateRenderTargetSurface(width, height, D3DFMT_X8R8G8B8));
    // Repaints the whole picture on each call, so offsets do not add up from case to case. The
    // altered byte is 4 * (5 * 320 / 8) + 2 = 802 in the last row: the red channel of column 200,
    // the first column of bar 5.
    const auto paint = [&](int offset) {
        DataVideoD3D9::AutoLock lock(*frame, 0);
        auto plane = static_cast<IDataVideo&>(*frame).GetPlane(0);
        for (unsigned row = 0; row < height; ++row)
            for (unsigned x = 0; x < width; ++x) {
                const d3d9demo::Bar& bar = d3d9demo::ColourBars()[d3d9demo::BarAt(x, width)];
                unsigned char* pixel = plane.row(row) + 4 * x;
                pixel[0] = bar.b;
                pixel[1] = bar.g;
                pixel[2] = bar.r;
                pixel[3] = 0xFF;
            }
        // One pixel of the red bar (the sixth) is off in its red channel.
        plane.row(height - 1)[4 * (5 * width / 8) + 2] -= offset;
    };
    // Brackets the limit: a deviation equal to the tolerance still passes, and one more fails.
    const std::vector<std::pair<int, bool>> cases = {
        {0, true}, {d3d9demo::kTolerance, true}, {d3d9demo::kTolerance + 1, false}};
    for (const auto& [offset, redOk] : cases) {
        SCOPED_TRACE(offset);
        paint(offset);
        const auto checks = d3d9demo::CheckRgbBars(*frame, d3d9demo::kTolerance);
        ASSERT_EQ(checks.size(), 8u);
        for (size_t i = 0; i < checks.size(); ++i) {
            const bool red = i == 5;
            // The red is lowered but the deviation is expected as a positive number. The other
            // seven bars must stay at exactly 0, so an error may not spill into a neighbour's
            // result.
            EXPECT_EQ(checks[i].maxDeviation, red ? offset : 0) << checks[i].bar->name;
            EXPECT_EQ(checks[i].ok, red ? redOk : true) << checks[i].bar->name;
        }
    }
}

}  // namespace
