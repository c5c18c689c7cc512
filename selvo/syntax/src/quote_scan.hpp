#pragma once
// Finding the end of a string literal's run of plain bytes, eight bytes at a
// time: the strings of generated code (the cells of a converted table) are
// short, so most end within the first word looked at.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace selvo::syntax {

// The first position from `pos` on that holds a quote or a backslash, or
// the text's size when there is none.
inline std::size_t find_quote_or_backslash(std::string_view text, std::size_t pos) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    // The high bit of every byte that is zero, and perhaps of bytes above
    // the first zero one (a borrow runs upwards), so the lowest set bit is
    // exact.
    const auto zero_bytes = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    for (; pos + sizeof(std::uint64_t) <= text.size(); pos += sizeof(std::uint64_t)) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + pos, sizeof word);
      const std::uint64_t found = zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
      if (found != 0) return pos + static_cast<std::size_t>(std::countr_zero(found)) / 8;
    }
  }
  while (pos < text.size() && text[pos] != '"' && text[pos] != '\\') ++pos;
  return pos;
}

}  // namespace selvo::syntax
