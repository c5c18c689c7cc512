#pragma once
// The cleaning every text run of a parsed tree goes through.

#include <cstdint>
#include <string>
#include <utility>

#include "pilvar/emit/formats/ansi.hpp"
#include "pilvar/text/normalize.hpp"
#include "ascii_case.hpp"

namespace pilvar::emit::formats::html::detail {

// Without terminal escape sequences and control characters (tab, line feed
// and form feed stay); adds the count of removed control characters.
inline std::string clean_text(std::string text, std::uint64_t& control_chars) {
  ansi::Stripped stripped = ansi::strip_ansi(std::move(text));
  pilvar::text::Normalized normalized = pilvar::text::normalize(std::move(stripped.text));
  control_chars += normalized.removed;
  return std::move(normalized.text);
}

using pilvar::emit::detail::ascii_lower;

inline std::string ascii_lowercase(std::string s) {
  for (char& c : s) c = ascii_lower(c);
  return s;
}

}  // namespace pilvar::emit::formats::html::detail
