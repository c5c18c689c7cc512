#pragma once
// Delimited text (CSV, TSV, pasted tables) read into a rectangular table:
// a "sep=" hint line, a guessed delimiter, quote marks read literally when
// they do not pair up, a header row when the first row looks like one, and
// the columns that hold numbers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/options.hpp"

namespace pilvar::text::table {

using Row = std::vector<std::string>;

struct Table {
  // Body rows without the header, as read. A row shorter than `width` is
  // kept short: its missing cells are empty (`cell` reads them so). Filling
  // them in would let one wide record above many short ones grow the table
  // with the square of the text.
  std::vector<Row> rows;
  // One flag per column (`width` entries), judged over the body rows.
  std::vector<bool> numeric;
  // As read, and so possibly shorter than `width`, like the rows.
  std::optional<Row> header;
  // The most cells of any record; 0 for a text without records.
  std::uint64_t width = 0;
  char delimiter = ',';
  // The quote marks did not pair up and were read as ordinary characters.
  bool quotes_ignored = false;
};

// The text of `row` in `column` of a table: empty beyond the row's cells.
inline std::string_view cell(const Row& row, std::uint64_t column) {
  return column < row.size() ? std::string_view(row[static_cast<std::size_t>(column)]) : std::string_view();
}

// Never fails. `extension` is without the dot and may be empty. The table
// holds the cells read and no more, so it stays proportional to the text.
Table parse_table(std::string_view text, std::string_view extension, core::CsvDelimiter delimiter,
                  core::TableHeader header);

// The number of records, a header row included, for size estimates; keeps
// no record.
std::uint64_t count_records(std::string_view text, std::string_view extension);

namespace sniff {

struct Stripped {
  std::string_view text;  // the text without its hint line
  std::optional<char> hint;
};

// Removes a first line "sep=" + one character; the character is the hint
// when it is ASCII and not a line feed, carriage return or double quote.
Stripped strip_hint(std::string_view text);

// The delimiter among comma, semicolon, tab and pipe that splits the first
// records most consistently; comma when none gives two columns.
char guess(std::string_view text, std::string_view extension);

}  // namespace sniff

namespace header {

// Whether the first of `rows` (as read, before padding) is a header.
bool looks_like_header(std::span<const Row> rows);

}  // namespace header

namespace numeric {

// One cell: digits with single separators, after signs, accounting
// parentheses, a currency and one unit suffix are taken off.
bool is_numeric(std::string_view cell);

// One flag per column: at least 80 % of the column's non-placeholder cells
// are numbers, and there is at least one such cell. Rows shorter than a
// column do not count for it.
std::vector<bool> numeric_columns(std::span<const Row> rows, std::uint64_t columns);

}  // namespace numeric

}  // namespace pilvar::text::table
