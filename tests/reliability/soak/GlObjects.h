// SPDX-License-Identifier: BSD-2-Clause
// Live objects of the OpenGL context that the bridge draws with: what a transfer that forgets a
// texture, a framebuffer or a buffer would leave behind.
#pragma once

namespace soak {

// Textures, framebuffers, renderbuffers, buffers, vertex arrays, samplers and programs alive in the
// current context. Runs on the OpenGL thread.
long LiveGlObjects();

}  // namespace soak
