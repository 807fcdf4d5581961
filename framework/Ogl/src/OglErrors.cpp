// SPDX-License-Identifier: BSD-2-Clause
#include "OglErrors.h"

#include <Tarsil/Ogl/OglManager.h>

#include <boost/config.hpp>

namespace Tarsil::Ogl::Details {

// Never inlined, so that skipping one frame skips exactly this function.
BOOST_NOINLINE std::logic_error WithCallStack(const std::string& message)
{
    return std::logic_error(message + "\n" + ::Tarsil::GetCallStack(1));
}

void RequireOpenGLThread(const char* operation)
{
    if (!OglManager::GetInstance().IsOpenGLThread()) {
        TARSIL_OGL_THROW(operation << " called outside the OpenGL thread");
    }
}

}  // namespace Tarsil::Ogl::Details
