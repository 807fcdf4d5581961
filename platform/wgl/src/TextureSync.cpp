// SPDX-License-Identifier: BSD-2-Clause
#define GL_GLEXT_PROTOTYPES 1
#include "TextureSync.h"

#include <GL/glext.h>

namespace sim::wgl {
namespace {

void DrainErrors()
{
    // Each glGetError call clears one recorded error. The bound ends the loop where the call keeps
    // answering with an error, as it can without a current context.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Binds the texture to GL_TEXTURE_2D with tight 32-bit rows of the surface's pitch and no pixel
// buffers, and puts back what the caller had when it goes.
class TextureScope {
public:
    TextureScope(GLuint name, const SurfacePixels* pixels)
    {
        // Old errors go first, so that the later glGetError checks see only what happened inside
        // this scope.
        DrainErrors();
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        for (size_t i = 0; i < kStates; ++i)
            glGetIntegerv(kStateNames[i], &saved[i]);
        // With a pixel buffer bound, OpenGL would take the `bits` pointer of a transfer as an
        // offset into that buffer.
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // OpenGL counts the row length in pixels, not bytes: a pitch of 1024 gives 256. Zero means
        // that rows are as long as the image is wide.
        const GLint rowLength = pixels != nullptr ? pixels->pitch / 4 : 0;
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glBindTexture(GL_TEXTURE_2D, name);
        // Binding fails when the name already belongs to another target, such as a cube map.
        // Callers must ask Bound() before they touch the texture, or they would work on the one
        // bound before.
        bound = glGetError() == GL_NO_ERROR;
    }

    ~TextureScope()
    {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding));
        for (size_t i = 0; i < kStates; ++i) {
            // The two buffer bindings can be queried like the other states but not set with
            // glPixelStorei, so they go back through glBindBuffer.
            if (kStateNames[i] == GL_PIXEL_UNPACK_BUFFER_BINDING)
                glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(saved[i]));
            else if (kStateNames[i] == GL_PIXEL_PACK_BUFFER_BINDING)
                glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(saved[i]));
            else
                glPixelStorei(kStateNames[i], saved[i]);
        }
    }

    // A copy would restore the saved state a second time, possibly over newer state.
    TextureScope(const TextureScope&) = delete;
    TextureScope& operator=(const TextureScope&) = delete;

    bool Bound() const { return bound; }

    bool LevelZeroIs(UINT width, UINT height) const
    {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        return glGetError() == GL_NO_ERROR && w == static_cast<GLint>(width) && h == static_cast<GLint>(height);
    }

private:
    static constexpr size_t kStates = 10;
    // Apart from the texture binding, each state the constructor changes must be listed here, or
    // the change would leak to the caller. `saved` uses the same order.
    static constexpr GLenum kStateNames[kStates] = {
        GL_PIXEL_UNPACK_BUFFER_BINDING,
        GL_PIXEL_PACK_BUFFER_BINDING,
        GL_UNPACK_ROW_LENGTH,
        GL_PACK_ROW_LENGTH,
        GL_UNPACK_ALIGNMENT,
        GL_PACK_ALIGNMENT,
        GL_UNPACK_SKIP_ROWS,
        GL_UNPACK_SKIP_PIXELS,
        GL_PACK_SKIP_ROWS,
        GL_PACK_SKIP_PIXELS,
    };
    GLint binding = 0;
    GLint saved[kStates] = {};
    bool bound = false;
};

}  // namespace

bool IsTexture2D(GLuint name)
{
    // Zero is the default texture, not a named one. glIsTexture is also false for a name from
    // glGenTextures that has never been bound, so the caller must bind it once first.
    if (name == 0 || glIsTexture(name) != GL_TRUE)
        return false;
    TextureScope scope(name, nullptr);
    return scope.Bound();
}

bool DefineTexture(GLuint name, const SurfacePixels& pixels)
{
    TextureScope scope(name, &pixels);
    if (!scope.Bound())
        return false;
    // This allocates level 0 anew, so whatever size and contents it had before are lost.
    glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(pixels.width), static_cast<GLsizei>(pixels.height), 0,
        pixels.format, GL_UNSIGNED_BYTE, pixels.bits);
    return glGetError() == GL_NO_ERROR;
}

bool TextureFits(GLuint name, const SurfacePixels& pixels)
{
    if (name == 0 || glIsTexture(name) != GL_TRUE)
        return false;
    TextureScope scope(name, &pixels);
    return scope.Bound() && scope.LevelZeroIs(pixels.width, pixels.height);
}

bool Upload(GLuint name, const SurfacePixels& pixels)
{
    TextureScope scope(name, &pixels);
    if (!scope.Bound() || !scope.LevelZeroIs(pixels.width, pixels.height))
        return false;
    // This writes into the existing storage and cannot resize it, hence the size check above.
    glTexSubImage2D(
        GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(pixels.width), static_cast<GLsizei>(pixels.height), pixels.format,
        GL_UNSIGNED_BYTE, pixels.bits);
    return glGetError() == GL_NO_ERROR;
}

bool ReadBack(GLuint name, const SurfacePixels& pixels)
{
    TextureScope scope(name, &pixels);
    // glGetTexImage writes the whole level: a texture resized since registration would overrun.
    if (!scope.Bound() || !scope.LevelZeroIs(pixels.width, pixels.height))
        return false;
    glGetTexImage(GL_TEXTURE_2D, 0, pixels.format, GL_UNSIGNED_BYTE, pixels.bits);
    return glGetError() == GL_NO_ERROR;
}

}  // namespace sim::wgl
