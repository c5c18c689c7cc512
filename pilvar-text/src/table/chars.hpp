#pragma once
// Character helpers of the table code: trimming is by the Unicode
// White_Space property, not ASCII blanks only.

#include <cstddef>
#include <string_view>

#include "pilvar/core/utf8.hpp"

namespace pilvar::text::table::detail {

// Decodes the character at `pos` and advances past it; an ill-formed
// sequence gives U+FFFD for each maximal subpart.
char32_t next_char(std::string_view text, std::size_t& pos);
// The character ending at `end` and moves `end` to its start.
char32_t prev_char(std::string_view text, std::size_t& end);

using core::utf8::is_white_space;
using core::utf8::trim;
using core::utf8::trim_end;
using core::utf8::trim_start;

}  // namespace pilvar::text::table::detail
