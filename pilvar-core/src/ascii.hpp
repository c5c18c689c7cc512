/*
 * Byte-wise character tests, case folding and comparison that ignore the locale; iequals and
 * to_lower both rest on lower.
 */
#pragma once
// ASCII helpers: case folding that leaves every other byte alone.

#include <string>
#include <string_view>

namespace pilvar::core::ascii {

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

inline bool iequals(std::string_view a, std::string_view b) {
  // Folding never changes a length, so unequal sizes settle the answer and one index can serve
  // both views.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

inline std::string to_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

}  // namespace pilvar::core::ascii
