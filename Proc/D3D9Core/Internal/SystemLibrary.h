// SPDX-License-Identifier: BSD-2-Clause
// Loading of a system DLL from the system directory only. Internal to the library.
#pragma once

#include <Tarsil/Core/DyLib.h>

namespace Tarsil::Proc {

// Opens the system DLL `name` (a bare file name such as "d3d9.dll") into `library`, from the
// system directory and nowhere else: through LOAD_LIBRARY_SEARCH_SYSTEM32, or, where the loader
// does not take that flag (Windows 7 without its loader update answers ERROR_INVALID_PARAMETER),
// by the system directory's full path. Never falls back to the default search order, which would
// find a library of that name planted beside the executable or in the current folder. Returns
// whether the library is open; the last error tells why not.
bool OpenSystemLibrary(Tarsil::Core::DyLib& library, const char* name);

}  // namespace Tarsil::Proc
