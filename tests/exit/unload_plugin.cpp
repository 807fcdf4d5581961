// SPDX-License-Identifier: BSD-2-Clause
// A plugin that opens a device and the OpenGL service and keeps the device in a static object,
// released when the host frees the plugin (at its detach, under the loader lock).
#include "KeptDevice.h"

#include <windows.h>

#include <exception>

namespace {

exittest::KeptDevice kept;

}  // namespace

// The OpenGL thread's id, or 0 when the device or the service could not be opened.
extern "C" __declspec(dllexport) unsigned long UsePlugin()
{
    try {
        unsigned long id = 0;
        const std::thread::id openGLThread = kept.Open();
        Tarsil::Ogl::RunOnOpenGLThread([&] { id = GetCurrentThreadId(); });
        return openGLThread == std::thread::id() ? 0 : id;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 0;
    }
}
