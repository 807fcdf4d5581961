// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// A framebuffer object that draws into a texture.
#pragma once

#include <Tarsil/Ogl/OglExport.h>
#include <Tarsil/Ogl/Texture.h>

#include <GL/glew.h>

namespace Tarsil::Ogl {

/// Owns one framebuffer object. Made and used on the OpenGL thread (std::logic_error elsewhere);
/// destroyed on any thread, as Texture is.
class TARSIL_OGL_API Surface {
public:
    Surface();
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    /// Makes `texture` (level 0) the colour target, binds the framebuffer for drawing and reading
    /// and sets the viewport to the texture's size, so that the following drawing covers the
    /// whole texture. Throws std::logic_error when the texture has no storage or the framebuffer
    /// is not complete with it.
    void Attach(Texture& texture);

    /// The framebuffer object's name.
    GLuint GetName() const noexcept { return name; }

private:
    GLuint name = 0;
};

}  // namespace Tarsil::Ogl
