// SPDX-License-Identifier: BSD-2-Clause
/// @file
/// The kind of copy that IDataVideo::Clone is asked for.
#pragma once

namespace Tarsil {

/// What a clone shares with its original.
enum class CloneMode : int {
    Shallow = 0,          ///< shares the pixels, read-only
    ShallowWritable = 1,  ///< shares the pixels, writable
    Deep = 2,             ///< copies the pixels
};

static_assert(sizeof(CloneMode) == 4, "CloneMode is 32 bits wide");

}  // namespace Tarsil
