#pragma once
// Unicode character properties the library asks of the platform's data.

#include <string_view>

namespace selvo::library::detail {

bool is_white_space(char32_t c);

// The text without the white space (Unicode White_Space) at its start, its
// end, or both.
std::string_view trim_white_space(std::string_view text, bool at_start, bool at_end);

}  // namespace selvo::library::detail
