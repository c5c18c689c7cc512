#pragma once
// Character tests shared by the guard and the renames.

#include <cstddef>
#include <string_view>

namespace pilvar::emit::math::detail {

// The first code point of `text` (U+FFFD for a broken sequence), or -1 when
// the text is empty; `pos` advances past it.
int next_code_point(std::string_view text, std::size_t& pos);

// Unicode alphabetic, or of a numeric general category.
bool is_alnum(int cp);

// A combining mark (general category M).
bool is_mark(int cp);

// A control, format, unassigned or private-use character, or a separator
// other than the space.
bool is_control(int cp);

// The first `count` characters (not bytes) of `text`.
std::string_view first_chars(std::string_view text, std::size_t count);

}  // namespace pilvar::emit::math::detail
