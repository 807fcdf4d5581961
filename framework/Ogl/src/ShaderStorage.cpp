// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/ShaderStorage.h>

#include "DeleteOnOpenGLThread.h"
#include "OglErrors.h"

#include <array>
#include <string>
#include <utility>

namespace Tarsil::Ogl {
namespace {

// GLSL 1.30 runs in the compatibility contexts of Mesa and of the Windows drivers alike.
const char* const vertexSource = R"(#version 130
in vec2 position;
in vec2 texCoord;
out vec2 coord;
void main()
{
    coord = texCoord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// One program per alpha rule instead of a uniform choice: llvmpipe runs a fragment shader that
// only samples far faster (with blending too) than one that selects on a uniform.
const char* const blendableSource = R"(#version 130
uniform sampler2D picture;
in vec2 coord;
out vec4 colour;
void main()
{
    colour = texture(picture, coord);
}
)";

// Alpha is forced to 1.0 whatever the picture holds there: a texel of (0.2, 0.4, 0.6, 0.0) comes
// out as (0.2, 0.4, 0.6, 1.0).
const char* const opaqueSource = R"(#version 130
uniform sampler2D picture;
in vec2 coord;
out vec4 colour;
void main()
{
    colour = vec4(texture(picture, coord).rgb, 1.0);
}
)";

// The caller owns the returned shader name. When compilation fails, the shader is deleted here
// before the throw, so the caller has nothing to clean up.
GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        // Zero-filled, so that it reads as an empty string if the driver writes no log; a longer
        // log is cut to 1023 characters and the terminator.
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        glDeleteShader(shader);
        TARSIL_OGL_THROW("ShaderStorage: shader does not compile: " << log);
    }
    return shader;
}

// A program of the shared vertex shader and `fragmentSource`, with texture unit 0 as its picture.
GLuint Link(const char* fragmentSource)
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = 0;
    try {
        fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        // A failed Compile has deleted only its own shader; the vertex shader still belongs to
        // this function.
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // The attribute numbers that Mesh feeds.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texCoord");
    // Attribute and output locations take effect at link time, so these three bindings must come
    // before glLinkProgram.
    glBindFragDataLocation(program, 0, "colour");
    glLinkProgram(program);
    // OpenGL keeps an attached shader until its program goes, so deleting both here serves the
    // successful and the failed link alike.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        glDeleteProgram(program);
        TARSIL_OGL_THROW("ShaderStorage: program does not link: " << log);
    }
    // glUniform1i writes to the current program, hence the short switch. Afterwards no program is
    // current; an earlier one is not restored.
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glUseProgram(0);
    return program;
}

}  // namespace

// The comma expression runs the thread check before it makes the Surface for `fbo`.
ShaderStorage::ShaderStorage()
    : fbo((Details::RequireOpenGLThread("ShaderStorage::ShaderStorage"), Surface())), quad(Mesh::FullQuad())
{
    blendableProgram = Link(blendableSource);
    try {
        opaqueProgram = Link(opaqueSource);
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the first program has to
        // be deleted by hand; the members already built clean up after themselves.
        glDeleteProgram(blendableProgram);
        throw;
    }
    glGenSamplers(1, &nearest);
    glGenSamplers(1, &linear);
    for (const auto& [sampler, filter] : {std::pair{nearest, GL_NEAREST}, std::pair{linear, GL_LINEAR}}) {
        // A minifying filter without mipmaps lets a texture that has only level 0 be sampled; the
        // default filter would need the full chain.
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

ShaderStorage::~ShaderStorage()
{
    // The lambda carries copies of the names instead of `this`, so it does not depend on the
    // object when it runs.
    Details::DeleteOnOpenGLThread([programs = std::array<GLuint, 2>{blendableProgram, opaqueProgram},
                                   samplers = std::array<GLuint, 2>{nearest, linear}] {
        glDeleteSamplers(2, samplers.data());
        for (const GLuint program : programs)
            glDeleteProgram(program);
    });
}

// Only sets state; the caller binds its picture to texture unit 0 and draws. The sampler stays
// bound to that unit and overrides the filter and wrap settings of any texture there until the
// binding changes.
void ShaderStorage::UseCopyProgram(bool opaque, bool scaled) const
{
    Details::RequireOpenGLThread("ShaderStorage::UseCopyProgram");
    glUseProgram(opaque ? opaqueProgram : blendableProgram);
    glBindSampler(0, scaled ? linear : nearest);
}

}  // namespace Tarsil::Ogl
