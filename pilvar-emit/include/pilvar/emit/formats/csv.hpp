#pragma once
// CSV and TSV documents: a parsed table becomes one call of the table
// template, which fits it to the page. The argument builder is shared with
// the other table generators, which pass their own cell makers.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/merge.hpp"
#include "pilvar/emit/svo/buf.hpp"
#include "pilvar/text/table.hpp"

namespace pilvar::core {
struct ConvertOptions;
}

namespace pilvar::emit::table::csv {

// Rows per chunk: the template sets each chunk as its own table with the
// same widths, which lays out far faster than one huge table.
inline constexpr std::size_t kChunkRows = 1000;

// The most cells a table is laid out with (its rows, header included, times
// its columns): every one costs the typesetter memory whether the file held
// it or it fills a short row. A larger table is refused.
inline constexpr std::uint64_t kMaxTableCells = 2'000'000;

// The most columns a table is laid out with: each costs the table's fit and
// its templates work of its own, however few rows hold it. As many as the
// widest spreadsheets have.
inline constexpr std::uint64_t kMaxTableColumns = 16'384;

// The columns a table is written with: up to the last cell that holds text
// in any record (the header's included). Empty cells at the ends of all
// records show nothing, so however many a record has they cost nothing.
std::uint64_t shown_columns(const pilvar::text::table::Table& table);

// What the argument builder reads of a table.
struct TableView {
  // A row (or the header) shorter than `columns` is written filled up with
  // empty cells.
  std::span<const std::vector<std::string>> rows;
  std::vector<bool> numeric;  // per column: right-aligned when set
  std::uint64_t columns = 0;
  std::optional<std::span<const std::string>> header;

  static TableView of(const pilvar::text::table::Table& table);
};

// Makes one cell's value from (row index over the whole table, column
// index, cell text).
using CellMaker = std::function<svo::Val(std::uint64_t row, std::uint64_t column, std::string_view text)>;

// The string literal of the cell text, whatever its position.
svo::Val plain_cell(std::uint64_t row, std::uint64_t column, std::string_view text);

struct SourceFacts {
  std::string_view name;
  const core::ConvertOptions& options;
  std::optional<merge::Mark> mark;  // in merged documents only
};

// The arguments of the table template in order, without `mark`; appends
// the table's plain text (cells followed by a space, a line feed after
// each row) to `plain`. `lang` is the interface language.
std::vector<svo::Arg> grid_args(const TableView& table, const core::ConvertOptions& options, core::Lang lang,
                                std::string& plain, const CellMaker& cell);

// Reads the output language from the context.
EmitBody emit_body(const pilvar::text::table::Table& table, const SourceFacts& source, const EmitContext& context);

}  // namespace pilvar::emit::table::csv
