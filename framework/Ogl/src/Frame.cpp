// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/Frame.h>

#include "OglErrors.h"

#include <cstring>
#include <vector>

namespace Tarsil::Ogl {
namespace {

// Keeps an image of packed 8-bit pixels in a 2D texture, moves it to and from CPU memory and draws
// it. Allocate creates the texture and records its format and size; Upload fills it, Draw renders
// it through a mesh and a copy program, and ReadBack copies it out. These four must run on the
// OpenGL thread, and the last three throw while there is no texture. The layout table ties a pixel
// format to its OpenGL formats and pixel size, from which the row checks are computed.
struct Layout {
    GLint internalFormat;
    GLenum dataFormat;
    std::size_t bytesPerPixel;
    bool opaque;  // no alpha in the format: drawn with alpha 1
};

// BGRA goes into an unsized GL_RGBA texture: Mesa then keeps the bytes as they come, where a
// sized GL_RGBA8 would convert every upload and read-back on the CPU.
bool FindLayout(PixFmt format, Layout& layout)
{
    switch (format) {
        case PixFmt::BGRA:
            layout = {GL_RGBA, GL_BGRA, 4, false};
            return true;
        case PixFmt::BGR24:
            layout = {GL_RGB, GL_BGR, 3, true};
            return true;
        case PixFmt::RGB24:
            layout = {GL_RGB, GL_RGB, 3, true};
            return true;
        default:
            return false;
    }
}

// Expects a format that FindLayout knows, which Allocate makes sure of before it stores one. For
// another format the layout stays all zero, and RowLength would then divide by zero.
Layout LayoutOf(PixFmt format)
{
    Layout layout{};
    FindLayout(format, layout);
    return layout;
}

// glGetError returns one recorded error at a time, so it is read until none is left. Without this,
// Allocate could blame its own texture for an error left by an earlier call.
void DrainGlErrors()
{
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Row length in pixels for glPixelStorei, or 0 when the pitch is no whole number of pixels.
GLint RowLength(std::size_t pitch, std::size_t bytesPerPixel)
{
    // With 3 bytes per pixel, a pitch of 18 gives 6 pixels, while 16 leaves a remainder and gives
    // 0. The result 0 is free for this use because callers first refuse a pitch shorter than a
    // row.
    return pitch % bytesPerPixel == 0 ? static_cast<GLint>(pitch / bytesPerPixel) : 0;
}

}  // namespace

boost::intrusive_ptr<Frame> Frame::Create()
{
    return new Frame();
}

Frame::~Frame() = default;

unsigned int Frame::AddRef() const
{
    return refs.AddRefImpl();
}

unsigned int Frame::GetRefCount() const
{
    return refs.GetRefCountImpl();
}

unsigned int Frame::Release() const
{
    // The count is kept in a local because the object, and the counter in it, are gone after the
    // delete.
    const unsigned int left = refs.ReleaseImpl();
    if (left == 0) {
        delete this;
    }
    return left;
}

void Frame::Allocate(PixFmt newFormat, unsigned int newWidth, unsigned int newHeight)
{
    Details::RequireOpenGLThread("Frame::Allocate");
    Layout layout{};
    if (!FindLayout(newFormat, layout)) {
        TARSIL_OGL_THROW("Frame::Allocate: unsupported pixel format " << static_cast<int>(newFormat));
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // Checked while still unsigned, before the casts to GLsizei. With a maximum of 16384, a side
    // of 16384 passes and 16385 is refused.
    if (newWidth == 0 || newHeight == 0 || newWidth > static_cast<unsigned int>(maxSize) ||
        newHeight > static_cast<unsigned int>(maxSize)) {
        TARSIL_OGL_THROW(
            "Frame::Allocate: size " << newWidth << "x" << newHeight << " outside 1 to " << maxSize << " a side");
    }
    // Built in a local first: if a later step throws, the frame keeps its previous texture, format
    // and size, and the new texture is dropped.
    auto made = std::make_unique<Texture>();
    DrainGlErrors();
    glBindTexture(GL_TEXTURE_2D, made->GetName());
    // Only level 0 is ever given, and the default minifying filter needs mipmaps: without this
    // line the texture would be incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamped so that linear filtering at a border does not blend in pixels from the opposite
    // edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The null pointer reserves storage without filling it; the pixels are undefined until
    // something writes them.
    glTexImage2D(
        GL_TEXTURE_2D, 0, layout.internalFormat, static_cast<GLsizei>(newWidth), static_cast<GLsizei>(newHeight), 0,
        layout.dataFormat, GL_UNSIGNED_BYTE, nullptr);
    const GLenum error = glGetError();
    glBindTexture(GL_TEXTURE_2D, 0);
    if (error != GL_NO_ERROR) {
        TARSIL_OGL_THROW("Frame::Allocate: glTexImage2D " << newWidth << "x" << newHeight << " failed: " << error);
    }
    texture = std::move(made);
    format = newFormat;
    width = newWidth;
    height = newHeight;
}

void Frame::Draw(const Mesh& mesh, const ShaderStorage& shaders) const
{
    Details::RequireOpenGLThread("Frame::Draw");
    if (!texture) {
        TARSIL_OGL_THROW("Frame::Draw: the frame has no texture (not allocated)");
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Only the viewport's size counts, not its origin: a 1920x1080 frame drawn into a 1280x720
    // viewport is scaled, at 1920x1080 it is not.
    const bool scaled = viewport[2] != static_cast<GLint>(width) || viewport[3] != static_cast<GLint>(height);
    shaders.UseCopyProgram(LayoutOf(format).opaque, scaled);
    // Selects unit 0 so that the texture bind and unbind below act on the same unit as the
    // glBindSampler call.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture->GetName());
    mesh.Draw();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindSampler(0, 0);
    glUseProgram(0);
}

void Frame::Upload(const void* pixels, std::size_t pitch)
{
    Details::RequireOpenGLThread("Frame::Upload");
    if (!texture) {
        TARSIL_OGL_THROW("Frame::Upload: the frame has no texture (not allocated)");
    }
    const Layout layout = LayoutOf(format);
    if (pixels == nullptr || pitch < width * layout.bytesPerPixel) {
        TARSIL_OGL_THROW(
            "Frame::Upload: " << (pixels == nullptr ? "null pixels" : "pitch shorter than a row") << " (pitch " << pitch
                              << ", row " << width * layout.bytesPerPixel << " bytes)");
    }
    glBindTexture(GL_TEXTURE_2D, texture->GetName());
    // The default alignment of 4 would round each row's start up: rows of 15 bytes would be read
    // 16 apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const GLint rowLength = RowLength(pitch, layout.bytesPerPixel);
    if (rowLength != 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
        glTexSubImage2D(
            GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), layout.dataFormat,
            GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        // No row length can express this pitch, so each row is sent by itself. For 5 pixels of 3
        // bytes at pitch 16, row 2 is read from byte 32.
        const auto* rows = static_cast<const unsigned char*>(pixels);
        for (unsigned int row = 0; row < height; ++row) {
            glTexSubImage2D(
                GL_TEXTURE_2D, 0, 0, static_cast<GLint>(row), static_cast<GLsizei>(width), 1, layout.dataFormat,
                GL_UNSIGNED_BYTE, rows + row * pitch);
        }
    }
    // Pixel store settings belong to the context, so they go back to the OpenGL defaults for later
    // transfers.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Frame::ReadBack(void* pixels, std::size_t pitch) const
{
    Details::RequireOpenGLThread("Frame::ReadBack");
    if (!texture) {
        TARSIL_OGL_THROW("Frame::ReadBack: the frame has no texture (not allocated)");
    }
    const Layout layout = LayoutOf(format);
    const std::size_t rowBytes = width * layout.bytesPerPixel;
    if (pixels == nullptr || pitch < rowBytes) {
        TARSIL_OGL_THROW(
            "Frame::ReadBack: " << (pixels == nullptr ? "null pixels" : "pitch shorter than a row") << " (pitch "
                                << pitch << ", row " << rowBytes << " bytes)");
    }
    glBindTexture(GL_TEXTURE_2D, texture->GetName());
    // glGetTexImage writes the size of the storage, which the platform may have replaced.
    GLint storedWidth = 0;
    GLint storedHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &storedWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &storedHeight);
    if (storedWidth != static_cast<GLint>(width) || storedHeight != static_cast<GLint>(height)) {
        glBindTexture(GL_TEXTURE_2D, 0);
        TARSIL_OGL_THROW(
            "Frame::ReadBack: the texture holds " << storedWidth << "x" << storedHeight << ", the frame is " << width
                                                  << "x" << height);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const GLint rowLength = RowLength(pitch, layout.bytesPerPixel);
    if (rowLength != 0) {
        glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
        glGetTexImage(GL_TEXTURE_2D, 0, layout.dataFormat, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    } else {
        // glGetTexImage returns only whole images, so the rows arrive packed and are then spread
        // out. With 15-byte rows and pitch 16, row 1 moves from byte 15 to byte 16; the padding in
        // the caller's buffer stays untouched.
        std::vector<unsigned char> tight(rowBytes * height);
        glGetTexImage(GL_TEXTURE_2D, 0, layout.dataFormat, GL_UNSIGNED_BYTE, tight.data());
        auto* rows = static_cast<unsigned char*>(pixels);
        for (unsigned int row = 0; row < height; ++row) {
            std::memcpy(rows + row * pitch, tight.data() + row * rowBytes, rowBytes);
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace Tarsil::Ogl
