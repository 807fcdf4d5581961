// SPDX-License-Identifier: BSD-2-Clause
#include "GlewSetup.h"

#include "OglErrors.h"

#include <GL/glew.h>
#include <GL/wglew.h>

namespace Tarsil::Ogl::Details {

void InitialiseGlew()
{
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Under EGL, GLEW's GLX part finds no display and reports it after it has loaded the OpenGL
    // entry points: that is enough here, the context is not a GLX one.
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        TARSIL_OGL_THROW("glewInit failed: " << result);
    }
    if (glBlendFuncSeparate == nullptr || glGenFramebuffers == nullptr || glGenVertexArrays == nullptr) {
        TARSIL_OGL_THROW("glewInit did not load the OpenGL 3 entry points (error " << result << ")");
    }
    // The WGL extensions (WGL_NV_DX_interop among them) for the same context; a missing
    // extension is reported by its flag, not here.
    wglewInit();
}

}  // namespace Tarsil::Ogl::Details
