// SPDX-License-Identifier: BSD-2-Clause
// What the process holds: the bytes in use in glibc's allocator, which change with what the program
// keeps, and resident memory, which also steps when the allocator maps or unmaps an arena's heap.
#pragma once

namespace soak {

// Bytes in use in glibc's allocator, all arenas: allocated chunks plus chunks mapped on their own
// (mallinfo2's uordblks + hblkhd). Memory that a library maps itself is not counted.
long long BytesInUse();

// Resident memory of the process.
long long ResidentBytes();

}  // namespace soak
