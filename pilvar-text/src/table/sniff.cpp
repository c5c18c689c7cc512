#include <map>
#include <utility>
#include <vector>

#include "chars.hpp"
#include "csv_reader.hpp"
#include "pilvar/text/table.hpp"

namespace pilvar::text::table::sniff {
namespace {

// Records read per candidate delimiter.
constexpr std::uint64_t kSampleRecords = 50;

bool is_tab_extension(std::string_view extension) {
  if (extension.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  std::string ext{lower(extension[0]), lower(extension[1]), lower(extension[2])};
  return ext == "tsv" || ext == "tab";
}

struct Score {
  std::uint64_t modal_count = 0;
  std::uint64_t modal_records = 0;  // consistency = modal_records / records
  std::uint64_t records = 0;
  std::uint64_t numeric_cells = 0;  // numeric share = numeric_cells / filled_cells
  std::uint64_t filled_cells = 0;
};

// a/b compared with c/d without rounding; the divisors are never 0.
int compare_fractions(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) {
  const auto left = static_cast<unsigned __int128>(a) * d;
  const auto right = static_cast<unsigned __int128>(c) * b;
  return left < right ? -1 : (left > right ? 1 : 0);
}

std::optional<Score> score(std::string_view text, char delimiter) {
  // The sample is kept as views with cell counts; cells are looked at only
  // in the records of the modal count, so a record of a million cells is
  // counted, not copied.
  detail::CsvReader reader(text, delimiter, true);
  std::vector<std::pair<std::string_view, std::uint64_t>> records;
  records.reserve(kSampleRecords);
  while (records.size() < kSampleRecords) {
    const auto next = reader.next();
    if (next == detail::CsvReader::Next::End) break;
    if (next == detail::CsvReader::Next::Record) records.emplace_back(reader.record(), reader.cells());
  }
  std::map<std::uint64_t, std::uint64_t> by_count;
  for (const auto& [record, cells] : records) ++by_count[cells];
  Score s;
  for (const auto& [count, held] : by_count) {
    // Ascending order: a later count of equal frequency is larger and wins.
    if (held >= s.modal_records) {
      s.modal_count = count;
      s.modal_records = held;
    }
  }
  if (s.modal_count < 2) return std::nullopt;
  s.records = records.size();
  for (const auto& [record, cells] : records) {
    if (cells != s.modal_count) continue;
    reader.for_each_cell(record, [&s](std::string_view cell) {
      const std::string_view trimmed = detail::trim(cell);
      if (trimmed.empty()) return;
      ++s.filled_cells;
      if (numeric::is_numeric(trimmed)) ++s.numeric_cells;
    });
  }
  if (s.filled_cells == 0) s.filled_cells = 1;
  return s;
}

bool better(const Score& candidate, const Score& best) {
  if (int c = compare_fractions(candidate.modal_records, candidate.records, best.modal_records, best.records);
      c != 0) {
    return c > 0;
  }
  if (int c = compare_fractions(candidate.numeric_cells, candidate.filled_cells, best.numeric_cells,
                                best.filled_cells);
      c != 0) {
    return c > 0;
  }
  return candidate.modal_count > best.modal_count;
}

}  // namespace

Stripped strip_hint(std::string_view text) {
  const std::size_t feed = text.find('\n');
  std::string_view line = text.substr(0, feed);
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!line.starts_with("sep=")) return {text, std::nullopt};
  // Exactly one character after "sep=", which may take several bytes.
  std::size_t pos = 4;
  if (pos >= line.size()) return {text, std::nullopt};
  detail::next_char(line, pos);
  if (pos != line.size()) return {text, std::nullopt};

  const std::string_view rest = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
  const char c = line[4];
  const bool usable = line.size() == 5 && static_cast<unsigned char>(c) < 0x80 && c != '\n' && c != '\r' &&
                      c != '"';
  return {rest, usable ? std::optional<char>(c) : std::nullopt};
}

char guess(std::string_view text, std::string_view extension) {
  if (is_tab_extension(extension)) return '\t';
  char best_delimiter = ',';
  std::optional<Score> best;
  for (const char delimiter : {',', ';', '\t', '|'}) {
    const std::optional<Score> s = score(text, delimiter);
    if (!s) continue;
    if (!best || better(*s, *best)) {
      best = s;
      best_delimiter = delimiter;
    }
  }
  return best_delimiter;
}

}  // namespace pilvar::text::table::sniff
