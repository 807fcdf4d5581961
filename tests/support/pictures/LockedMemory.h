// SPDX-License-Identifier: BSD-2-Clause
// Checks that a locked frame's plane views stay inside the memory that its surface's lock maps.
#pragma once

#include <D3D9Core/DataVideoD3D9.h>

#include <string>

namespace testsupport::pictures {

// Empty when every plane view of the locked `frame` lies inside the mapped memory (the lock's
// pitch times the surface's rows, NV12's chroma rows included), or when the surface cannot be
// described; otherwise which view reaches outside.
std::string ViewsOutsideLock(Tarsil::Proc::DataVideoD3D9& frame);

}  // namespace testsupport::pictures
