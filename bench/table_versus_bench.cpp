// Reading a delimited table against a plain quote-aware splitter that only
// cuts the same text into rows of cells, and the cost of deciding the
// header automatically against being told there is one.
#include <random>
#include <string>
#include <vector>

#include "pilvar/text/table.hpp"
#include "versus.hpp"

namespace {

namespace table = pilvar::text::table;
using pilvar::core::CsvDelimiter;
using pilvar::core::TableHeader;

// About 100 bytes a row: names, quoted notes with delimiters and doubled
// quotes, amounts, codes and dates.
std::string generated_csv(std::size_t target) {
  std::mt19937 rng(113);
  static const char* const kWords[] = {"alpha", "state-of-the-art", "résumé", "x", "well-known", "ledger",
                                       "Überprüfung", "n/a", "total amount", "q"};
  auto word = [&rng] { return std::string(kWords[rng() % std::size(kWords)]); };
  std::string out = "name,note,amount,code,date,count\n";
  while (out.size() < target) {
    out += word() + ' ' + word() + ",\"" + word() + ", " + word() + " \"\"" + word() + "\"\"\"," +
           std::to_string(rng() % 100000) + ".25,K" + std::to_string(rng() % 1000) + ",2024-0" +
           std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) + "," + std::to_string(rng() % 1000) +
           "\n";
  }
  return out;
}

// Cuts `text` into records of cells: the delimiter, line ends and double
// quotes (a doubled one standing for one) are the only characters it knows.
std::vector<std::vector<std::string>> split(std::string_view text, char delimiter) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false;
  bool in_record = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        cell += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
      in_record = true;
    } else if (c == delimiter) {
      row.push_back(std::move(cell));
      cell.clear();
      in_record = true;
    } else if (c == '\n' || c == '\r') {
      if (in_record || !cell.empty()) {
        row.push_back(std::move(cell));
        cell.clear();
        rows.push_back(std::move(row));
        row.clear();
      }
      in_record = false;
    } else {
      cell += c;
      in_record = true;
    }
  }
  if (in_record || !cell.empty()) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

void BM_TableVersusSplitter(benchmark::State& state) {
  const std::string text = generated_csv(static_cast<std::size_t>(state.range(0)));
  if (table::parse_table(text, "csv", CsvDelimiter::Auto, TableHeader::Auto).rows.size() + 1 != split(text, ',').size()) {
    state.SkipWithError("the reader and the splitter disagree");
  }
  versus::race(
      state, text.size(),
      [&] {
        const table::Table parsed = table::parse_table(text, "csv", CsvDelimiter::Auto, TableHeader::Auto);
        benchmark::DoNotOptimize(parsed.rows.data());
      },
      [&] {
        const auto rows = split(text, ',');
        benchmark::DoNotOptimize(rows.data());
      });
}
VERSUS_SIZES(BM_TableVersusSplitter);

// `ratio` here is the automatic header's cost over a given header's.
void BM_TableAutoHeaderVersusGiven(benchmark::State& state) {
  const std::string text = generated_csv(static_cast<std::size_t>(state.range(0)));
  versus::race(
      state, text.size(),
      [&] {
        const table::Table parsed = table::parse_table(text, "csv", CsvDelimiter::Comma, TableHeader::Auto);
        benchmark::DoNotOptimize(parsed.rows.data());
      },
      [&] {
        const table::Table parsed = table::parse_table(text, "csv", CsvDelimiter::Comma, TableHeader::Yes);
        benchmark::DoNotOptimize(parsed.rows.data());
      });
}
VERSUS_SIZES(BM_TableAutoHeaderVersusGiven);

}  // namespace
