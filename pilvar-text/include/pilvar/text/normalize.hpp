#pragma once
// The cleaning step alone, for text that is already UTF-8.

#include <cstdint>
#include <string>

namespace pilvar::text {

struct Normalized {
  std::string text;
  std::uint64_t removed = 0;  // control characters removed
};

// Drops a leading U+FEFF, unifies line ends and removes the control
// characters that cannot be typeset. `text` must be valid UTF-8.
Normalized normalize(std::string text);

}  // namespace pilvar::text
