#include "utf.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pilvar::text::detail {

Utf8Check check_utf8(std::string_view bytes) {
  const std::size_t valid = selvo::utils::utf8::valid_prefix(bytes);
  if (valid == bytes.size()) return {};
  return {false, selvo::utils::utf8::is_cut_short(bytes, valid, selvo::utils::utf8::decode(bytes, valid))};
}

std::string unify_line_endings(std::string text) {
  const std::size_t first = text.find('\r');
  if (first == std::string::npos) return text;
  std::size_t out = first;
  for (std::size_t i = first; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      text[out++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[out++] = c;
    }
  }
  text.resize(out);
  return text;
}

namespace {

// Length of the removable control character at i, or 0. Works on valid
// UTF-8, where C2 80..C2 9F is exactly U+0080..U+009F.
inline std::size_t control_at(const std::string& s, std::size_t i) {
  const auto b = static_cast<std::uint8_t>(s[i]);
  if (b < 0x20) return (b == '\t' || b == '\n' || b == '\f' || b == '\r') ? 0 : 1;
  if (b == 0x7F) return 1;
  if (b == 0xC2 && i + 1 < s.size()) {
    const auto c = static_cast<std::uint8_t>(s[i + 1]);
    if (c >= 0x80 && c <= 0x9F) return 2;
  }
  return 0;
}

// The bytes of `word` where a removable control may begin, by their high
// bits: each one below 0x20, 0x7F or 0xC2 is marked. A borrow from a marked
// byte may mark some above it too, so a mark is a candidate only; a word
// without one holds no control.
inline std::uint64_t control_candidates(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto zeros = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  const std::uint64_t below_space = (word - 0x20 * kOnes) & ~word & kHighs;
  return below_space | zeros(word ^ (0x7F * kOnes)) | zeros(word ^ (0xC2 * kOnes));
}

// Where the first removable control begins, or the size. Most texts hold
// none, and only their line ends and tabs look like one: the scan passes
// eight bytes at a time and looks closer at the candidates alone.
std::size_t first_control(const std::string& s) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  // The first byte in the lowest bits: the marks are taken in the order of
  // the text, and the borrows run from earlier bytes to later ones.
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, s.data() + i, sizeof word);
      for (std::uint64_t marks = control_candidates(word); marks != 0; marks &= marks - 1) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
        if (control_at(s, at) != 0) return at;
      }
    }
  }
  while (i < n && control_at(s, i) == 0) ++i;
  return i;
}

}  // namespace

Cleaned remove_controls(std::string text) {
  std::size_t i = first_control(text);
  if (i == text.size()) return {std::move(text), 0};
  std::uint64_t removed = 0;
  std::size_t out = i;
  while (i < text.size()) {
    const std::size_t len = control_at(text, i);
    if (len != 0) {
      ++removed;
      i += len;
    } else {
      text[out++] = text[i++];
    }
  }
  text.resize(out);
  return {std::move(text), removed};
}

bool is_plausible(std::string_view utf8) {
  std::uint64_t chars = 0;
  std::uint64_t controls = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(utf8[i]);
    if (b == 0) return false;
    if ((b & 0xC0) != 0x80) ++chars;
    if (b < 0x20) {
      if (b != '\t' && b != '\n' && b != '\f' && b != '\r') ++controls;
    } else if (b == 0x7F) {
      ++controls;
    } else if (b == 0xC2 && i + 1 < utf8.size()) {
      const auto c = static_cast<std::uint8_t>(utf8[i + 1]);
      if (c >= 0x80 && c <= 0x9F) ++controls;
    }
  }
  return controls * 100 < std::max<std::uint64_t>(chars, 1);
}

std::uint64_t count_occurrences(std::string_view haystack, std::string_view needle) {
  std::uint64_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

Utf32Decoded decode_utf32(std::string_view bytes, bool big_endian) {
  return decode_utf32_units(bytes.substr(std::min<std::size_t>(bytes.size(), 4)), big_endian);
}

Utf32Decoded decode_utf32_units(std::string_view bytes, bool big_endian) {
  Utf32Decoded out;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  out.text.reserve(n);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t unit =
        big_endian ? (std::uint32_t{p[i]} << 24) | (std::uint32_t{p[i + 1]} << 16) |
                         (std::uint32_t{p[i + 2]} << 8) | p[i + 3]
                   : (std::uint32_t{p[i + 3]} << 24) | (std::uint32_t{p[i + 2]} << 16) |
                         (std::uint32_t{p[i + 1]} << 8) | p[i];
    if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) {
      append_utf8(out.text, 0xFFFD);
      ++out.replaced;
    } else {
      append_utf8(out.text, static_cast<char32_t>(unit));
    }
  }
  if (i < n) {
    append_utf8(out.text, 0xFFFD);
    ++out.replaced;
  }
  return out;
}

}  // namespace pilvar::text::detail
