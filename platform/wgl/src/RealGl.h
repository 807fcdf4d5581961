// SPDX-License-Identifier: BSD-2-Clause
// The system's OpenGL entry points that the stand-in replaces (glGetString), reached past the
// stand-in's own definition, and the test for a current context that every interop call makes.
#pragma once

#include <windows.h>

#include <GL/gl.h>

namespace sim::wgl {

// The real glGetString, untraced and never failed by an injected fault.
const GLubyte* RealGetString(GLenum name);

// True when the calling thread has a current OpenGL context: with none, the GL dispatch answers
// glGetString with null.
bool HasCurrentContext();

}  // namespace sim::wgl
