// SPDX-License-Identifier: BSD-2-Clause
// The plain runtime's lost device, which draws nothing while its calls answer success: a copy on
// it raises with the loss's code instead of answering success having copied nothing, the next
// OpenDeviceD3D9 of the adapter notices the loss itself when nothing has used the device since,
// and either way gives a new device whose copies carry the pixels; the lost device releases with
// its frames and surfaces. On a machine without Direct3DCreate9Ex and on one where it fails.
#include <errors/LogCapture.h>
#include <pictures/Surface32.h>
#include <sim/DeviceTestSupport.h>
#include <sim/SimTest.h>

#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <Tarsil/Proc/CloneMode.h>
#include <Tarsil/Proc/IDataVideo.h>

#include <windows.h>
#include <atlbase.h>
#include <d3d9.h>

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using ::testing::Each;
using ::testing::HasSubstr;
using testsupport::errors::Capture;
using testsupport::errors::Form;
using testsupport::pictures::Fill32;
using testsupport::pictures::Read32;

namespace {

using DevicePtr = boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9>;

constexpr unsigned kWidth = 64;
constexpr unsigned kHeight = 48;
constexpr uint32_t kPixel = 0xFF336699u;

const std::string lossWarning =
    "The Direct3D 9 device of adapter 0 is lost (hr = " + std::to_string(D3DERR_DEVICELOST) +
    "): the next OpenDeviceD3D9 of the adapter makes a new device";

struct PlainCase {
    std::string name;
    std::function<void(sim::Machine&)> machine;
    bool copyFirst;  // a copy on the lost device comes before the next OpenDeviceD3D9
};

void PrintTo(const PlainCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<PlainCase> Cases()
{
    const std::vector<std::pair<std::string, std::function<void(sim::Machine&)>>> runtimes = {
        {"NoDirect3DCreate9Ex", [](sim::Machine& m) { m.hasDirect3DCreate9Ex = false; }},
        {"Direct3DCreate9ExFails", [](sim::Machine& m) { m.extendedRuntimeWorks = false; }},
    };
    std::vector<PlainCase> cases;
    for (const auto& runtime : runtimes) {
        cases.push_back({runtime.first + "_CopyThenOpen", runtime.second, true});
        cases.push_back({runtime.first + "_OpenAlone", runtime.second, false});
    }
    return cases;
}

RECT Whole()
{
    return RECT{0, 0, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
}

// A source filled with kPixel and a black destination, both 32-bit, on `device`.
struct CopyPair {
    explicit CopyPair(const DevicePtr& device)
        : src(device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_A8R8G8B8)),
          dst(device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8))
    {
        Fill32(src, kPixel);
        Fill32(dst, 0);
    }
    // The colour bytes of every destination pixel.
    std::vector<uint32_t> Colours() const
    {
        std::vector<uint32_t> pixels = Read32(dst);
        for (uint32_t& pixel : pixels)
            pixel &= 0x00FFFFFFu;
        return pixels;
    }
    CComPtr<IDirect3DSurface9> src;
    CComPtr<IDirect3DSurface9> dst;
};

class PlainRuntimeLoss : public testsupport::sim::SimTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainRuntimeLoss, IsNoticedAndTheNextOpenGivesAWorkingDevice)
{
    const PlainCase& c = GetParam();
    sim::Machine machine = sim::BuiltinMachine();
    c.machine(machine);
    sim::SetMachine(machine);

    DevicePtr lost = Tarsil::Proc::OpenDeviceD3D9(0);
    ASSERT_FALSE(lost->IsWddm());
    boost::intrusive_ptr<Tarsil::Proc::DataVideoD3D9> frame =
        lost->CreateDataVideoD3D9(Tarsil::PixFmt::NV12, Tarsil::Conf::FrameInfo{kWidth, kHeight, 1, 1});
    boost::intrusive_ptr<Tarsil::Proc::IDataVideo> clone =
        static_cast<Tarsil::Proc::IDataVideo&>(*frame).Clone(Tarsil::CloneMode::Shallow);
    auto pair = std::make_unique<CopyPair>(lost);
    lost->SurfaceCopy(Whole(), pair->src, pair->dst);
    EXPECT_THAT(pair->Colours(), Each(kPixel & 0x00FFFFFFu)) << "the working device copies";
    EXPECT_EQ(Tarsil::Proc::OpenDeviceD3D9(0), lost) << "a working device is handed out again";
    Fill32(pair->dst, 0);

    testsupport::errors::LogCapture log;
    sim::LoseDevices(0, D3DERR_DEVICELOST);
    if (c.copyFirst) {
        const testsupport::errors::Caught caught = Capture([&] { lost->SurfaceCopy(Whole(), pair->src, pair->dst); });
        EXPECT_EQ(caught.form, Form::LogicError) << caught.what;
        EXPECT_EQ(caught.message, "TestCooperativeLevel failed with hr = " + std::to_string(D3DERR_DEVICELOST));
        EXPECT_THAT(caught.function, HasSubstr("DeviceD3D9::SurfaceCopy"));
        EXPECT_THAT(pair->Colours(), Each(0u)) << "the lost device copied something";
        EXPECT_TRUE(lost->IsLost());
    }

    const DevicePtr fresh = Tarsil::Proc::OpenDeviceD3D9(0);
    EXPECT_NE(fresh, lost);
    EXPECT_TRUE(lost->IsLost());
    EXPECT_FALSE(fresh->IsLost());
    EXPECT_EQ(Tarsil::Proc::OpenDeviceD3D9(0), fresh) << "the new device is shared as before";
    {
        const CopyPair again(fresh);
        const testsupport::errors::Caught caught = Capture([&] { fresh->SurfaceCopy(Whole(), again.src, again.dst); });
        EXPECT_EQ(caught.form, Form::None) << caught.what;
        EXPECT_THAT(again.Colours(), Each(kPixel & 0x00FFFFFFu));
    }
    const std::vector<testsupport::errors::LogLine> warnings = log.Find(lossWarning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].severity, google::GLOG_WARNING);

    // The lost device goes with its frame, the clone and the surfaces, raising nothing, and
    // leaves the new device's entry alone.
    const testsupport::errors::Caught released = Capture([&] {
        clone.reset();
        frame.reset();
        pair.reset();
        lost.reset();
    });
    EXPECT_EQ(released.form, Form::None) << released.what;
    EXPECT_EQ(Tarsil::Proc::OpenDeviceD3D9(0), fresh);
}

INSTANTIATE_TEST_SUITE_P(Runtimes, PlainRuntimeLoss, ::testing::ValuesIn(Cases()), testsupport::sim::ByName());

// The extended runtime's devices report a loss from the calls that reach the driver: neither the
// registry nor a copy asks anything more of them.
using testsupport::sim::SimTest;

TEST_F(SimTest, ExtendedRuntimeIsNotAskedForItsCooperativeLevel)
{
    DevicePtr device = Tarsil::Proc::OpenDeviceD3D9(0);
    ASSERT_TRUE(device->IsWddm());
    {
        const CopyPair pair(device);
        EXPECT_EQ(Tarsil::Proc::OpenDeviceD3D9(0), device);
        device->SurfaceCopy(Whole(), pair.src, pair.dst);
    }
    EXPECT_EQ(testsupport::sim::CountCalls("IDirect3DDevice9::TestCooperativeLevel"), 0u);
}

}  // namespace
