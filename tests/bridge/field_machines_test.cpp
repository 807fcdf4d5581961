// SPDX-License-Identifier: BSD-2-Clause
// The bridge on each machine from the field (the example machine files): GetConnection logs the
// lines the library logs there and gives a bridge or none; where there is one, an NV12 decoder
// surface arrives in OpenGL with its colours, or the transfer fails with the library's text.
// Nothing is left behind (the fixture counts the platform's objects). Each case runs in a process
// of its own, so that the OpenGL context takes the machine's vendor text.
#include <ogl/BridgeTestSupport.h>
#include "ConnectionLines.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

using namespace testsupport::ogl;
using ::testing::StartsWith;
using testsupport::errors::Capture;
using testsupport::errors::Form;

namespace {

struct FieldCase {
    const char* file;
    std::vector<std::string> lines;
    const char* transferError;  // null: the picture arrives; "" when there is no bridge
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.file;
}

const std::vector<std::string> kOpened = {trying, succeeded, created};

class FieldMachines : public BridgeTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldMachines, BridgeAndTransferAsTheLibraryAnswers)
{
    const FieldCase& c = GetParam();
    sim::SetMachine(sim::LoadMachineFile(std::string(D3D9SIM_MACHINES_DIR) + "/" + c.file + ".json"));
    device = Tarsil::Proc::OpenDeviceD3D9(0);
    {
        const testsupport::errors::LogCapture log;
        bridge = device->GetConnection();
        EXPECT_EQ(BridgeLines(log), c.lines);
    }
    EXPECT_EQ(bridge != nullptr, c.lines == kOpened);
    if (!bridge)
        return;
    OnGL([this] { shaders = std::make_unique<ShaderStorage>(); });
    const Nv12Picture picture = BarsAndGradient(64, 32);
    CComPtr<IDirect3DSurface9> source = std::move(device->CreateSurfaces(64, 32, true, nv12, 1).front());
    Write(source, picture);
    const FramePtr target = MakeFrame(bridge->PixFmtD3D92Ogl(PixFmt::NV12), 64, 32);
    const auto caught = Capture([&] { ToOGL(source, target); });
    if (c.transferError) {
        EXPECT_EQ(caught.form, Form::LogicError);
        EXPECT_THAT(caught.message, StartsWith(c.transferError));
        return;
    }
    ASSERT_EQ(caught.form, Form::None) << caught.message;
    const std::vector<uint8_t> rgb = ReadBack(target, 3);
    int wrong = 0;
    for (unsigned row = 0; row < picture.height; ++row)
        for (unsigned x = 0; x < picture.width; ++x) {
            const Rgb want = picture.Reference(x, row);
            const uint8_t* got = &rgb[(row * picture.width + x) * 3];
            wrong += std::abs(got[0] - want.r) > 2 || std::abs(got[1] - want.g) > 2 || std::abs(got[2] - want.b) > 2;
        }
    EXPECT_EQ(wrong, 0) << "pixels off by more than 2";
}

INSTANTIATE_TEST_SUITE_P(
    Files, FieldMachines,
    ::testing::Values(
        FieldCase{
            "offscreen-no-conversion", kOpened,
            "StretchRect failed with hr = -2005530516, rc = {left = 0, top = 0, right = 64, bottom = 32}"},
        FieldCase{"intel-share-handle", kOpened, nullptr},
        FieldCase{"no-hardware-opengl", {"NV_DX_interop unsupported"}, ""},
        FieldCase{"amd-ati", {trying, failed, cannotOpen}, ""},
        FieldCase{"hybrid-laptop", {trying, skipped, cannotOpen}, ""},
        FieldCase{"basic-render", {"NV_DX_interop unsupported"}, ""}, FieldCase{"dxgi-more-adapters", kOpened, nullptr},
        FieldCase{"wine-8", {"NV_DX_interop unsupported"}, ""}),
    [](const ::testing::TestParamInfo<FieldCase>& info) {
        std::string name = info.param.file;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
