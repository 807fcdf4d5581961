// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/Mesh.h>

#include "DeleteOnOpenGLThread.h"
#include "OglErrors.h"

#include <cstddef>

namespace Tarsil::Ogl {

// Keeps a triangle strip in OpenGL buffers and draws it. The constructor uploads the vertices once
// and records their layout in a vertex array, with x and y as attribute 0 and u and v as attribute
// 1, so Draw only has to bind that array. Both must run on the OpenGL thread.
Mesh::Mesh(const std::vector<Vertex>& strip)
{
    Details::RequireOpenGLThread("Mesh::Mesh");
    if (strip.size() < 3) {
        TARSIL_OGL_THROW("Mesh::Mesh: a strip needs at least 3 vertices, got " << strip.size());
    }
    count = static_cast<GLsizei>(strip.size());
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(strip.size() * sizeof(Vertex)), strip.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

Mesh::~Mesh()
{
    // Captures copies of the two names, not the mesh, so the deletion does not depend on members
    // that are being destroyed.
    Details::DeleteOnOpenGLThread([vertexArray = vertexArray, buffer = buffer] {
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &buffer);
    });
}

// The corner order matters for a strip: vertices 0, 1, 2 and 1, 2, 3 form the two triangles that
// cover the viewport.
std::vector<Mesh::Vertex> Mesh::FullQuad()
{
    // Target row 0 is at y = -1 (framebuffer rows count upwards, as texture rows do), and it
    // samples texture row 0 at v = 0.
    return {{-1.f, -1.f, 0.f, 0.f}, {1.f, -1.f, 1.f, 0.f}, {-1.f, 1.f, 0.f, 1.f}, {1.f, 1.f, 1.f, 1.f}};
}

void Mesh::Draw() const
{
    Details::RequireOpenGLThread("Mesh::Draw");
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
    glBindVertexArray(0);
}

}  // namespace Tarsil::Ogl
