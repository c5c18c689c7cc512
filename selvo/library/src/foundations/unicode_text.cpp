/*
 * Asks ICU whether a code point is white space and trims text by whole code points, returning a
 * view into the caller's bytes.
 */
#include "unicode_text.hpp"

#include <unicode/uchar.h>

#include "selvo/utils/utf8.hpp"

namespace selvo::library::detail {

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trim_white_space(std::string_view text, bool at_start, bool at_end) {
  std::size_t start = 0;
  std::size_t end = text.size();
  if (at_start) {
    while (start < end) {
      // The decoder advances a copy, so start moves only past confirmed white space.
      std::size_t next = start;
      if (!is_white_space(utils::utf8::next(text, next))) break;
      start = next;
    }
  }
  if (at_end) {
    // Text that is all white space stops here, leaving an empty view.
    while (end > start) {
      const std::size_t previous = utils::utf8::prev_boundary(text, end);
      if (!is_white_space(utils::utf8::decode(text, previous).c)) break;
      end = previous;
    }
  }
  return text.substr(start, end - start);
}

}  // namespace selvo::library::detail
