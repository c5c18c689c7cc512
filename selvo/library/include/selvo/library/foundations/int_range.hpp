#pragma once
// The integers that `range` gives, described rather than made: the first,
// the step and how many there are, so that a loop can take them one at a
// time.

#include <cstdint>
#include <optional>

namespace selvo::library {

struct IntRange {
  std::int64_t start = 0;
  std::int64_t step = 1;
  std::uint64_t count = 0;

  // The item at `index` (below `count`), as the additions of the step from
  // the start give it.
  std::int64_t at(std::uint64_t index) const {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(start) +
                                     index * static_cast<std::uint64_t>(step));
  }
};

// The integers from `start` towards `end` (which they include when
// `inclusive`) by `step`, which is not zero; none when there are more of them
// than an array may hold.
std::optional<IntRange> int_range(std::int64_t start, std::int64_t end, bool inclusive,
                                  std::int64_t step);

}  // namespace selvo::library
