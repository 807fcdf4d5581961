// SPDX-License-Identifier: BSD-2-Clause
// Every operation that reaches the device, on a device that the driver removed, hung or lost: the
// operation raises its usual error (with the driver's code where its text prints one), the next
// OpenDeviceD3D9 of the adapter gives a new device on which the same operation works and which
// is shared as before, and the lost device releases with its frames, surfaces and bridge.
#include "LossTestSupport.h"

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <errors/LogCapture.h>

#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

using namespace losstest;
using ::testing::HasSubstr;
using testsupport::errors::Capture;
using testsupport::errors::Form;

namespace {

// What an operation that raises nothing answered: empty for a success.
using Outcome = std::string;

struct Operation {
    const char* name;
    bool extendedOnly;   // the bridge needs the extended runtime
    bool prepareBridge;  // made with the other objects, and used once each way, before the loss
    std::function<Outcome(Held&, LossTest&)> run;
    // The error's text on the lost device, and whether the driver's code ends it.
    std::string text;
    bool codeInText;
};

const std::string decoderSurfaceText =
    "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 64, height = 48, count = ";

std::vector<Operation> Operations()
{
    const FrameInfo info{kWidth, kHeight, 1, 1};
    return {
        {"CreateFrame", false, false,
         [info](Held& held, LossTest&) {
             held.device->CreateDataVideoD3D9(PixFmt::NV12, info);
             return Outcome();
         },
         decoderSurfaceText + "1, format = 842094158, target = 1, hr = ", true},
        // Nothing of the creation on a caller's surface reaches the driver: the frame is made, and
        // its first lock learns of the loss.
        {"CreateFrameOnCallersSurfaceThenLock", false, false,
         [info](Held& held, LossTest&) {
             CComPtr<IDirect3DSurface9> surface = held.nv12;
             const FramePtr frame = held.device->CreateDataVideoD3D9(PixFmt::NV12, info, std::move(surface));
             const DataVideoD3D9::AutoLock lock(*frame, 0);
             return Outcome();
         },
         "Can't lock d3d surface", false},
        {"CreateSurfaces", false, false,
         [](Held& held, LossTest&) {
             held.device->CreateSurfaces(kWidth, kHeight, false, nv12, 2);
             return Outcome();
         },
         decoderSurfaceText + "2, format = 842094158, target = 0, hr = ", true},
        {"CreateRenderTargetSurface", false, false,
         [](Held& held, LossTest&) {
             held.device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8);
             return Outcome();
         },
         "Can't create offscreen plain surface: width = 64, height = 48, format = 22, hr = ", true},
        {"SurfaceCopy", false, false,
         [](Held& held, LossTest&) {
             held.device->SurfaceCopy(Whole(), held.frame->GetSurface(), held.rgb);
             return Outcome();
         },
         "BeginScene failed with hr = ", true},
        {"Lock", false, false,
         [](Held& held, LossTest&) {
             const DataVideoD3D9::AutoLock lock(*held.frame, 0);
             return Outcome();
         },
         "Can't lock d3d surface", false},
        {"PicturePad", false, false,
         [](Held& held, LossTest&) {
             const unsigned char colour[4] = {16, 128, 128, 0};
             static_cast<IDataVideo&>(*held.frame).PicturePad(0, 0, 0, 2, colour);
             return Outcome();
         },
         "Can't lock d3d surface", false},
        // A clone shares the surface and reaches nothing; its lock does.
        {"CloneThenLockClone", false, false,
         [](Held& held, LossTest&) {
             const auto clone = static_cast<IDataVideo&>(*held.frame).Clone(Tarsil::CloneMode::Shallow);
             const DataVideoD3D9::AutoLock lock(static_cast<DataVideoD3D9&>(*clone), D3DLOCK_READONLY);
             return Outcome();
         },
         "Can't lock d3d surface", false},
        // The first GetConnection of a lost device: the interop refuses the device; the attempt
        // logs its failure and gives no bridge, as every failed attempt does.
        {"GetConnection", true, false,
         [](Held& held, LossTest&) { return held.device->GetConnection() ? Outcome() : Outcome("no bridge"); },
         "no bridge", false},
        {"MoveData2OGL", true, true,
         [](Held& held, LossTest& test) {
             test.ToOGL(held);
             return Outcome();
         },
         "BeginScene failed with hr = ", true},
        // The shared surface's interop lock is the first call to reach the device: its last error
        // is the loss's code, which has no system text.
        {"MoveData2D3D", true, true,
         [](Held& held, LossTest& test) {
             test.ToD3D(held);
             return Outcome();
         },
         "Unknown error", false},
    };
}

struct Case {
    std::string name;
    Reason reason;
    Operation operation;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (const Reason& reason : Reasons()) {
        for (const Operation& operation : Operations()) {
            if (operation.extendedOnly && !reason.extended)
                continue;  // the bridge needs the extended runtime
            cases.push_back({std::string(reason.name) + "_" + operation.name, reason, operation});
        }
    }
    return cases;
}

void PrintTo(const Case& c, std::ostream* stream)
{
    *stream << c.name;
}

class OperationOnLostDevice : public LossTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OperationOnLostDevice, RaisesItsErrorAndTheNextOpenGivesAWorkingDevice)
{
    const Case& c = GetParam();
    UseRuntimeOf(c.reason);
    const bool bridge = c.operation.prepareBridge;

    Held lost;
    ASSERT_NO_FATAL_FAILURE(Prepare(lost, bridge));
    testsupport::errors::LogCapture log;
    Lose(lost, c.reason);

    const testsupport::errors::Caught caught = Capture([&] {
        const Outcome outcome = c.operation.run(lost, *this);
        if (!outcome.empty())
            throw std::runtime_error(outcome);
    });
    std::string expected = c.operation.text;
    if (c.operation.codeInText)
        expected += std::to_string(AnsweredCode(c.reason));
    if (c.operation.text == "no bridge") {
        EXPECT_EQ(caught.message, expected);
        EXPECT_EQ(log.Find("Can't open d3d9 device with OpenGL context(NV_DX_interop)").size(), 1u);
    } else {
        EXPECT_EQ(caught.form, Form::LogicError) << caught.what;
        EXPECT_EQ(caught.message, expected);
    }
    EXPECT_TRUE(lost.device->IsLost());

    // The registry no longer hands the lost device out: a new one, working, shared as before.
    Held fresh;
    fresh.device = Tarsil::Proc::OpenDeviceD3D9(0);
    EXPECT_NE(fresh.device, lost.device);
    EXPECT_FALSE(fresh.device->IsLost());
    EXPECT_EQ(Tarsil::Proc::OpenDeviceD3D9(0), fresh.device);
    ASSERT_NO_FATAL_FAILURE(Prepare(fresh, bridge));
    const testsupport::errors::Caught again = Capture([&] {
        const Outcome outcome = c.operation.run(fresh, *this);
        if (!outcome.empty())
            throw std::runtime_error(outcome);
    });
    EXPECT_EQ(again.form, Form::None) << again.what;
    EXPECT_FALSE(fresh.device->IsLost());

    // The lost device goes with everything it made; its removal from the registry leaves the new
    // device's entry alone.
    const testsupport::errors::Caught released = Capture([&] { Release(lost); });
    EXPECT_EQ(released.form, Form::None) << released.what;
    EXPECT_EQ(Tarsil::Proc::OpenDeviceD3D9(0), fresh.device);
    Release(fresh);
}

INSTANTIATE_TEST_SUITE_P(Table, OperationOnLostDevice, ::testing::ValuesIn(Cases()), testsupport::sim::ByName());

}  // namespace
