#include "selvo/utils/utf8.hpp"

#include <cstring>

namespace selvo::utils::utf8 {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether the eight bytes at `s` are all ASCII.
bool ascii8(const unsigned char* s) {
  std::uint64_t word;
  std::memcpy(&word, s, 8);
  return (word & kHighBits) == 0;
}

bool is_trail(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Where the character containing the continuation byte at `pos` starts, if a
// lead byte within reach claims it.
std::size_t lead_before(std::string_view text, std::size_t pos) {
  std::size_t q = pos;
  for (int steps = 0; steps < 3 && q > 0 && is_continuation(text[q]); ++steps) --q;
  return q;
}

}  // namespace

namespace detail {

Decoded decode_multibyte(const unsigned char* s, std::size_t available) noexcept {
  const unsigned b0 = s[0];
  if (b0 < 0xC2 || b0 > 0xF4 || available < 2) return {kReplacement, 1};
  const unsigned b1 = s[1];
  if (b0 < 0xE0) {
    if (!is_trail(static_cast<unsigned char>(b1))) return {kReplacement, 1};
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F)), 2};
  }
  // The second byte's range excludes overlong forms (after E0 and F0),
  // surrogates (after ED) and values beyond U+10FFFF (after F4).
  unsigned lo = 0x80;
  unsigned hi = 0xBF;
  switch (b0) {
    case 0xE0: lo = 0xA0; break;
    case 0xED: hi = 0x9F; break;
    case 0xF0: lo = 0x90; break;
    case 0xF4: hi = 0x8F; break;
    default: break;
  }
  if (b1 < lo || b1 > hi) return {kReplacement, 1};
  if (available < 3 || !is_trail(s[2])) return {kReplacement, 2};
  const unsigned b2 = s[2];
  if (b0 < 0xF0) {
    return {static_cast<char32_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)), 3};
  }
  if (available < 4 || !is_trail(s[3])) return {kReplacement, 3};
  const unsigned b3 = s[3];
  return {static_cast<char32_t>(((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) |
                                (b3 & 0x3F)),
          4};
}

std::size_t prev_boundary_multibyte(std::string_view text, std::size_t pos) noexcept {
  // A continuation byte ends the character of the nearest lead byte only
  // when that lead's sequence reaches exactly to `pos`; otherwise it stands
  // alone as one replaced byte.
  const std::size_t q = lead_before(text, pos - 1);
  if (is_continuation(text[q])) return pos - 1;
  return q + decode(text, q).len == pos ? q : pos - 1;
}

}  // namespace detail

std::size_t floor_boundary(std::string_view text, std::size_t pos) noexcept {
  if (pos >= text.size()) return text.size();
  if (!is_continuation(text[pos])) return pos;
  const std::size_t q = lead_before(text, pos);
  if (is_continuation(text[q])) return pos;
  return q + decode(text, q).len > pos ? q : pos;
}

std::size_t valid_prefix(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && ascii8(s + i)) {
      i += 8;
      continue;
    }
    if (s[i] < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = detail::decode_multibyte(s + i, n - i);
    if (is_ill_formed(text, i, d)) break;
    i += d.len;
  }
  return i;
}

std::size_t count(std::string_view text) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && ascii8(s + i)) {
      i += 8;
      chars += 8;
      continue;
    }
    i += s[i] < 0x80 ? 1 : detail::decode_multibyte(s + i, n - i).len;
    ++chars;
  }
  return chars;
}

std::string to_valid(std::string_view text) {
  std::size_t good = valid_prefix(text);
  if (good == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  while (good < text.size()) {
    out.append(text.substr(0, good));
    text.remove_prefix(good);
    // `text` now starts with an ill-formed sequence.
    out.append("\xEF\xBF\xBD");
    text.remove_prefix(decode(text, 0).len);
    good = valid_prefix(text);
  }
  out.append(text);
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

}  // namespace selvo::utils::utf8
