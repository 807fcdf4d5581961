#include "KeepOnPurpose.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace soak {

namespace {

// The blocks kept so far, each holding the address of the one kept before it.
void* kept = nullptr;

}  // namespace

void KeepOnPurpose(size_t bytes)
{
    void* block = std::malloc(bytes < sizeof(void*) ? sizeof(void*) : bytes);
    if (!block)
        throw std::bad_alloc();
    std::memset(block, 0x5A, bytes);
    std::memcpy(block, &kept, sizeof(kept));
    kept = block;
}

}  // namespace soak
