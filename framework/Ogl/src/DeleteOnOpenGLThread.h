// SPDX-License-Identifier: BSD-2-Clause
// Freeing OpenGL objects from whichever thread drops their owner.
#pragma once

#include <functional>

namespace Tarsil::Ogl::Details {

// Runs `deletion` now on the OpenGL thread, or queues it there without waiting. Dropped when
// the OpenGL thread has shut down (its context, and every object in it, is gone then). Never
// throws.
void DeleteOnOpenGLThread(std::function<void()> deletion) noexcept;

}  // namespace Tarsil::Ogl::Details
