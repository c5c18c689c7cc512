#pragma once
// Substring search in time linear in the text and the pattern. The
// standard `string_view::find` compares the pattern at every start, which
// costs their product when both are long and nearly match; the C library's
// `memmem` switches to the two-way algorithm for such cases.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace selvo::utils {

// The start of the first occurrence of `pattern` in `text` at or after
// `from`, or npos; the empty pattern occurs at `from` itself.
inline std::size_t find_bytes(std::string_view text, std::string_view pattern,
                              std::size_t from = 0) {
  if (from > text.size()) return std::string_view::npos;
  if (pattern.empty()) return from;
  const void* found =
      ::memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  if (found == nullptr) return std::string_view::npos;
  return static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace selvo::utils
