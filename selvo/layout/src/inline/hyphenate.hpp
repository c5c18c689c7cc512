#pragma once
// Hyphenation points of single words from the embedded patterns.

#include <cstddef>
#include <string_view>
#include <vector>

namespace selvo::layout::inline_ {

// Words longer than this many characters are not hyphenated: the pattern
// library works on fixed-size buffers, and no real word comes near it.
inline constexpr std::size_t kMaxHyphenatedWordChars = 64;

// Whether patterns for the two-letter language `code` are embedded.
bool has_hyphenation_patterns(std::string_view code);

// The byte offsets inside `word` (UTF-8, letters only) at which the
// patterns of `code` allow a hyphen, increasing, never 0 nor the word's
// length, with the language's minimum number of characters before the first
// and after the last point. Empty when there are no patterns or the word is
// too long.
std::vector<std::size_t> hyphenation_points(std::string_view code, std::string_view word);

}  // namespace selvo::layout::inline_
