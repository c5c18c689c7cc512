#pragma once
// Zero-filled memory for large tables that are read at random (the index of
// an OrderedMap). Blocks of a few megabytes come straight from the system,
// already zero and, where the system offers it, backed by huge pages: a
// look-up then seldom misses the translation cache as well as the data
// cache. Smaller blocks come from the heap.

#include <cstddef>

namespace selvo::utils {

// Throws std::bad_alloc when no memory is left. A size of 0 gives nullptr.
void* allocate_zeroed(std::size_t bytes);
// Frees a block of allocate_zeroed, given the same size.
void free_zeroed(void* block, std::size_t bytes) noexcept;

}  // namespace selvo::utils
