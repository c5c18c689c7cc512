#pragma once
// Writing Unicode scalar values as UTF-8.

#include <string>

namespace selvo::utils::utf8 {

// Appends the UTF-8 form of `c`, which must be a scalar value (at most
// U+10FFFF and not a surrogate).
void append(std::string& out, char32_t c);

// The UTF-8 form of `c` alone.
inline std::string encode(char32_t c) {
  std::string out;
  append(out, c);
  return out;
}

}  // namespace selvo::utils::utf8
