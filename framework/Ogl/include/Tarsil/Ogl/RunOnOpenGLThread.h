// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// Running a piece of work on the OpenGL thread and waiting for it.
#pragma once

#include <Tarsil/Ogl/OglExport.h>

#include <functional>

namespace Tarsil::Ogl {

/// Calls `work` on the OpenGL thread and returns when it has finished: directly when the caller
/// is on that thread, otherwise through a task that the caller waits for. What `work` throws is
/// rethrown here; so is the std::logic_error of a task that the service could not run.
TARSIL_OGL_API void RunOnOpenGLThread(const std::function<void()>& work);

}  // namespace Tarsil::Ogl
