// SPDX-License-Identifier: BSD-2-Clause
#include "RealGl.h"

#include <dlfcn.h>

namespace sim::wgl {
namespace {

using GetStringFunction = const GLubyte* (*)(GLenum);

// The OpenGL library that Platform::wgl links (GLVND's libOpenGL), already loaded with this one.
GetStringFunction LoadRealGetString()
{
    void* library = dlopen("libOpenGL.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr)
        library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    return library != nullptr ? reinterpret_cast<GetStringFunction>(dlsym(library, "glGetString")) : nullptr;
}

}  // namespace

const GLubyte* RealGetString(GLenum name)
{
    static const GetStringFunction real = LoadRealGetString();
    return real != nullptr ? real(name) : nullptr;
}

bool HasCurrentContext()
{
    return RealGetString(GL_VERSION) != nullptr;
}

}  // namespace sim::wgl
