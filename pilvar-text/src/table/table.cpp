#include "pilvar/text/table.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <iterator>
#include <span>

#include "csv_reader.hpp"
#include "tally.hpp"
#include "../utf.hpp"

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


// A text at least this long is read in pieces side by side; below it the
// pieces would cost more to hand out than they save.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;

// `text` cut just after line feeds into pieces of about `kPieceBytes`, or
// whole when it is shorter. Only right where a line end always ends a
// record: no quoted cell can then run across a cut.
std::vector<std::string_view> line_pieces(std::string_view text) {
  std::vector<std::string_view> out;
  while (text.size() >= 2 * kPieceBytes) {
    const std::size_t feed = text.find('\n', kPieceBytes);
    if (feed == std::string_view::npos) break;
    out.push_back(text.substr(0, feed + 1));
    text.remove_prefix(feed + 1);
  }
  out.push_back(text);
  return out;
}

// The records of one piece, the widest of them, and the numeric tally of
// its rows but the first, which may be the table's first row.
struct Piece {
  std::vector<Row> records;
  std::uint64_t width = 0;
  detail::NumericTally tally{0};
};

Piece read_piece(std::string_view text, char delimiter, bool quoting) {
  Piece piece;
  detail::CsvReader reader(text, delimiter, quoting);
  Row record;
  for (;;) {
    const auto next = reader.next(record);
    if (next == detail::CsvReader::Next::End) break;
    if (next == detail::CsvReader::Next::Record) {
      piece.width = std::max<std::uint64_t>(piece.width, record.size());
      piece.records.push_back(std::move(record));
      // Rows mostly share a width, so the next one is read into room for as
      // many cells as this one had, not grown cell by cell; room for the
      // previous row's cells keeps the waste within the cells read.
      record.reserve(piece.records.back().size());
    }
  }
  piece.tally = detail::NumericTally(piece.width);
  for (std::size_t r = 1; r < piece.records.size(); ++r) piece.tally.add(piece.records[r]);
  return piece;
}

// The number of runs of characters other than line ends.
std::uint64_t count_lines(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) {
    // Line feeds alone end lines: the search for each is a library scan.
    std::uint64_t count = 0;
    for (std::size_t from = 0; from < text.size();) {
      std::size_t feed = text.find('\n', from);
      if (feed == std::string_view::npos) feed = text.size();
      count += static_cast<std::uint64_t>(feed > from);
      from = feed + 1;
    }
    return count;
  }
  std::uint64_t count = 0;
  bool after_end = true;
  for (const char c : text) {
    const bool end = c == '\n' || c == '\r';
    count += static_cast<std::uint64_t>(after_end && !end);
    after_end = end;
  }
  return count;
}

}  // namespace

Table parse_table(std::string_view text, std::string_view extension, core::CsvDelimiter delimiter,
                  core::TableHeader header_choice) {
  const sniff::Stripped stripped = sniff::strip_hint(text);
  Table table;
  table.delimiter = chosen_delimiter(delimiter, stripped, extension);
  table.quotes_ignored = !detail::quotes_pair_up(stripped.text, table.delimiter);

  const bool quoting = !table.quotes_ignored;
  const std::vector<std::string_view> parts =
      quoting && stripped.text.find('"') != std::string_view::npos
          ? std::vector<std::string_view>{stripped.text}
          : line_pieces(stripped.text);
  std::vector<Piece> read(parts.size());
  if (parts.size() == 1) {
    read.front() = read_piece(parts.front(), table.delimiter, quoting);
  } else {
    // Isolated, so that the caller waits for nothing but these pieces.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts.size(), 1),
                        [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t k = range.begin(); k != range.end(); ++k) {
                            read[k] = read_piece(parts[k], table.delimiter, quoting);
                          }
                        });
    });
  }

  // The tally holds the rows below the first; the first row joins it when
  // it stays a body row.
  for (const Piece& piece : read) table.width = std::max(table.width, piece.width);
  detail::NumericTally tally(table.width);
  std::vector<Row> records;
  if (read.size() == 1) {
    records = std::move(read.front().records);
    tally = std::move(read.front().tally);
  } else {
    std::size_t count = 0;
    for (const Piece& piece : read) count += piece.records.size();
    records.reserve(count);
    for (Piece& piece : read) {
      // The first row of every piece but the one the table starts in is a
      // body row below the first.
      if (!records.empty() && !piece.records.empty()) tally.add(piece.records.front());
      tally.merge(piece.tally);
      std::move(piece.records.begin(), piece.records.end(), std::back_inserter(records));
      piece = Piece();
    }
  }

  const std::span<const Row> below_first = records.empty() ? std::span<const Row>() : std::span(records).subspan(1);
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
  // Without quote marks every line holds one record, and in valid UTF-8
  // every record is valid: the lines can be counted without reading cells.
  if (stripped.text.find('"') == std::string_view::npos && text::detail::is_valid_utf8(stripped.text)) {
    return count_lines(stripped.text);
  }
  const char delimiter = stripped.hint ? *stripped.hint : sniff::guess(stripped.text, extension);
  detail::CsvReader reader(stripped.text, delimiter, detail::quotes_pair_up(stripped.text, delimiter));
  std::uint64_t count = 0;
  while (reader.next() == detail::CsvReader::Next::Record) ++count;
  return count;
}

}  // namespace pilvar::text::table
