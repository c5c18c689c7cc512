#include "selvo/syntax/utf8.hpp"

#include <unicode/utf8.h>

namespace selvo::syntax::utf8 {
namespace {

bool is_trail(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

namespace detail {

Decoded decode_slow(std::string_view text, std::size_t pos) {
  // U8_NEXT consumes a maximal ill-formed subsequence in one step and never
  // takes a byte that cannot be a trail byte, so a non-trail byte always
  // starts a character.
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  std::int32_t i = 0;
  std::int32_t length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - pos, 4));
  UChar32 c = 0;
  U8_NEXT(s + pos, i, length, c);
  return {c < 0 ? replacement : static_cast<char32_t>(c), static_cast<std::uint8_t>(i)};
}

std::size_t prev_boundary_slow(std::string_view text, std::size_t pos) {
  std::size_t q = pos - 1;
  for (int steps = 0; steps < 3 && q > 0 && is_trail(text[q]); ++steps) --q;
  if (is_trail(text[q])) return pos - 1;
  return q + decode(text, q).len == pos ? q : pos - 1;
}

}  // namespace detail

std::size_t floor_boundary(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return text.size();
  if (!is_trail(text[pos])) return pos;
  std::size_t q = pos;
  for (int steps = 0; steps < 3 && q > 0 && is_trail(text[q]); ++steps) --q;
  if (is_trail(text[q])) return pos;
  return q + decode(text, q).len > pos ? q : pos;
}

std::size_t count_chars(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += decode(text, pos).len) ++count;
  return count;
}

}  // namespace selvo::syntax::utf8
