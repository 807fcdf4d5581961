// SPDX-License-Identifier: BSD-2-Clause
// A device with the OpenGL service started, kept until the object goes, as a program or a
// plugin keeps one in a static object. Its release reports on standard error how it went.
#pragma once

#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace exittest {

struct KeptDevice {
    struct OpenNow {};

    KeptDevice() = default;
    // Opened while the object is made: a static object made so is complete only after the
    // OpenGL service, and so goes before it.
    explicit KeptDevice(OpenNow) { Open(); }

    boost::intrusive_ptr<Tarsil::Proc::DeviceD3D9> device;

    // Opens the device of adapter 0 and its bridge (null where there is no interop), which
    // starts the OpenGL service, and runs a task there. Returns the OpenGL thread's id.
    std::thread::id Open()
    {
        device = Tarsil::Proc::OpenDeviceD3D9(0);
        Tarsil::Proc::ConnectD3D92OpenGL* const connection = device->GetConnection();
        const bool bridge = connection != nullptr;
#if defined(__SANITIZE_ADDRESS__)
        // Released after the service has shut down, the device gives its bridge up (there is
        // no OpenGL thread left to close it on): by design, not a leak to report.
        if (bridge) {
            __lsan_ignore_object(connection);
        }
#endif
        std::thread::id openGLThread;
        Tarsil::Ogl::RunOnOpenGLThread([&] { openGLThread = std::this_thread::get_id(); });
        std::fprintf(stderr, "kept: a device, bridge %d\n", int(bridge));
        return openGLThread;
    }

    // A last task on the OpenGL thread, as the device's bridge queues one when it closes, then
    // the device itself.
    ~KeptDevice()
    {
        if (!device) {
            return;
        }
        const char* last = "ran";
        try {
            Tarsil::Ogl::RunOnOpenGLThread([] {});
        } catch (const std::logic_error&) {
            last = "refused";
        }
        std::fprintf(stderr, "releasing: the last task %s\n", last);
        device.reset();
        std::fprintf(stderr, "released: the device\n");
    }
};

}  // namespace exittest
