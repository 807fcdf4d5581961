// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Vertices that a frame is drawn with.
#pragma once

#include <Tarsil/Ogl/OglExport.h>

#include <GL/glew.h>

#include <vector>

namespace Tarsil::Ogl {

/// A triangle strip in a vertex array and buffer of its own: per vertex a position in normalised
/// device coordinates (attribute 0) and a texture coordinate (attribute 1). Made and drawn on
/// the OpenGL thread (std::logic_error elsewhere); destroyed on any thread, as Texture is.
class TARSIL_OGL_API Mesh {
public:
    /// One vertex of the strip.
    struct Vertex {
        float x;  ///< position, -1 to 1, left to right
        float y;  ///< position, -1 to 1, bottom to top
        float u;  ///< texture coordinate, 0 to 1, first to last column
        float v;  ///< texture coordinate, 0 to 1; v = 0 is the texture's first row
    };

    /// Uploads the vertices of a triangle strip.
    explicit Mesh(const std::vector<Vertex>& strip);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    /// The quad that covers the whole render target with the whole texture, row for row: the
    /// texture's first row lands in the first row of the target (no vertical flip).
    static std::vector<Vertex> FullQuad();

    /// Draws the strip with the current program.
    void Draw() const;

private:
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    GLsizei count = 0;
};

}  // namespace Tarsil::Ogl
