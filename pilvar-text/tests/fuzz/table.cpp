// Arbitrary text through the table reader with every delimiter and header
// choice: nothing fails and no row is wider than the table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pilvar/text/table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::text::table;
  using pilvar::core::CsvDelimiter;
  using pilvar::core::TableHeader;
  if (size == 0) return 0;
  // The first byte picks the choices and the extension.
  const std::uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto delimiter = static_cast<CsvDelimiter>(choice % 5);
  const auto header = static_cast<TableHeader>((choice / 5) % 3);
  const std::string_view extension = (choice & 0x80) != 0 ? "tsv" : "csv";

  const Table table = parse_table(text, extension, delimiter, header);
  if (table.numeric.size() != table.width) std::abort();
  for (const Row& row : table.rows) {
    if (row.size() > table.width) std::abort();
  }
  if (table.header && table.header->size() > table.width) std::abort();
  if (table.width == 0 && (!table.rows.empty() || table.header)) std::abort();

  (void)count_records(text, extension);
  for (const Row& row : table.rows) {
    for (const std::string& cell : row) (void)numeric::is_numeric(cell);
  }
  return 0;
}
