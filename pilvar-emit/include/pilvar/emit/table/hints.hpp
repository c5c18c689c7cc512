#pragma once
// Per-column word hints of a table: the few widest words each column must
// fit, which the table template measures for its minimum column widths.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/svo/val.hpp"

namespace pilvar::emit::table {

namespace hints {

// How a word is set in its cell.
enum class Style : std::uint8_t { Plain, Bold, Mono };

std::string_view to_string(Style style);

struct Hint {
  std::string word;
  Style style = Style::Plain;

  friend bool operator==(const Hint&, const Hint&) = default;
};

}  // namespace hints

class Hints final {
 public:
  explicit Hints(std::uint64_t columns) : columns_(columns), counts_(columns) {}

  // Offers the words of a cell to its column. The column keeps its three
  // widest distinct (word, style) pairs whatever the order of the calls.
  // A column at or beyond the column count is ignored.
  void text(std::uint64_t column, std::string_view text, hints::Style style);

  // Offers the kept words of `other`, a list over the same columns, as if
  // their cells had been offered here: the words kept of two lists together
  // are those kept of all their cells.
  void take(const Hints& other);

  // One list per column, widest first.
  const std::vector<std::vector<hints::Hint>>& columns() const { return columns_; }

 private:
  static constexpr std::size_t kPerColumn = 3;

  std::vector<std::vector<hints::Hint>> columns_;
  // The character count of each kept word, beside `columns_`, so that a
  // word is counted once and not again for every later comparison. Kept
  // words have fewer than 30 characters.
  std::vector<std::array<std::uint8_t, kPerColumn>> counts_;
};

// The `hints` argument of the table templates: per column an array of
// (word, style) pairs.
svo::Val hints_val(const Hints& hints);

}  // namespace pilvar::emit::table
