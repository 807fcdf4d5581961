// SPDX-License-Identifier: BSD-2-Clause
#include "GlContext.h"

#include "OglErrors.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

namespace Tarsil::Ogl {
namespace {

// Desktop OpenGL on Mesa's surfaceless platform: no window system, no default framebuffer;
// drawing goes to framebuffer objects only.
class EglContext : public GlContext {
public:
    EglContext()
    {
        display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            TARSIL_OGL_THROW("eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA) failed: " << eglGetError());
        }
        if (!eglInitialize(display, nullptr, nullptr)) {
            TARSIL_OGL_THROW("eglInitialize failed: " << eglGetError());
        }
        try {
            if (!eglBindAPI(EGL_OPENGL_API)) {
                TARSIL_OGL_THROW("eglBindAPI(EGL_OPENGL_API) failed: " << eglGetError());
            }
            context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
            if (context == EGL_NO_CONTEXT) {
                TARSIL_OGL_THROW("eglCreateContext failed: " << eglGetError());
            }
            if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
                const EGLint error = eglGetError();
                eglDestroyContext(display, context);
                TARSIL_OGL_THROW("eglMakeCurrent failed: " << error);
            }
        } catch (...) {
            eglReleaseThread();
            throw;
        }
    }

    // The display is not terminated: it is the process's one surfaceless display, which other
    // users in the process get from eglGetPlatformDisplay too.
    ~EglContext() override
    {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        eglReleaseThread();
    }

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::CreateCurrent()
{
    return std::make_unique<EglContext>();
}

}  // namespace Tarsil::Ogl
