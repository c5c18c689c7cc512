#pragma once
// Cleaning and cutting of the texts a notebook shows: console output with
// colour codes and carriage-return progress lines, and long outputs cut to
// the user's line limit.

#include <cstdint>
#include <string>
#include <string_view>

namespace pilvar::emit::formats::notebook::text {

// Each line keeps only what follows its last carriage return (trailing
// ones aside), as a terminal would have shown it; CR LF counts as a line
// feed. The number of lines stays. A text without carriage return comes
// back as it is.
std::string collapse_cr(std::string text);

struct Cleaned {
  std::string text;
  std::uint64_t control_chars = 0;  // control characters removed
  std::uint64_t color_codes = 0;    // terminal escape sequences removed
};

// Escape sequences removed, carriage returns collapsed, then normalized.
// `text` must be valid UTF-8. Copies only when something is removed.
Cleaned clean(std::string text);

struct TrimmedLines {
  std::string_view shown;  // a part of the input
  std::uint64_t left_out = 0;
};

// `text` without its trailing line feeds, cut to its first `limit` lines
// (0 for all).
TrimmedLines trim_lines(std::string_view text, std::uint32_t limit);

}  // namespace pilvar::emit::formats::notebook::text
