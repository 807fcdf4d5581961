// SPDX-License-Identifier: BSD-2-Clause
#include "CaptureOpenGL.h"

#include <Tarsil/Ogl/RunOnOpenGLThread.h>

#include <GL/glew.h>
#include <GL/wglew.h>

#include <exception>

namespace d3d9probe {

namespace {

std::string Text(GLenum name)
{
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Whether the interop refuses the surface made without a share handle; none when no interop
// device opens on the trial's device.
std::optional<bool> RefusesUnshared(const InteropTrial& trial)
{
    HANDLE interop = wglDXOpenDeviceNV(trial.device.p);
    if (interop == nullptr)
        return std::nullopt;
    // A texture object exists once bound; the caller's binding is put back.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    HANDLE object = wglDXRegisterObjectNV(interop, trial.unshared.p, texture, GL_TEXTURE_2D, WGL_ACCESS_READ_ONLY_NV);
    if (object != nullptr)
        wglDXUnregisterObjectNV(interop, object);
    glDeleteTextures(1, &texture);
    wglDXCloseDeviceNV(interop);
    return object == nullptr;
}

}  // namespace

OpenGLFacts AskOpenGL(const std::vector<InteropTrial>& trials)
{
    OpenGLFacts facts;
    try {
        Tarsil::Ogl::RunOnOpenGLThread([&] {
            if (const GLubyte* vendor = glGetString(GL_VENDOR))
                facts.vendor = reinterpret_cast<const char*>(vendor);
            facts.version = Text(GL_VERSION);
            facts.interop = __WGLEW_NV_DX_interop == 1;
            if (!facts.interop)
                return;
            for (const InteropTrial& trial : trials)
                if ((facts.needsShareHandle = RefusesUnshared(trial)))
                    break;
        });
    } catch (const std::exception& error) {
        const std::string what = error.what();
        facts.failure = what.substr(0, what.find('\n'));
    }
    return facts;
}

}  // namespace d3d9probe
