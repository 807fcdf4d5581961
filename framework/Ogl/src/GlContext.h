// SPDX-License-Identifier: BSD-2-Clause
// The platform's headless OpenGL context, behind one interface.
#pragma once

#include <memory>

namespace Tarsil::Ogl {

// A context current on the thread that made it, for as long as the object lives; destroyed on
// that same thread. Made by the platform's file (EglContext.cpp, WglContext.cpp).
class GlContext {
public:
    virtual ~GlContext() = default;

    // Makes a context and makes it current on the calling thread. Throws std::logic_error
    // naming the call that failed.
    static std::unique_ptr<GlContext> CreateCurrent();
};

}  // namespace Tarsil::Ogl
