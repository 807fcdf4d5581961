// SPDX-License-Identifier: BSD-2-Clause
// Moves pixels between a Direct3D surface's memory and the OpenGL texture registered with it.
// Every function runs in the calling thread's current context, leaves the caller's texture
// binding and pixel-store state as they were, and reports an OpenGL error as false. GL errors
// that were pending before the call are consumed.
#pragma once

#include <windows.h>

#include <GL/gl.h>

namespace sim::wgl {

// 32-bit RGB pixels in CPU memory: `pitch` bytes from row to row; `format` GL_BGRA for
// A8R8G8B8 / X8R8G8B8 memory, GL_RGBA for A8B8G8R8 / X8B8G8R8.
struct SurfacePixels {
    void* bits;
    INT pitch;
    UINT width;
    UINT height;
    GLenum format;
};

// True when `name` is a texture that can be bound to GL_TEXTURE_2D.
bool IsTexture2D(GLuint name);
// Gives level 0 of the texture the surface's size and pixels, stored unsized GL_RGBA (which
// keeps BGRA data as it is on Mesa, where a sized GL_RGBA8 would convert every transfer).
bool DefineTexture(GLuint name, const SurfacePixels& pixels);
// True when level 0 of the texture still has the surface's size.
bool TextureFits(GLuint name, const SurfacePixels& pixels);
// Surface memory into the texture, and back.
bool Upload(GLuint name, const SurfacePixels& pixels);
bool ReadBack(GLuint name, const SurfacePixels& pixels);

}  // namespace sim::wgl
