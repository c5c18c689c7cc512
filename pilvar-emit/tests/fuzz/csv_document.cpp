// Arbitrary delimited text through the table reader and the CSV document:
// nothing fails, the table call is always written, and the plain text has
// a line per header and body row at least.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/csv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar;
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const text::table::Table table = text::table::parse_table(
      text, "csv", static_cast<core::CsvDelimiter>(choice % 5), static_cast<core::TableHeader>((choice / 5) % 3));
  core::ConvertOptions options;
  options.pdf_ua = (choice & 0x40) != 0;
  std::optional<emit::merge::Mark> mark;
  if ((choice & 0x80) != 0) mark = emit::merge::Mark{"t.csv", emit::merge::Place{{"a"}, 1}};
  const emit::EmitBody body = emit::table::csv::emit_body(
      table, emit::table::csv::SourceFacts{"t.csv", options, mark}, emit::EmitContext{});

  // Empty cells at the ends of every record make no column: a table of them is empty.
  const bool empty = emit::table::csv::shown_columns(table) == 0 || (!table.header && table.rows.empty());
  if (body.buf.markup.find(empty ? "#pvr-empty()" : "#pvr-csv(") == std::string_view::npos) std::abort();
  const auto lines = static_cast<std::size_t>(std::count(body.plain.begin(), body.plain.end(), '\n'));
  // Cells may hold line feeds of their own.
  if (!empty && lines < table.rows.size() + (table.header ? 1 : 0)) std::abort();
  if (!body.buf.formulas.empty()) std::abort();
  return 0;
}
