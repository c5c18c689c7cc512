#pragma once
// ASCII-only case folding, for names and schemes that the formats define in
// ASCII (tag names, URL schemes, data-URI parts).

#include <cstddef>
#include <string_view>

namespace pilvar::emit::detail {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` starts with `prefix`, which must be in lowercase already.
constexpr bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Whether `text` is `lower`, which must be in lowercase already, ignoring
// ASCII case.
constexpr bool equals_ascii_nocase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && starts_with_ascii_nocase(text, lower);
}

}  // namespace pilvar::emit::detail
