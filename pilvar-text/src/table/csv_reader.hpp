#pragma once
// The record reader under the table code: a configurable delimiter, the
// double quote as quote character (a doubled one stands for one quote),
// quoting that can be switched off, records of any length, and a carriage
// return, a line feed or both ending a record. Empty lines hold no record.

#include <cstddef>
#include <string_view>

#include "pilvar/text/table.hpp"

namespace pilvar::text::table::detail {

class CsvReader final {
 public:
  enum class Next { Record, Faulty, End };

  CsvReader(std::string_view text, char delimiter, bool quoting)
      : text_(text), delimiter_(delimiter), quoting_(quoting) {}

  // Reads the next record into `out` (replacing its cells), or only steps
  // over it when `out` is null. A record that is not valid UTF-8 is
  // reported as faulty; reading can go on after it.
  Next next(Row* out);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  char delimiter_;
  bool quoting_;
};

// Whether the quote marks of `text` pair up for this delimiter: no
// character other than a quote, the delimiter or a line end follows a
// closing quote, and the text does not end inside quotes.
bool quotes_pair_up(std::string_view text, char delimiter);

}  // namespace pilvar::text::table::detail
