// SPDX-License-Identifier: BSD-2-Clause
#include "GlContext.h"

#include "OglErrors.h"

#include <windows.h>

namespace Tarsil::Ogl {
namespace {

const wchar_t className[] = L"TarsilOglHiddenWindow";

// A WGL context needs a device context with a pixel format, hence a window. It is a
// message-only window: never shown, no target of broadcasts, and answered by the OpenGL
// thread's wait (WindowsWorkerPlatform) when a message is sent to it.
class WglContext : public GlContext {
public:
    // Leaves the new context current on the calling thread. The steps depend on each other:
    // window, device context, pixel format, OpenGL context.
    WglContext()
    {
        instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass = {};
        // Gives the window a device context of its own, so the pixel format set below stays with
        // `dc` for the window's life.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = className;
        // An existing class is accepted, so a further context in the same module can share the
        // registration. A throw here is outside the try block because there is nothing to undo
        // yet.
        if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            TARSIL_OGL_THROW("RegisterClassW failed: " << GetLastError());
        }
        try {
            window = CreateWindowExW(0, className, L"", 0, 0, 0, 16, 16, HWND_MESSAGE, nullptr, instance, nullptr);
            if (window == nullptr) {
                TARSIL_OGL_THROW("CreateWindowExW failed: " << GetLastError());
            }
            dc = GetDC(window);
            PIXELFORMATDESCRIPTOR format = {};
            format.nSize = sizeof(format);
            format.nVersion = 1;
            format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
            format.iPixelType = PFD_TYPE_RGBA;
            format.cColorBits = 32;
            format.iLayerType = PFD_MAIN_PLANE;
            const int chosen = ChoosePixelFormat(dc, &format);
            // The pixel format must be set before wglCreateContext, which makes a context to match
            // it.
            if (chosen == 0 || !SetPixelFormat(dc, chosen, &format)) {
                TARSIL_OGL_THROW("no OpenGL pixel format for the hidden window: " << GetLastError());
            }
            context = wglCreateContext(dc);
            if (context == nullptr) {
                TARSIL_OGL_THROW("wglCreateContext failed: " << GetLastError());
            }
            if (!wglMakeCurrent(dc, context)) {
                TARSIL_OGL_THROW("wglMakeCurrent failed: " << GetLastError());
            }
        } catch (...) {
            // The destructor does not run after a throwing constructor. Release copes with every
            // stage, since handles not yet obtained are still null.
            Release();
            throw;
        }
    }

    ~WglContext() override { Release(); }

private:
    // Undoes the constructor in reverse order. It must run on the thread that built the object:
    // wglMakeCurrent affects only the calling thread, and DestroyWindow refuses a window of
    // another thread.
    void Release() noexcept
    {
        if (context != nullptr) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (dc != nullptr) {
            ReleaseDC(window, dc);
        }
        if (window != nullptr) {
            DestroyWindow(window);
        }
        // Fails without effect while another window of the class exists, so the class stays until
        // the last one is gone.
        UnregisterClassW(className, instance);
    }

    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HDC dc = nullptr;
    HGLRC context = nullptr;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::CreateCurrent()
{
    return std::make_unique<WglContext>();
}

}  // namespace Tarsil::Ogl
