#pragma once
// The formula fallback: after a failed compile, the typeset formulas that
// hold an error are rewritten to show their LaTeX source.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pilvar/core/warning.hpp"
#include "pilvar/emit/document.hpp"

namespace pilvar::emit {

// A compile error's byte range in an output's markup, end exclusive.
struct ErrorRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Ascending indices of the output's formulas that wholly hold at least one
// of the ranges.
std::vector<std::size_t> formulas_at(const EmitOutput& output, std::span<const ErrorRange> errors);

// Shows the chosen formulas as source and raises the output's count of
// formulas shown as source by the number rewritten. Indices past the
// formula list are ignored; repeats count once.
void fall_back(EmitOutput& output, std::span<const std::size_t> indices);

}  // namespace pilvar::emit

namespace pilvar::emit::math::formulas {

// Makes the list's math-fallback warning say `count`: set in place, added
// at the end, or removed for a count of 0.
void set_fallback_count(std::vector<core::Warning>& warnings, std::uint64_t count);

}  // namespace pilvar::emit::math::formulas
