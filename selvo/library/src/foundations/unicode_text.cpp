#include "unicode_text.hpp"

#include <unicode/uchar.h>

namespace selvo::library::detail {

bool is_white_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

}  // namespace selvo::library::detail
