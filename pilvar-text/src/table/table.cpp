#include "pilvar/text/table.hpp"

#include <algorithm>
#include <span>

#include "csv_reader.hpp"
#include "tally.hpp"

namespace pilvar::text::table {
namespace {

char chosen_delimiter(core::CsvDelimiter choice, const sniff::Stripped& stripped, std::string_view extension) {
  switch (choice) {
    case core::CsvDelimiter::Comma:
      return ',';
    case core::CsvDelimiter::Semicolon:
      return ';';
    case core::CsvDelimiter::Tab:
      return '\t';
    case core::CsvDelimiter::Pipe:
      return '|';
    case core::CsvDelimiter::Auto:
      break;
  }
  return stripped.hint ? *stripped.hint : sniff::guess(stripped.text, extension);
}

}  // namespace

Table parse_table(std::string_view text, std::string_view extension, core::CsvDelimiter delimiter,
                  core::TableHeader header_choice) {
  const sniff::Stripped stripped = sniff::strip_hint(text);
  Table table;
  table.delimiter = chosen_delimiter(delimiter, stripped, extension);
  table.quotes_ignored = !detail::quotes_pair_up(stripped.text, table.delimiter);

  detail::CsvReader reader(stripped.text, table.delimiter, !table.quotes_ignored);
  std::vector<Row> records;
  Row record;
  for (;;) {
    const auto next = reader.next(record);
    if (next == detail::CsvReader::Next::End) break;
    if (next == detail::CsvReader::Next::Record) {
      table.width = std::max<std::uint64_t>(table.width, record.size());
      records.push_back(std::move(record));
      // Rows mostly share a width, so the next one is read into room for as
      // many cells as this one had, not grown cell by cell; room for the
      // previous row's cells keeps the waste within the cells read.
      record.reserve(records.back().size());
    }
  }

  // One pass over the rows below the first serves both the header test
  // and the numeric flags; the first row joins the tally when it stays a
  // body row.
  const std::span<const Row> below_first = records.empty() ? std::span<const Row>() : std::span(records).subspan(1);
  detail::NumericTally tally(table.width);
  for (const Row& r : below_first) tally.add(r);
  bool has_header = false;
  switch (header_choice) {
    case core::TableHeader::Auto:
      has_header = !records.empty() && detail::looks_like_header(records.front(), below_first, tally);
      break;
    case core::TableHeader::Yes:
      has_header = !records.empty();
      break;
    case core::TableHeader::No:
      break;
  }
  if (has_header) {
    table.header = std::move(records.front());
    records.erase(records.begin());
  } else if (!records.empty()) {
    tally.add(records.front());
  }
  table.rows = std::move(records);
  table.numeric = tally.flags(table.width);
  return table;
}

std::uint64_t count_records(std::string_view text, std::string_view extension) {
  const sniff::Stripped stripped = sniff::strip_hint(text);
  const char delimiter = stripped.hint ? *stripped.hint : sniff::guess(stripped.text, extension);
  detail::CsvReader reader(stripped.text, delimiter, detail::quotes_pair_up(stripped.text, delimiter));
  std::uint64_t count = 0;
  while (reader.next() == detail::CsvReader::Next::Record) ++count;
  return count;
}

}  // namespace pilvar::text::table
