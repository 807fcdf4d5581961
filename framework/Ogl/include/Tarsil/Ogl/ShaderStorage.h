// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// The programs, framebuffer and quad that frames are drawn with.
#pragma once

#include <Tarsil/Ogl/Mesh.h>
#include <Tarsil/Ogl/OglExport.h>
#include <Tarsil/Ogl/Surface.h>

#include <GL/glew.h>

namespace Tarsil::Ogl {

/// Made on the OpenGL thread (std::logic_error elsewhere, or when a shader does not build) and
/// used there by one drawing caller at a time; destroyed on any thread. Its programs sample the
/// frame's texture (texture unit 0) over the mesh; for 24-bit frames alpha is taken as 1 whatever
/// the texture's storage holds.
class TARSIL_OGL_API ShaderStorage {
public:
    ShaderStorage();
    ~ShaderStorage();
    ShaderStorage(const ShaderStorage&) = delete;
    ShaderStorage& operator=(const ShaderStorage&) = delete;

    /// The framebuffer surface to draw into (Surface::Attach a texture first). Drawing changes the
    /// framebuffer's attachment, hence a mutable surface from a const storage.
    Surface& FBO() const noexcept { return fbo; }
    /// A quad that covers the render target (Mesh::FullQuad).
    const Mesh& Quad() const noexcept { return quad; }

    /// Makes the copy program current with alpha taken from the texture or forced to 1, and
    /// binds the sampler of texture unit 0: bilinear when the picture is scaled, nearest when it
    /// is drawn texel for pixel (exact, and cheaper on software renderers). Frame::Draw uses it.
    void UseCopyProgram(bool opaque, bool scaled) const;

private:
    /// Made before the programs, so that a program that does not build leaves nothing behind.
    mutable Surface fbo;
    Mesh quad;
    GLuint blendableProgram = 0;  ///< alpha from the texture
    GLuint opaqueProgram = 0;     ///< alpha 1
    GLuint nearest = 0;
    GLuint linear = 0;
};

}  // namespace Tarsil::Ogl
