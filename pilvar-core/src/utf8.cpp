/*
 * Recognises Unicode white space and trims it from the ends of a text. The trimmed results are
 * views into the caller's text, which has to outlive them.
 */
#include "pilvar/core/utf8.hpp"

namespace pilvar::core::utf8 {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    // next advances pos, so begin follows only once the character has proved to be white space.
    std::size_t pos = begin;
    if (!is_white_space(next(text, pos))) break;
    begin = pos;
  }
  return text.substr(begin);
}

std::string_view trim_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    // White space can take several bytes, as U+3000 takes three, so the step back goes by
    // character.
    const std::size_t start = selvo::utils::utf8::prev_boundary(text, end);
    // A replaced ill-formed sequence reads as U+FFFD, which is no white space.
    if (!is_white_space(selvo::utils::utf8::decode(text, start).c)) break;
    end = start;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace pilvar::core::utf8
