// SPDX-License-Identifier: BSD-2-Clause
#include "ExitHolder.h"

#include "KeptDevice.h"

namespace {

// Holds no device until opened; unopened, its destructor does nothing.
exittest::KeptDevice kept;

}  // namespace

void KeepDeviceInLibrary()
{
    // Exceptions pass to the caller.
    kept.Open();
}
