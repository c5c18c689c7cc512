#pragma once
// LaTeX outputs of notebooks: which are formulas, and their lines without
// comments.

#include <optional>
#include <string_view>

namespace pilvar::emit::formats::notebook::latex {

// The math source of a trimmed LaTeX text: the inside of "$$…$$",
// "\[…\]", "\(…\)" or "$…$", or a whole math environment such as
// "\begin{aligned}…\end{aligned}"; nothing when it is not one formula.
std::optional<std::string_view> math_source(std::string_view text);

// The lines of a text, for `next_line`.
struct LineIter {
  std::string_view rest;
  bool done = false;
};

// The next line that holds something once its comment (from the first
// "%" not escaped by a backslash) is cut and it is trimmed; nothing once
// the lines are exhausted.
std::optional<std::string_view> next_line(LineIter& lines);

}  // namespace pilvar::emit::formats::notebook::latex
