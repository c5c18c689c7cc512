#pragma once
// The record reader under the table code: a configurable delimiter, the
// double quote as quote character (a doubled one stands for one quote),
// quoting that can be switched off, records of any length, and a carriage
// return, a line feed or both ending a record. Empty lines hold no record.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pilvar/text/table.hpp"

namespace pilvar::text::table::detail {

class CsvReader final {
 public:
  enum class Next { Record, Faulty, End };

  CsvReader(std::string_view text, char delimiter, bool quoting)
      : text_(text), delimiter_(delimiter), quoting_(quoting) {}

  // Steps to the next record without keeping a cell; `record` and `cells`
  // then describe it. A record that is not valid UTF-8 is reported as
  // faulty; reading can go on after it.
  Next next();
  // Reads the next record into `out`, replacing its cells (left empty for
  // a faulty record).
  Next next(Row& out);

  // The text of the record last stepped to, without its line end, and the
  // number of its cells.
  std::string_view record() const { return record_; }
  std::uint64_t cells() const { return cells_; }

  // Hands each cell of `record` (as `record()` gave it) to `cell`, in order.
  // A cell is a view into the record where it is written as it reads, else
  // into a scratch buffer that the next cell reuses.
  void for_each_cell(std::string_view record, const std::function<void(std::string_view)>& cell) const;

 private:
  struct Field;

  // Reads one record from the current position, handing its fields to
  // `field`, and leaves `record_` and `cells_` describing it.
  template <class OnField>
  Next read(OnField&& field);

  std::string_view text_;
  std::size_t pos_ = 0;
  char delimiter_;
  bool quoting_;
  std::string_view record_;
  std::uint64_t cells_ = 0;
};

// Whether the quote marks of `text` pair up for this delimiter: no
// character other than a quote, the delimiter or a line end follows a
// closing quote, and the text does not end inside quotes.
bool quotes_pair_up(std::string_view text, char delimiter);

}  // namespace pilvar::text::table::detail
