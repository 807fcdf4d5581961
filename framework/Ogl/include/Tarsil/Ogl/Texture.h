// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// An OpenGL texture name owned by one object.
#pragma once

#include <Tarsil/Ogl/OglExport.h>

#include <GL/glew.h>

namespace Tarsil::Ogl {

/// Generates a 2D texture name on construction and deletes it on destruction. Made on the
/// OpenGL thread (std::logic_error elsewhere); destroyed on any thread: elsewhere the deletion is
/// handed to the OpenGL thread. Its storage is given by its owner (Frame::Allocate) or by the
/// platform (a WGL_NV_DX_interop registration).
class TARSIL_OGL_API Texture {
public:
    Texture();
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /// The texture's name.
    GLuint GetName() const noexcept { return name; }

private:
    GLuint name = 0;
};

}  // namespace Tarsil::Ogl
