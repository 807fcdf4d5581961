// Leaks made on purpose, for the soak's test of itself: plain heap memory that no live-object count
// sees, and OpenGL objects too small for the bytes in use to show.
#pragma once

#include <cstddef>

namespace soak {

// Allocates `bytes`, writes them and keeps them until the process ends.
void KeepOnPurpose(size_t bytes);

// Makes a 1x1 texture in the current OpenGL context and never deletes it. Runs on the OpenGL thread.
void KeepTextureOnPurpose();

}  // namespace soak
