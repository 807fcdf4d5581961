// SPDX-License-Identifier: BSD-2-Clause
// A plugin that uses the library once per load, as a filter in a plugin host would: it opens a
// device and asks for its bridge, runs a task on the OpenGL thread, makes a frame and writes it
// under a lock, raises and catches an error, and releases everything before it returns.
#include <D3D9Core/ConnectD3D92OpenGL.h>
#include <D3D9Core/DataVideoD3D9.h>
#include <D3D9Core/DeviceD3D9.h>
#include <D3D9Core/DeviceHolderD3D9.h>
#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

using Tarsil::PixFmt;
using Tarsil::Proc::DataVideoD3D9;
using Tarsil::Proc::DeviceD3D9;

// 0 when every step did what it should; otherwise 1, with the step on standard error.
extern "C" __declspec(dllexport) int UseLibrary()
{
    try {
        auto device = Tarsil::Proc::OpenDeviceD3D9(0);
        device->GetConnection();
        DWORD openGLThread = 0;
        Tarsil::Ogl::RunOnOpenGLThread([&] { openGLThread = GetCurrentThreadId(); });
        if (openGLThread == 0 || openGLThread == GetCurrentThreadId()) {
            std::fprintf(stderr, "plugin: the task did not run on the OpenGL thread\n");
            return 1;
        }
        // A render-target surface: Wine's DXVA2 decoder service makes none.
        const Tarsil::Conf::FrameInfo info{64, 48, 1, 1};
        auto frame = device->CreateDataVideoD3D9(
            PixFmt::BGRA, info,
            device->CreateRenderTargetSurface(info.width, info.height, DeviceD3D9::PixFmt2d3dfmt(PixFmt::BGRA)));
        {
            const DataVideoD3D9::AutoLock lock(*frame, 0);
            const auto pixels = static_cast<Tarsil::Proc::IDataVideo&>(*frame).GetPlane(0);
            std::memset(pixels.row(0), 0x80, pixels.rowBytes());
        }
        bool raised = false;
        try {
            DeviceD3D9::PixFmt2d3dfmt(PixFmt::RGB24);
        } catch (const std::logic_error&) {
            raised = true;
        }
        if (!raised) {
            std::fprintf(stderr, "plugin: an unmapped format raised nothing\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "plugin: %s\n", error.what());
        return 1;
    }
}
