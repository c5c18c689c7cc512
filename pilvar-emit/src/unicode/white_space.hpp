#pragma once
// Trimming and blank tests by the Unicode White_Space property, as every
// trim of these documents is meant (not ASCII blanks only).

#include <string_view>

namespace pilvar::emit::detail {

bool is_blank(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace pilvar::emit::detail
