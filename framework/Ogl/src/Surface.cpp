// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/Surface.h>

#include "DeleteOnOpenGLThread.h"
#include "OglErrors.h"

namespace Tarsil::Ogl {

Surface::Surface()
{
    Details::RequireOpenGLThread("Surface::Surface");
    glGenFramebuffers(1, &name);
    // OpenGL never generates 0, which stands for the default framebuffer, so 0 still being here
    // means that no name was made.
    if (name == 0) {
        TARSIL_OGL_THROW("glGenFramebuffers gave no name: " << glGetError());
    }
}

Surface::~Surface()
{
    Details::DeleteOnOpenGLThread([name = name] { glDeleteFramebuffers(1, &name); });
}

// On success the framebuffer stays bound with the viewport covering the whole texture, ready for
// drawing. The 2D texture binding of the active unit is left at 0 in either case.
void Surface::Attach(Texture& texture)
{
    Details::RequireOpenGLThread("Surface::Attach");
    // The size comes from the texture's storage itself, which the platform may have replaced
    // (an interop registration gives the texture the surface's storage).
    GLint width = 0;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, texture.GetName());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    // A level without an image reports size 0. The throw comes before the framebuffer binding is
    // touched.
    if (width <= 0 || height <= 0) {
        TARSIL_OGL_THROW("Surface::Attach: texture " << texture.GetName() << " has no storage");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.GetName(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // Detaches the rejected texture and goes back to framebuffer 0, so that later drawing does
        // not land in an incomplete framebuffer.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        TARSIL_OGL_THROW(
            "Surface::Attach: framebuffer incomplete with texture " << texture.GetName() << ": " << status);
    }
    // The viewport belongs to the context, not to the framebuffer, so each attach sets it anew: a
    // 1920 x 1080 texture gives (0, 0, 1920, 1080).
    glViewport(0, 0, width, height);
}

}  // namespace Tarsil::Ogl
