// SPDX-License-Identifier: BSD-2-Clause
// Threads that stream frames through the adapter's shared device while the driver loses it:
// each failure is one of the library's errors, each thread reopens and goes on with the new
// device, nothing waits for ever, and afterwards the adapter has one device again.
#include "LossTestSupport.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace losstest;
using testsupport::errors::Capture;
using testsupport::errors::Form;

namespace {

constexpr int kThreads = 4;
constexpr int kFramesBeforeLoss = 20;     // per thread, on the first device
constexpr int kFramesAfterRecovery = 20;  // per thread, on the device it reopened

// What one thread saw.
struct Stream {
    int framesBeforeFailure = 0;
    int failures = 0;
    bool failedBeforeLoss = false;
    int framesAfterRecovery = 0;
    std::vector<testsupport::errors::Caught> errors;
    DevicePtr device;  // the device it ended on
};

// One frame's round through the device: a new frame, its planes written under a lock, and a copy
// into a 32-bit surface, as a decoder and a renderer would do it.
void OneFrame(const DevicePtr& device, const CComPtr<IDirect3DSurface9>& target)
{
    const FramePtr frame = device->CreateDataVideoD3D9(PixFmt::NV12, FrameInfo{kWidth, kHeight, 1, 1});
    {
        const DataVideoD3D9::AutoLock lock(*frame, 0);
        const auto luma = static_cast<IDataVideo&>(*frame).GetPlane(0);
        for (unsigned long long row = 0; row < luma.rows(); ++row)
            luma.row(row)[0] = static_cast<unsigned char>(row);
    }
    device->SurfaceCopy(Whole(), frame->GetSurface(), target);
}

class StreamingThreads : public LossTest {};

TEST_F(StreamingThreads, ReopenAfterTheLossAndEndOnOneDevice)
{
    const DevicePtr first = Tarsil::Proc::OpenDeviceD3D9(0);
    std::atomic<int> startedStreams{0};
    std::atomic<bool> lost{false};
    std::vector<Stream> streams(kThreads);

    testsupport::sim::RunWithin(std::chrono::seconds(120), [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                Stream& stream = streams[t];
                DevicePtr device = Tarsil::Proc::OpenDeviceD3D9(0);
                CComPtr<IDirect3DSurface9> target = device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8);
                // Every thread streams on the first device until the loss has come and it has
                // failed. A failure before the loss is reported below as well.
                bool counted = false;
                while (!lost.load() || stream.failures == 0) {
                    const testsupport::errors::Caught caught = Capture([&] { OneFrame(device, target); });
                    if (caught.form == Form::None) {
                        ++stream.framesBeforeFailure;
                    } else {
                        ++stream.failures;
                        stream.errors.push_back(caught);
                        if (!lost.load())
                            stream.failedBeforeLoss = true;
                    }
                    if (!counted && (stream.framesBeforeFailure == kFramesBeforeLoss || stream.failures != 0)) {
                        counted = true;
                        startedStreams.fetch_add(1);
                    }
                }
                // Recovery: the thread lets the lost device go and opens the adapter again.
                target.Release();
                device = Tarsil::Proc::OpenDeviceD3D9(0);
                target = device->CreateRenderTargetSurface(kWidth, kHeight, D3DFMT_X8R8G8B8);
                while (stream.framesAfterRecovery < kFramesAfterRecovery) {
                    const testsupport::errors::Caught caught = Capture([&] { OneFrame(device, target); });
                    if (caught.form != Form::None) {
                        stream.errors.push_back(caught);
                        return;  // a failure on the new device fails the test below
                    }
                    ++stream.framesAfterRecovery;
                }
                stream.device = device;
            });
        }
        // The loss comes while every thread streams (ended by the threads' count, or by
        // RunWithin's limit).
        while (startedStreams.load() < kThreads)
            std::this_thread::yield();
        sim::LoseDevices(0, D3DERR_DEVICEREMOVED);
        lost.store(true);
        for (std::thread& thread : threads)
            thread.join();
    });

    // The errors a frame's round can raise on the lost device; each text is whole, but the copy's
    // refusal, which goes on with the rectangle and the surfaces' descriptions.
    const std::vector<std::string> knownTexts = {
        "IDirectXVideoDecoderService::CreateSurface failed with parameters: width = 64, height = 48, count = 1, "
        "format = 842094158, target = 1, hr = " +
            std::to_string(D3DERR_DEVICEREMOVED),
        "Can't lock d3d surface",
        "BeginScene failed with hr = " + std::to_string(D3DERR_DEVICEREMOVED),
        // A copy whose scene opened before the loss.
        "StretchRect failed with hr = " + std::to_string(D3DERR_DEVICEREMOVED) + ", rc = ",
        "EndScene failed with hr = " + std::to_string(D3DERR_DEVICEREMOVED),
    };
    EXPECT_TRUE(first->IsLost());
    const DevicePtr now = Tarsil::Proc::OpenDeviceD3D9(0);
    EXPECT_NE(now, first);
    EXPECT_FALSE(now->IsLost());
    for (int t = 0; t < kThreads; ++t) {
        const Stream& stream = streams[t];
        EXPECT_FALSE(stream.failedBeforeLoss) << "thread " << t;
        EXPECT_GE(stream.framesBeforeFailure, kFramesBeforeLoss) << "thread " << t;
        EXPECT_GE(stream.failures, 1) << "thread " << t;
        EXPECT_EQ(stream.framesAfterRecovery, kFramesAfterRecovery) << "thread " << t;
        EXPECT_EQ(stream.device, now) << "thread " << t << " ended on another device than the adapter's";
        for (const testsupport::errors::Caught& error : stream.errors) {
            const bool known = std::any_of(knownTexts.begin(), knownTexts.end(), [&](const std::string& text) {
                return error.message == text ||
                       (text.back() == ' ' && error.message.compare(0, text.size(), text) == 0);
            });
            if (error.form == Form::LogicError && known)
                continue;
            ADD_FAILURE() << "thread " << t << ": " << testsupport::errors::FormName(error.form) << " "
                          << error.message;
        }
    }
    for (Stream& stream : streams)
        stream.device.reset();
}

}  // namespace
