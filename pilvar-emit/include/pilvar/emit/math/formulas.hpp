#pragma once
// The side record of a typeset formula, kept so that a formula that fails
// to compile can be replaced by its source form.

#include <cstdint>
#include <string>

namespace pilvar::emit::math {

struct Formula {
  std::string source;    // the LaTeX source
  std::string fallback;  // markup that shows the formula as its source
  // Byte range of the written `pvr-math` call in the holder's text: the
  // offset of its "#" and the offset just past its closing parenthesis.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  // A range the writer's caller supplies; nothing here changes it.
  std::uint64_t plain_start = 0;
  std::uint64_t plain_end = 0;

  friend bool operator==(const Formula&, const Formula&) = default;
};

}  // namespace pilvar::emit::math
