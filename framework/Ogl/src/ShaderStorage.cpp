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

const char* const fragmentSource = R"(#version 130
uniform sampler2D picture;
uniform bool opaque;
in vec2 coord;
out vec4 colour;
void main()
{
    vec4 texel = texture(picture, coord);
    colour = opaque ? vec4(texel.rgb, 1.0) : texel;
}
)";

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        glDeleteShader(shader);
        TARSIL_OGL_THROW("ShaderStorage: shader does not compile: " << log);
    }
    return shader;
}

GLuint Link()
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fragment = 0;
    try {
        fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // The attribute numbers that Mesh feeds.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texCoord");
    glBindFragDataLocation(program, 0, "colour");
    glLinkProgram(program);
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
    return program;
}

}  // namespace

ShaderStorage::ShaderStorage()
    : fbo((Details::RequireOpenGLThread("ShaderStorage::ShaderStorage"), Surface())), quad(Mesh::FullQuad())
{
    program = Link();
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    opaqueLocation = glGetUniformLocation(program, "opaque");
    glUseProgram(0);
    glGenSamplers(1, &nearest);
    glGenSamplers(1, &linear);
    for (const auto& [sampler, filter] : {std::pair{nearest, GL_NEAREST}, std::pair{linear, GL_LINEAR}}) {
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
}

ShaderStorage::~ShaderStorage()
{
    Details::DeleteOnOpenGLThread([program = program, samplers = std::array<GLuint, 2>{nearest, linear}] {
        glDeleteSamplers(2, samplers.data());
        glDeleteProgram(program);
    });
}

void ShaderStorage::UseCopyProgram(bool opaque, bool scaled) const
{
    Details::RequireOpenGLThread("ShaderStorage::UseCopyProgram");
    glUseProgram(program);
    glUniform1i(opaqueLocation, opaque ? 1 : 0);
    glBindSampler(0, scaled ? linear : nearest);
}

}  // namespace Tarsil::Ogl
