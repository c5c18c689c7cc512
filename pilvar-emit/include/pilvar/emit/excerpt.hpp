#pragma once
// What a warning or a placeholder quotes of an address or a name taken from
// the input: a short excerpt, never the whole of a long one. A text within
// the excerpt's length is quoted whole; a longer data URI shows its header
// only, anything else longer its start, each followed by an ellipsis. Cuts
// fall between characters, never inside one.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace pilvar::emit {

// Characters (code points) an excerpt keeps before its ellipsis.
inline constexpr std::size_t kExcerptChars = 80;
// Characters of a data URI's header shown before its ",…".
inline constexpr std::size_t kDataHeaderChars = 60;

namespace excerpt_detail {

// The first `chars` characters of UTF-8 text, and whether anything was cut.
inline std::pair<std::string_view, bool> first_chars(std::string_view text, std::size_t chars) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (count == chars) return {text.substr(0, at), true};
    ++count;
  }
  return {text, false};
}

inline bool starts_with_data(std::string_view text) {
  if (text.size() < 5) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != "data"[i]) return false;
  }
  return text[4] == ':';
}

}  // namespace excerpt_detail

inline std::string excerpt(std::string_view quoted) {
  constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (!excerpt_detail::first_chars(quoted, kExcerptChars).second) return std::string(quoted);
  if (excerpt_detail::starts_with_data(quoted)) {
    const std::string_view header = quoted.substr(0, quoted.find(','));
    return std::string(excerpt_detail::first_chars(header, kDataHeaderChars).first) + "," + std::string(kEllipsis);
  }
  return std::string(excerpt_detail::first_chars(quoted, kExcerptChars).first) + std::string(kEllipsis);
}

}  // namespace pilvar::emit
