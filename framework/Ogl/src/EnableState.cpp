// SPDX-License-Identifier: BSD-2-Clause
#include <Tarsil/Ogl/EnableState.h>

#include "OglErrors.h"

#include <GL/glew.h>

namespace Tarsil::Ogl {

// Enables one OpenGL capability for the lifetime of an object: the constructor calls glEnable and
// the destructor calls glDisable.
EnableState::EnableState(unsigned int capability) : capability(capability)
{
    Details::RequireOpenGLThread("EnableState::EnableState");
    glEnable(capability);
}

EnableState::~EnableState()
{
    glDisable(capability);
}

}  // namespace Tarsil::Ogl
