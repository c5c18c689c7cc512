#pragma once
// Character classes shared by the lexer, package specifications, symbol
// modifiers and labels, and the few other Unicode facts the lexer needs.
// ASCII is answered inline; everything else goes to the Unicode tables.

#include <cstddef>
#include <string_view>

namespace selvo::syntax {

// U+000A to U+000D, U+0085, U+2028, U+2029.
constexpr bool is_newline(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Space, tab and newlines. A no-break space is text in markup.
constexpr bool is_markup_space(char32_t c) { return c == ' ' || c == '\t' || is_newline(c); }

namespace detail {
bool is_whitespace_slow(char32_t c);
bool is_xid_start_slow(char32_t c);
bool is_xid_continue_slow(char32_t c);
bool is_numeric_slow(char32_t c);
bool is_alphabetic_slow(char32_t c);

constexpr bool is_ascii_alpha(char32_t c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
}  // namespace detail

// The Unicode White_Space property.
inline bool is_whitespace(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return detail::is_whitespace_slow(c);
}

// XID_Start, or `_`.
inline bool is_id_start(char32_t c) {
  if (c < 0x80) return detail::is_ascii_alpha(c) || c == '_';
  return detail::is_xid_start_slow(c);
}

// XID_Continue, or `_`, or `-`.
inline bool is_id_continue(char32_t c) {
  if (c < 0x80) return detail::is_ascii_alpha(c) || detail::is_ascii_digit(c) || c == '_' || c == '-';
  return detail::is_xid_continue_slow(c);
}

// XID_Start without `_`.
inline bool is_math_id_start(char32_t c) {
  if (c < 0x80) return detail::is_ascii_alpha(c);
  return detail::is_xid_start_slow(c);
}

// XID_Continue without `_`.
inline bool is_math_id_continue(char32_t c) {
  if (c < 0x80) return detail::is_ascii_alpha(c) || detail::is_ascii_digit(c);
  return detail::is_xid_continue_slow(c);
}

// `is_id_continue`, `:` or `.`.
inline bool is_valid_in_label_literal(char32_t c) {
  return is_id_continue(c) || c == ':' || c == '.';
}

// General categories Nd, Nl and No.
inline bool is_numeric(char32_t c) {
  if (c < 0x80) return detail::is_ascii_digit(c);
  return detail::is_numeric_slow(c);
}

// Alphabetic, or numeric.
inline bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return detail::is_ascii_alpha(c) || detail::is_ascii_digit(c);
  return detail::is_alphabetic_slow(c) || detail::is_numeric_slow(c);
}

// A non-empty text whose first character is `is_id_start` and all others
// `is_id_continue`.
bool is_valid_ident(std::string_view text);

// Whether the character's Script property is Han, Hiragana, Katakana or
// Hangul: scripts written without spaces between words.
bool is_cjk_script(char32_t c);

}  // namespace selvo::syntax
