// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// What a task needs of the OpenGL thread.
#pragma once

namespace Tarsil::Ogl {

/// Context (1): the task makes OpenGL and WGL calls in the service's context, which is current
/// while it runs. The only capability the service offers; DoBackgroundTask refuses others.
enum class OglCapability : unsigned int {
    Context = 1,  ///< OpenGL and WGL calls in the service's context
};

}  // namespace Tarsil::Ogl
