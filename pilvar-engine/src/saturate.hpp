#pragma once
// Counts the page receives as unsigned 32-bit numbers stop at the largest.

#include <cstdint>
#include <limits>

namespace pilvar::engine {

constexpr std::uint32_t saturate_u32(std::uint64_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(n);
}

}  // namespace pilvar::engine
