#include "OglErrors.h"

#include <Tarsil/Ogl/OglManager.h>

namespace Tarsil::Ogl::Details {

void RequireOpenGLThread(const char* operation)
{
    if (!OglManager::GetInstance().IsOpenGLThread()) {
        TARSIL_OGL_THROW(operation << " called outside the OpenGL thread");
    }
}

}  // namespace Tarsil::Ogl::Details
