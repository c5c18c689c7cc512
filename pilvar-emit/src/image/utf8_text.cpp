#include "utf8_text.hpp"

#include <unicode/uchar.h>

namespace pilvar::emit::image::detail {

std::string_view skip_bom(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::string_view skip_white_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    // A replaced ill-formed sequence reads as U+FFFD, which is no white space.
    if (!u_isUWhiteSpace(static_cast<UChar32>(selvo::utils::utf8::next(text, next)))) break;
    i = next;
  }
  return text.substr(i);
}

}  // namespace pilvar::emit::image::detail
