#pragma once
// ASCII whitespace as HTML defines it: tab, line feed, form feed, carriage
// return and space.

namespace pilvar::emit::formats::html {

constexpr bool is_ascii_ws(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace pilvar::emit::formats::html
