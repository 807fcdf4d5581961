// SPDX-License-Identifier: BSD-2-Clause
// GLEW's set-up in the OpenGL thread's context.
#pragma once

namespace Tarsil::Ogl::Details {

// Loads GLEW's OpenGL entry points and its WGL extensions for the current context. Throws
// std::logic_error when the OpenGL entry points do not load.
void InitialiseGlew();

}  // namespace Tarsil::Ogl::Details
