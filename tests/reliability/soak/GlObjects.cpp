// SPDX-License-Identifier: BSD-2-Clause
#include "GlObjects.h"

#include <GL/glew.h>

namespace soak {

namespace {

// Mesa hands out a name above every name it has handed out before (it reuses names only when
// told to), so the names below a fresh one hold every live object of that kind.
template <typename Fresh, typename Is>
long CountBelowFresh(Fresh fresh, Is is)
{
    const GLuint bound = fresh();
    long live = 0;
    for (GLuint name = 1; name < bound; ++name)
        live += is(name) == GL_TRUE ? 1 : 0;
    return live;
}

template <typename Gen, typename Delete>
GLuint FreshName(Gen gen, Delete remove)
{
    GLuint name = 0;
    gen(1, &name);
    remove(1, &name);
    return name;
}

}  // namespace

long LiveGlObjects()
{
    long live = 0;
    live += CountBelowFresh(
        [] { return FreshName(glGenTextures, glDeleteTextures); }, [](GLuint name) { return glIsTexture(name); });
    live += CountBelowFresh(
        [] { return FreshName(glGenFramebuffers, glDeleteFramebuffers); },
        [](GLuint name) { return glIsFramebuffer(name); });
    live += CountBelowFresh(
        [] { return FreshName(glGenRenderbuffers, glDeleteRenderbuffers); },
        [](GLuint name) { return glIsRenderbuffer(name); });
    live += CountBelowFresh(
        [] { return FreshName(glGenBuffers, glDeleteBuffers); }, [](GLuint name) { return glIsBuffer(name); });
    live += CountBelowFresh(
        [] { return FreshName(glGenVertexArrays, glDeleteVertexArrays); },
        [](GLuint name) { return glIsVertexArray(name); });
    live += CountBelowFresh(
        [] { return FreshName(glGenSamplers, glDeleteSamplers); }, [](GLuint name) { return glIsSampler(name); });
    live += CountBelowFresh(
        [] {
            const GLuint program = glCreateProgram();
            glDeleteProgram(program);
            return program;
        },
        [](GLuint name) { return glIsProgram(name); });
    return live;
}

}  // namespace soak
