#pragma once
// Decoding of UTF-8 text by character. Ill-formed input never stops a reader:
// each maximal ill-formed subsequence decodes as one U+FFFD character of its
// own length, so every byte belongs to exactly one character and slices taken
// at character boundaries always concatenate back to the input.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "selvo/utils/utf8.hpp"

namespace selvo::syntax::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

struct Decoded {
  char32_t c;
  std::uint8_t len;  // bytes consumed, 1 to 4
};

namespace detail {
Decoded decode_slow(std::string_view text, std::size_t pos);
std::size_t prev_boundary_slow(std::string_view text, std::size_t pos);
}  // namespace detail

// The character starting at `pos` (< text.size()).
inline Decoded decode(std::string_view text, std::size_t pos) {
  auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, 1};
  return detail::decode_slow(text, pos);
}

// The start of the character that ends at `pos` (0 < pos <= text.size(), pos
// on a boundary).
inline std::size_t prev_boundary(std::string_view text, std::size_t pos) {
  if (static_cast<unsigned char>(text[pos - 1]) < 0x80) return pos - 1;
  return detail::prev_boundary_slow(text, pos);
}

// The largest character boundary at or before `pos`, which is clamped to the
// text's length first.
std::size_t floor_boundary(std::string_view text, std::size_t pos);

// Number of characters in the text.
std::size_t count_chars(std::string_view text);

using utils::utf8::append;

// Byte length of the encoding of a scalar value.
constexpr std::size_t encoded_len(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

}  // namespace selvo::syntax::utf8
