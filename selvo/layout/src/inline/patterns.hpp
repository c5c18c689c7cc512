#pragma once
// The hyphenation pattern files embedded in the executable at build time
// (cmake/PilvarHyphen.cmake), sorted by language code.

#include <cstddef>
#include <span>
#include <string_view>

namespace selvo::layout::inline_ {

struct EmbeddedPatterns {
  std::string_view code;  // two letters
  std::span<const unsigned char> bytes;  // the file as installed
};

std::size_t embedded_pattern_count();
EmbeddedPatterns embedded_patterns(std::size_t index);

}  // namespace selvo::layout::inline_
