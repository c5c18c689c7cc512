#include "pilvar/text/table.hpp"

#include <algorithm>
#include <new>

#include "csv_reader.hpp"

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

// Padding short records to the widest one costs an empty cell each. One
// very wide record above many short ones would make that cost grow with the
// square of the text's size, so padding is bounded: it may add up to this
// many cells, or up to four times the cells read, whichever is more.
constexpr std::uint64_t kPaddingAllowance = std::uint64_t{1} << 24;

void check_padding(const std::vector<Row>& records, std::uint64_t width) {
  std::uint64_t cells = 0;
  for (const Row& r : records) cells += r.size();
  const auto padded = static_cast<unsigned __int128>(width) * records.size();
  if (padded - cells > std::max<unsigned __int128>(kPaddingAllowance, static_cast<unsigned __int128>(cells) * 4)) {
    // Reported like any allocation that cannot be met: the render boundary
    // turns it into an error instead of the process running out of memory.
    throw std::bad_alloc();
  }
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
    }
  }

  bool has_header = false;
  switch (header_choice) {
    case core::TableHeader::Auto:
      has_header = header::looks_like_header(records);
      break;
    case core::TableHeader::Yes:
      has_header = !records.empty();
      break;
    case core::TableHeader::No:
      break;
  }
  check_padding(records, table.width);
  for (Row& r : records) r.resize(table.width);
  if (has_header) {
    table.header = std::move(records.front());
    records.erase(records.begin());
  }
  table.rows = std::move(records);
  table.numeric = numeric::numeric_columns(table.rows, table.width);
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
