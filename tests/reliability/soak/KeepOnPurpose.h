// A leak made on purpose, for the soak's test of itself: plain heap memory that the program keeps,
// which no live-object count sees.
#pragma once

#include <cstddef>

namespace soak {

// Allocates `bytes`, writes them and keeps them until the process ends.
void KeepOnPurpose(size_t bytes);

}  // namespace soak
