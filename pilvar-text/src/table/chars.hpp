#pragma once
// Character helpers of the table code: trimming is by the Unicode
// White_Space property, not ASCII blanks only.

#include <cstddef>
#include <string_view>

namespace pilvar::text::table::detail {

// Decodes the character at `pos` and advances past it; an invalid
// sequence gives U+FFFD and advances by at least one byte.
char32_t next_char(std::string_view text, std::size_t& pos);
// The character ending at `end` and moves `end` to its start.
char32_t prev_char(std::string_view text, std::size_t& end);

bool is_white_space(char32_t c);

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
inline std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

}  // namespace pilvar::text::table::detail
