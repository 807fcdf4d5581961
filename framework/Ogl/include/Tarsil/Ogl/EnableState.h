// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// A scoped glEnable.
#pragma once

#include <Tarsil/Ogl/OglExport.h>

namespace Tarsil::Ogl {

/// Enables an OpenGL capability (GL_BLEND, ...) for its lifetime: glEnable on construction,
/// glDisable on destruction. Made on the OpenGL thread (std::logic_error elsewhere) and destroyed
/// there.
class TARSIL_OGL_API EnableState {
public:
    /// glEnable(`capability`).
    explicit EnableState(unsigned int capability);
    /// glDisable of the capability.
    ~EnableState();
    EnableState(const EnableState&) = delete;
    EnableState& operator=(const EnableState&) = delete;

private:
    unsigned int capability;
};

}  // namespace Tarsil::Ogl
