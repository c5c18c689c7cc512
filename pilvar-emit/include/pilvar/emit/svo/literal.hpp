#pragma once
// The two literal writers every generator uses. User text enters markup
// only through str_lit, so no character of it can change what the markup
// around it means.

#include <string>
#include <string_view>

namespace pilvar::emit::svo {

// The quoted string literal of a text: quote and backslash escaped, every
// character in U+0000-U+001F and U+007F-U+009F written as \u{hex}, every
// other character copied as it is.
std::string str_lit(std::string_view text);

// Appends the string literal of `text` to `out`.
void append_str_lit(std::string& out, std::string_view text);

// Plain decimal text at three decimals, trailing zeros and point removed;
// NaN and infinities give 0, minus zero gives 0. Callers add the unit.
std::string fmt_num(double value);

}  // namespace pilvar::emit::svo
