// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// A picture in OpenGL textures.
#pragma once

#include <Tarsil/Ogl/Mesh.h>
#include <Tarsil/Ogl/OglExport.h>
#include <Tarsil/Ogl/ShaderStorage.h>
#include <Tarsil/Ogl/Texture.h>

#include <Tarsil/Conf/PixFmt.h>
#include <Tarsil/Core/RefCount.h>

#include <boost/intrusive_ptr.hpp>

#include <cstddef>
#include <memory>

namespace Tarsil::Ogl {

/// Counted; made empty by Create (any thread), given storage by Allocate. One texture for the
/// packed formats handled: PixFmt::BGRA as an unsized GL_RGBA texture fed BGRA bytes (stored as
/// they are on Mesa, no conversion), PixFmt::BGR24 and PixFmt::RGB24 as GL_RGB textures fed B, G,
/// R or R, G, B bytes. Everything but Create, the getters and the destructor runs on the OpenGL
/// thread only and throws std::logic_error elsewhere; the textures are freed on the OpenGL thread
/// whichever thread drops the last reference.
class TARSIL_OGL_API Frame : public IRefCountable {
public:
    /// An empty frame (no texture); any thread.
    static boost::intrusive_ptr<Frame> Create();

    unsigned int AddRef() const override;
    unsigned int GetRefCount() const override;
    unsigned int Release() const override;

    /// Gives the frame a new texture of `format` and size (contents undefined), replacing the
    /// storage it had. Throws std::logic_error for another format, a size of 0 or one OpenGL
    /// refuses; the frame is then as before.
    void Allocate(PixFmt format, unsigned int width, unsigned int height);

    /// The first texture, or null before Allocate.
    Texture* GetFirstTexture() const noexcept { return texture.get(); }
    /// The width given to Allocate; 0 before.
    unsigned int GetWidth() const noexcept { return width; }
    /// The height given to Allocate; 0 before.
    unsigned int GetHeight() const noexcept { return height; }
    /// The format given to Allocate.
    PixFmt GetFormat() const noexcept { return format; }

    /// Draws the picture over the current render target with `mesh` and the storage's program,
    /// blending as the caller has set it. Throws std::logic_error before Allocate.
    void Draw(const Mesh& mesh, const ShaderStorage& shaders) const;

    /// Whole-picture copies from and to memory: rows of the frame's format (4 or 3 bytes a pixel,
    /// byte order as the format's name), first row first, `pitch` bytes apart (at least one row).
    /// Throw std::logic_error before Allocate, for a null pointer or a short pitch.
    void Upload(const void* pixels, std::size_t pitch);
    /// The texture's picture into `pixels`, as Upload takes it.
    void ReadBack(void* pixels, std::size_t pitch) const;

protected:
    Frame() = default;
    ~Frame() override;

private:
    RefCountImpl refs;
    std::unique_ptr<Texture> texture;
    PixFmt format = PixFmt::BGRA;
    unsigned int width = 0;
    unsigned int height = 0;
};

}  // namespace Tarsil::Ogl
