// SPDX-License-Identifier: BSD-2-Clause
#include <D3D9Core/Version.h>

namespace Tarsil::Proc {

// Compiled into the library, so that it names the build that was loaded, not the caller's headers.
const char* D3D9CoreVersion() noexcept
{
    return D3D9CORE_VERSION_TEXT;
}

}  // namespace Tarsil::Proc
