// SPDX-License-Identifier: BSD-2-Clause
// Loading of the OpenGL bridge's module. Internal to the library.
#pragma once

#include "Internal/BridgeInterface.h"

namespace Tarsil::Proc {

// The operations of the bridge's module, loaded from the folder of the library's own file, by its
// full path (never through the search path), and kept loaded from then on. Null when the module
// does not load or lacks its entry point, with a warning that says why; the next call tries
// again. Thread-safe.
const BridgeModule* LoadBridgeModule();

}  // namespace Tarsil::Proc
