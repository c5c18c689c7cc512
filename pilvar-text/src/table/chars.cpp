/*
 * Steps through UTF-8 text one character at a time in either direction, moving the caller's
 * position along.
 */
#include "chars.hpp"

namespace pilvar::text::table::detail {

char32_t next_char(std::string_view text, std::size_t& pos) { return selvo::utils::utf8::next(text, pos); }

char32_t prev_char(std::string_view text, std::size_t& end) {
  end = selvo::utils::utf8::prev_boundary(text, end);
  return selvo::utils::utf8::decode(text, end).c;
}

}  // namespace pilvar::text::table::detail
