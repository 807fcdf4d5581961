// SPDX-License-Identifier: BSD-2-Clause
// Leaks made on purpose, for the soak's test of itself: plain heap memory that no live-object count
// sees, and OpenGL objects too small for the bytes in use to show.
#pragma once

#include <cstddef>

namespace soak {

// Whether step `step` (counted from 0) of a phase that leaks every `every` steps leaks; never for 0.
inline bool Due(unsigned every, unsigned step)
{
    return every != 0 && (step + 1) % every == 0;
}

// Allocates `bytes`, writes them and keeps them until the process ends.
void KeepOnPurpose(size_t bytes);

// Makes a 1x1 texture in the current OpenGL context and never deletes it. Runs on the OpenGL thread.
void KeepTextureOnPurpose();

}  // namespace soak
