#include "unicode_name.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace pilvar::emit::math::detail {

int next_code_point(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return -1;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto i = static_cast<std::int32_t>(pos);
  UChar32 cp = 0;
  U8_NEXT(bytes, i, length, cp);
  pos = static_cast<std::size_t>(i);
  return cp < 0 ? 0xFFFD : cp;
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
  return (mask & (U_GC_C_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) != 0;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) next_code_point(text, pos);
  return text.substr(0, pos);
}

}  // namespace pilvar::emit::math::detail
