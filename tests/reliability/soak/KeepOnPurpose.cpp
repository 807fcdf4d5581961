// SPDX-License-Identifier: BSD-2-Clause
#include "KeepOnPurpose.h"

#include <GL/glew.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace soak {

namespace {

// The blocks kept so far, each holding the address of the one kept before it.
void* kept = nullptr;

}  // namespace

void KeepOnPurpose(size_t bytes)
{
    void* block = std::malloc(bytes < sizeof(void*) ? sizeof(void*) : bytes);
    if (!block)
        throw std::bad_alloc();
    std::memset(block, 0x5A, bytes);
    std::memcpy(block, &kept, sizeof(kept));
    kept = block;
}

void KeepTextureOnPurpose()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const unsigned char pixel[4] = {};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace soak
