/*
 * Answers character questions for the math code from ICU properties, with a UTF-8 decoder whose
 * end-of-text value of -1 each of the tests accepts and answers with false.
 */
#include "unicode_name.hpp"

#include <unicode/uchar.h>

#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::math::detail {

int next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return -1;
  return static_cast<int>(selvo::utils::utf8::next(text, pos));
}

bool is_alnum(int cp) {
  if (cp < 0) return false;
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_mark(int cp) {
  if (cp < 0) return false;
  const auto mask = U_GET_GC_MASK(cp);
  return (mask & U_GC_M_MASK) != 0;
}

bool is_control(int cp) {
  if (cp < 0) return false;
  const auto mask = U_GET_GC_MASK(cp);
  // Only the line and paragraph separators are tested, so a no-break space (a space separator)
  // does not count.
  return (mask & (U_GC_C_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) != 0;
}

// The result is a view into `text` that ends on a character boundary; a combining mark counts as a
// character of its own.
std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_code_point(text, pos);
  return text.substr(0, pos);
}

}  // namespace pilvar::emit::math::detail
