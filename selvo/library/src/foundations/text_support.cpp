/*
 * Copies well-formed UTF-8 through unchanged in one left-to-right pass and puts U+FFFD in place of
 * each broken sequence.
 */
#include "foundations/text_support.hpp"

#include <cstdint>

namespace selvo::library::detail {

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  while (i < n) {
    std::uint8_t b = byte(i);
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b < 0x80) len = 1;
    else if (b >= 0xC2 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      // Only the second byte's range narrows: after 0xE0, lower values would be overlong forms;
      // after 0xED, higher ones would be surrogates.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // Consume the longest valid prefix; a broken sequence becomes one U+FFFD.
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      std::uint8_t c = byte(i + k);
      std::uint8_t min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
      if (c < min || c > max) break;
    }
    if (k == len) {
      out.append(bytes.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";
    }
    // The byte that broke the sequence is not consumed: E2 82 41 stops at k = 2, gives one U+FFFD,
    // then 41 is read as "A".
    i += k;
  }
  return out;
}

}  // namespace selvo::library::detail
