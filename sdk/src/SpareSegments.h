// Storage segments let go by one results store, kept a few at a time for the
// next to take. A parted run makes and drops a store per part, and a long
// run frees its frames as it goes: a segment reused costs neither the page
// faults of fresh memory nor the unmapping, which interrupts every core the
// process runs on (large blocks are mappings of their own, see the host's
// allocator settings).
#pragma once

#include <cstddef>

namespace sdkhost {

// A kept segment of exactly `bytes`, or null.
void* TakeSpareSegment(std::size_t bytes);
// Keeps `segment` (of `bytes`) for the next, or frees it when as much is
// kept as the bound allows.
void GiveSpareSegment(void* segment, std::size_t bytes);

} // namespace sdkhost
