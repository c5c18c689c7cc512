#pragma once
// The counts behind the numeric column test, gathered row by row so that
// every cell is looked at once however the rows are shaped, and so that
// the header test and the table share one pass over the body rows.

#include <cstdint>
#include <vector>

#include "pilvar/text/table.hpp"

namespace pilvar::text::table::detail {

class NumericTally final {
 public:
  explicit NumericTally(std::uint64_t columns) : counts_(static_cast<std::size_t>(columns)) {}

  // Counts the cells of `row` in the tallied columns; cells beyond them
  // and columns beyond the row count for nothing.
  void add(const Row& row);
  // Adds the counts of `other`, which tallies at most as many columns:
  // the rows of a table read in pieces tally as one.
  void merge(const NumericTally& other);

  // Whether `column` is numeric over the rows added so far.
  bool numeric(std::uint64_t column) const;
  // One flag per column, for the first `columns` of them (at most as many
  // as are tallied).
  std::vector<bool> flags(std::uint64_t columns) const;

 private:
  struct Count {
    std::uint64_t remaining = 0;  // cells that are not placeholders
    std::uint64_t numbers = 0;
  };
  std::vector<Count> counts_;
};

// `looks_like_header` for `first` above the rows tallied in `rest_tally`
// (which holds at least as many columns as `first` has cells).
bool looks_like_header(const Row& first, std::span<const Row> rest, const NumericTally& rest_tally);

}  // namespace pilvar::text::table::detail
