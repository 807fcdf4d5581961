// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/Texture.h>

#include "DeleteOnOpenGLThread.h"
#include "OglErrors.h"

namespace Tarsil::Ogl {

Texture::Texture()
{
    Details::RequireOpenGLThread("Texture::Texture");
    glGenTextures(1, &name);
    if (name == 0) {
        TARSIL_OGL_THROW("glGenTextures gave no name: " << glGetError());
    }
}

Texture::~Texture()
{
    // The name is captured by value, so the deletion works even if it runs after this object is
    // gone.
    Details::DeleteOnOpenGLThread([name = name] { glDeleteTextures(1, &name); });
}

}  // namespace Tarsil::Ogl
