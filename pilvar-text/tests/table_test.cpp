#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "pilvar/text/table.hpp"
#include "table/csv_reader.hpp"

namespace pilvar::text::table {
namespace table_test {

using core::CsvDelimiter;
using core::TableHeader;

Table parse(std::string_view text, CsvDelimiter delimiter = CsvDelimiter::Auto,
            TableHeader header = TableHeader::Auto, std::string_view extension = "csv") {
  return parse_table(text, extension, delimiter, header);
}

TEST(StripHint, HintLineIsRemovedAndGivesItsCharacter) {
  struct Case {
    std::string_view text;
    std::string_view rest;
    std::optional<char> hint;
  };
  const Case cases[] = {
      {"sep=;\na;b\n", "a;b\n", ';'},
      {"sep=|\r\na|b", "a|b", '|'},
      {"sep=;", "", ';'},
      // A double quote or a non-ASCII character: the line goes, no hint.
      {"sep=\"\na,b", "a,b", std::nullopt},
      {"sep=\u00A7\na,b", "a,b", std::nullopt},
      // Anything else leaves the text alone.
      {"sep=\na,b", "sep=\na,b", std::nullopt},
      {"sep=;;\na", "sep=;;\na", std::nullopt},
      {"SEP=;\na", "SEP=;\na", std::nullopt},
      {"a,b\nsep=;", "a,b\nsep=;", std::nullopt},
  };
  for (const Case& c : cases) {
    const sniff::Stripped s = sniff::strip_hint(c.text);
    EXPECT_EQ(s.text, c.rest) << c.text;
    EXPECT_EQ(s.hint, c.hint) << c.text;
  }
}

TEST(Guess, PicksTheMostConsistentDelimiter) {
  struct Case {
    std::string_view text;
    std::string_view extension;
    char expected;
  };
  const Case cases[] = {
      // Tab extensions decide without reading, in any letter case.
      {"a,b,c\n1,2,3\n", "TSV", '\t'},
      {"a,b,c\n1,2,3\n", "tab", '\t'},
      {"a,b,c\n1,2,3\n", "tsvx", ','},
      // Equal consistency and no numbers: the larger column count wins.
      {"a,b,c;d\ne,f,g;h\n", "csv", ','},
      // Equal consistency: semicolon's cells are all numbers.
      {"1,5;2,5;3,5\n4,5;5,5;6,5\n", "csv", ';'},
      // No candidate reaches two columns.
      {"one\ntwo\n", "csv", ','},
      {"", "csv", ','},
      {"a|b\nc|d\ne|f,g\n", "", '|'},
      {"a\tb\tc\nd\te\tf\n", "txt", '\t'},
      // Consistency comes first: comma is split unevenly here.
      {"a;b,c\nd;e\nf;g\n", "csv", ';'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sniff::guess(c.text, c.extension), c.expected) << c.text;
  }
}

TEST(Guess, ReadsOnlyTheFirstFiftyRecords) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "a;b\n";
  for (int i = 0; i < 200; ++i) text += "a,b,c\n";
  EXPECT_EQ(sniff::guess(text, "csv"), ';');
}

TEST(IsNumeric, AcceptsNumbersWithSignsCurrenciesAndUnits) {
  for (const char* cell : {"1 234,50", "(1,200)", "-5", "\u22125", "US$ 12", "12 \u20AC", "45%", "3\u00D7",
                           "1.2bn", ".5", "  42  ", "\u00B1 3", "$-5", "-$5", "1'000", "1\u202F000",
                           "12\u2030", "5k", "\u20AC 1.000,00", "(  7 )"}) {
    EXPECT_TRUE(numeric::is_numeric(cell)) << cell;
  }
  for (const char* cell : {"1e5", "1,,2", "12-", "EUR 12", "1.", "", "abc", "x", "()", "-", "$", "%",
                           "USDX$5", "..5", ". 5", "+", "5 kg", "0x1F", "1.2.", "(", "12$%"}) {
    EXPECT_FALSE(numeric::is_numeric(cell)) << cell;
  }
}

TEST(NumericColumns, EightyPercentOfNonPlaceholderCells) {
  const std::vector<Row> rows = {{"1", "1", "NA"}, {"2", "2", "-"}, {"NA", "3", "n/a"},
                                 {"x", "4", "\u2014"}, {"", "x"}};
  // Column 0: 2 of 3 (below 80 %); column 1: 4 of 5 (exactly 80 %);
  // column 2 holds only placeholders; column 3 no cells at all.
  EXPECT_EQ(numeric::numeric_columns(rows, 4), (std::vector<bool>{false, true, false, false}));
}

TEST(LooksLikeHeader, Cases) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    bool expected;
  };
  const Case cases[] = {
      {"names above numbers", {{"name", "price"}, {"a", "1"}, {"b", "2"}}, true},
      {"numbers above numbers", {{"name", "3"}, {"a", "1"}, {"b", "2"}}, false},
      {"an empty cell", {{"name", " "}, {"a", "1"}}, false},
      {"a repeated cell", {{"x", " x"}, {"a", "1"}}, false},
      {"one row", {{"a", "b"}}, false},
      {"an empty first row", {{}, {"a"}}, false},
      {"text only, no repeats", {{"city", "country"}, {"Oslo", "Norway"}, {"Lima", "Peru"}}, true},
      {"text only, a name repeated below", {{"city", "country"}, {"Oslo", "Norway"}, {" city", "x"}}, false},
      {"short later rows", {{"a", "b", "c"}, {"x"}, {"y"}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(header::looks_like_header(c.rows), c.expected) << c.what;
}

TEST(ParseTable, HintLineChoosesTheDelimiterAndIsNoRow) {
  const Table t = parse("sep=;\nname;value\na;1\n");
  EXPECT_EQ(t.delimiter, ';');
  ASSERT_TRUE(t.header.has_value());
  EXPECT_EQ(*t.header, (Row{"name", "value"}));
  EXPECT_EQ(t.rows, (std::vector<Row>{{"a", "1"}}));
  EXPECT_EQ(t.numeric, (std::vector<bool>{false, true}));

  // A chosen delimiter wins, but the hint line still goes.
  const Table chosen = parse("sep=;\na,b\nc,d\n", CsvDelimiter::Comma, TableHeader::No);
  EXPECT_EQ(chosen.delimiter, ',');
  EXPECT_EQ(chosen.rows, (std::vector<Row>{{"a", "b"}, {"c", "d"}}));
}

TEST(ParseTable, ShortRowsAreKeptAndReadAsPadded) {
  const Table t = parse("a,b,c\n1,2,3,4,5\n6,7,8,9\n", CsvDelimiter::Comma, TableHeader::No);
  EXPECT_EQ(t.width, 5u);
  EXPECT_EQ(t.rows, (std::vector<Row>{{"a", "b", "c"}, {"1", "2", "3", "4", "5"}, {"6", "7", "8", "9"}}));
  EXPECT_EQ(t.numeric.size(), 5u);
  const std::vector<std::string_view> padded = {"6", "7", "8", "9", ""};
  for (std::uint64_t column = 0; column < t.width; ++column) EXPECT_EQ(cell(t.rows[2], column), padded[column]);
  EXPECT_EQ(cell(t.rows[0], 4), "");
}

TEST(ParseTable, QuotingAndLineEnds) {
  const Table t = parse("\"a,1\",\"say \"\"hi\"\"\"\r\n\"multi\nline\",x\r\rlast,\n", CsvDelimiter::Comma,
                        TableHeader::No);
  EXPECT_FALSE(t.quotes_ignored);
  EXPECT_EQ(t.rows, (std::vector<Row>{{"a,1", "say \"hi\""}, {"multi\nline", "x"}, {"last", ""}}));
}

TEST(ParseTable, UnpairedQuotesAreReadAsWritten) {
  struct Case {
    std::string_view text;
    bool ignored;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"\"ab\"c,d\n", true, {{"\"ab\"c", "d"}}},
      {"a,\"open\nb,c\n", true, {{"a", "\"open"}, {"b", "c"}}},
      {"\"x\"\"y\",z\n", false, {{"x\"y", "z"}}},
      {"5\" pipe,z\n", false, {{"5\" pipe", "z"}}},
  };
  for (const Case& c : cases) {
    const Table t = parse(c.text, CsvDelimiter::Comma, TableHeader::No);
    EXPECT_EQ(t.quotes_ignored, c.ignored) << c.text;
    EXPECT_EQ(t.rows, c.rows) << c.text;
  }
}

TEST(ParseTable, HeaderChoices) {
  EXPECT_FALSE(parse("", CsvDelimiter::Auto, TableHeader::Yes).header.has_value());
  const Table yes = parse("1,2\n3,4\n", CsvDelimiter::Auto, TableHeader::Yes);
  ASSERT_TRUE(yes.header.has_value());
  EXPECT_EQ(*yes.header, (Row{"1", "2"}));
  EXPECT_EQ(yes.rows.size(), 1u);
  const Table no = parse("a,b\n1,2\n", CsvDelimiter::Auto, TableHeader::No);
  EXPECT_FALSE(no.header.has_value());
  EXPECT_EQ(no.rows.size(), 2u);
  // A header read from a short first row is kept short like every row.
  const Table padded = parse("a,b\n1,2,3\n", CsvDelimiter::Auto, TableHeader::Yes);
  EXPECT_EQ(*padded.header, (Row{"a", "b"}));
  EXPECT_EQ(padded.width, 3u);
  EXPECT_EQ(cell(*padded.header, 2), "");
}

TEST(ParseTable, EmptyTextGivesAnEmptyTable) {
  for (std::string_view text : {"", "\n\n", "sep=,\n", "\r\n"}) {
    const Table t = parse(text);
    EXPECT_EQ(t.width, 0u) << text;
    EXPECT_TRUE(t.rows.empty()) << text;
    EXPECT_TRUE(t.numeric.empty()) << text;
    EXPECT_FALSE(t.header.has_value()) << text;
  }
}

TEST(ParseTable, RecordsThatAreNotUtf8AreSkipped) {
  const Table t = parse("a,b\n\xC3,\xA9\nc,d\n", CsvDelimiter::Comma, TableHeader::No);
  EXPECT_EQ(t.rows, (std::vector<Row>{{"a", "b"}, {"c", "d"}}));
}

TEST(ParseTable, RaggedRowsKeepTheTableProportionalToTheText) {
  // One record of 20,000 cells above 2,000 one-cell records: padded, the
  // table would hold 40 million cells for 22,000 read.
  for (const TableHeader header : {TableHeader::No, TableHeader::Auto, TableHeader::Yes}) {
    std::string text(19'999, ',');
    for (int i = 0; i < 2000; ++i) text += "\nx";
    const Table t = parse(text, CsvDelimiter::Comma, header);
    EXPECT_EQ(t.width, 20'000u);
    EXPECT_EQ(t.numeric.size(), 20'000u);
    std::uint64_t cells = t.header ? t.header->size() : 0;
    for (const Row& row : t.rows) cells += row.size();
    EXPECT_EQ(cells, 22'000u);
    EXPECT_EQ(t.rows.size() + (t.header ? 1 : 0), 2001u);
    EXPECT_EQ(cell(t.rows.back(), 0), "x");
    EXPECT_EQ(cell(t.rows.back(), 19'999), "");
  }
}

TEST(ParseTable, TabExtensionAndTsvText) {
  const Table t = parse("x,y\tz\n1\t2\n", CsvDelimiter::Auto, TableHeader::Auto, "TSV");
  EXPECT_EQ(t.delimiter, '\t');
  ASSERT_TRUE(t.header.has_value());
  EXPECT_EQ(*t.header, (Row{"x,y", "z"}));
}

TEST(CsvReader, QuotesPairUpOnlyWhereTheyOpenAField) {
  struct Case {
    std::string_view text;
    char delimiter;
    bool pair_up;
  };
  const Case cases[] = {
      {"", ',', true},
      {"plain,text\n", ',', true},
      // A quote inside a field opens nothing, wherever it stands.
      {"5\" pipe,\"c\"\n", ',', true},
      {"a\"b,\"open\n", ',', false},
      {"a\t\"b\"x\n", ',', true},
      {"a\t\"b\"x\n", '\t', false},
      // After a closing quote: a doubled quote, a field break, a carriage
      // return (the field goes on) or the end of the text.
      {"\"a\"\"b\",c\n", ',', true},
      {"\"a\"\r\"b\"\n", ',', true},
      {"\"a\"\r,\"b\n", ',', false},
      {"\"a\"x,b\n", ',', false},
      {"\"a\"", ',', true},
      {"\"a\"\"", ',', false},
      {"x,\"", ',', false},
      {"\"multi\nline\",\"\"\n\"", ',', false},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::quotes_pair_up(c.text, c.delimiter), c.pair_up) << c.text;
}

TEST(CsvReader, CountsAndCellsAgreeWithTheRowsRead) {
  struct Case {
    std::string_view text;
    bool quoting;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"a,b\r\n\r\nc,\n", true, {{"a", "b"}, {"c", ""}}},
      {"\"x\"\"y\",\"p\"q,\"\"\r\"multi\nline\"", true, {{"x\"y", "pq", ""}, {"multi\nline"}}},
      // A quote that is never closed runs to the end of the text.
      {"1,\"open\n2,3\"\"", true, {{"1", "open\n2,3\""}}},
      {"\"a\",\"b", false, {{"\"a\"", "\"b"}}},
      {",\r,,", true, {{"", ""}, {"", "", ""}}},
  };
  for (const Case& c : cases) {
    detail::CsvReader rows(c.text, ',', c.quoting);
    detail::CsvReader counts(c.text, ',', c.quoting);
    for (const Row& expected : c.rows) {
      Row row;
      ASSERT_EQ(rows.next(row), detail::CsvReader::Next::Record) << c.text;
      EXPECT_EQ(row, expected) << c.text;
      ASSERT_EQ(counts.next(), detail::CsvReader::Next::Record) << c.text;
      EXPECT_EQ(counts.cells(), expected.size()) << c.text;
      Row again;
      counts.for_each_cell(counts.record(), [&again](std::string_view cell) { again.emplace_back(cell); });
      EXPECT_EQ(again, expected) << c.text;
    }
    Row row;
    EXPECT_EQ(rows.next(row), detail::CsvReader::Next::End) << c.text;
    EXPECT_EQ(counts.next(), detail::CsvReader::Next::End) << c.text;
  }
}

TEST(Guess, QuotedCellsCountAsTheirText) {
  // Read by semicolon every cell is a quoted number; read by comma the
  // quotes leave no number.
  EXPECT_EQ(sniff::guess("\"1,5\";\"2,5\"\n\"3,5\";\"4,5\"\n", "csv"), ';');
  // One record of a million cells is read for its count.
  EXPECT_EQ(sniff::guess(std::string(1'000'000, ';'), "csv"), ';');
}

TEST(ParseTable, WideFirstRowAboveManyShortRows) {
  // 20,000 names above 20,000 one-cell rows: the header test and the
  // numeric columns must follow the cells, not width times rows.
  std::string names;
  for (int i = 0; i < 20'000; ++i) names += "c" + std::to_string(i) + ",";
  names.back() = '\n';
  std::vector<Row> rows = {Row{}};
  for (int i = 0; i < 20'000; ++i) rows.front().push_back("c" + std::to_string(i));
  for (const char* cell : {"7", "x"}) {
    rows.resize(1);
    rows.resize(20'001, Row{cell});
    EXPECT_TRUE(header::looks_like_header(rows)) << cell;
  }
  rows.back() = Row{"c0"};
  EXPECT_FALSE(header::looks_like_header(rows));
  const std::vector<bool> numeric = numeric::numeric_columns(std::span(rows).subspan(1, 20'000), 20'000);
  EXPECT_EQ(std::count(numeric.begin(), numeric.end(), true), 0);

  std::string text = names;
  for (int i = 0; i < 20'000; ++i) text += "7\n";
  const Table t = parse(text, CsvDelimiter::Comma, TableHeader::Auto);
  ASSERT_TRUE(t.header.has_value());
  EXPECT_EQ(t.header->size(), 20'000u);
  EXPECT_EQ(t.rows.size(), 20'000u);
  EXPECT_EQ(t.numeric.front(), true);
  EXPECT_EQ(std::count(t.numeric.begin(), t.numeric.end(), true), 1);
}

TEST(CountRecords, CountsRecordsHeaderIncluded) {
  EXPECT_EQ(count_records("", "csv"), 0u);
  EXPECT_EQ(count_records("a,b\n1,2\n3,4", "csv"), 3u);
  EXPECT_EQ(count_records("sep=;\na;b\n\"x\ny\";2\n", "csv"), 2u);
  EXPECT_EQ(count_records("a\tb\n\n1\t2\n", "tsv"), 2u);
  // Reading stops at the first record that is not UTF-8.
  EXPECT_EQ(count_records("a,b\n\xFF,1\nc,d\n", "csv"), 1u);
}

TEST(CountRecords, LinesWithoutQuotesAreRecords) {
  struct CountCase {
    std::string_view text;
    std::uint64_t records;
  };
  const CountCase cases[] = {
      {"a,b\r\n1,2\r\n", 2},      {"a,b\r1,2\r3,4", 3},      {"\n\n\na\n\n\nb\n\n", 2},
      {"\r\n\r\n", 0},            {"x", 1},                  {"a\n\r\nb\r\r\nc", 3},
      {"sep=|\na|b\n1|2\n", 2},   {"caf\xC3\xA9,1\n2,3", 2},  {"a,b\n1,\xE2\x82\n2,3\n", 1},
  };
  for (const CountCase& c : cases) EXPECT_EQ(count_records(c.text, "csv"), c.records) << c.text;
}

// A long text is read in pieces side by side; the table is the one a
// single pass over the whole text gives.
TEST(ParseTable, LongTextsReadAsOnePass) {
  struct LongCase {
    std::vector<std::string_view> lines;  // repeated, in order, to fill the text
    TableHeader header;
    std::string before = {};  // ahead of the lines
  };
  std::string faulty;
  while (faulty.size() < 700'000) faulty += "\xFF,1\n";
  const LongCase cases[] = {
      {{"id,name,amount\n", "1,Dev Patel,75904.88\n", "2,Ana,n/a\n", "3,Lee,12\n"}, TableHeader::Auto},
      // Quoted cells may hold line ends: such a text is read in one pass.
      {{"a,\"b\nc\",d\n", "1,2,3\n"}, TableHeader::Auto},
      {{"1,2,3\n", "4,5\r\n", "\r\n", "6,7,8,9\n", "x,y\n", "\n"}, TableHeader::No},
      // Records that are not UTF-8 are skipped wherever a piece starts.
      {{"a,b\n", "\xFF,1\n", "caf\xC3\xA9,2\n"}, TableHeader::Yes},
      // Quotes that do not pair up are read as written.
      {{"name,note\n", "x,5\" tall\n", "y,\"q\"\n"}, TableHeader::Auto},
      {{"h1,h2\n", "10,20\n", "30,40"}, TableHeader::Auto},
      // The first row lies pieces into the text; four in five cells below
      // it are numbers, which makes a numeric column only without it.
      {{"1,x\n", "2,x\n", "3,x\n", "4,x\n", "y,x\n"}, TableHeader::Auto, faulty + "h1,h2\n"},
      {{"1,x\n", "2,x\n", "3,x\n", "4,x\n", "y,x\n"}, TableHeader::No, faulty + "h1,h2\n"},
  };
  for (const LongCase& c : cases) {
    std::string text = c.before;
    std::size_t k = 0;
    while (text.size() < c.before.size() + 600'000 || k % c.lines.size() != 0) text += c.lines[k++ % c.lines.size()];

    const bool quoting = detail::quotes_pair_up(text, ',');
    detail::CsvReader reader(text, ',', quoting);
    std::vector<Row> records;
    std::uint64_t width = 0;
    for (Row row;;) {
      const auto next = reader.next(row);
      if (next == detail::CsvReader::Next::End) break;
      if (next != detail::CsvReader::Next::Record) continue;
      width = std::max<std::uint64_t>(width, row.size());
      records.push_back(row);
    }
    const bool has_header = c.header == TableHeader::Yes || (c.header == TableHeader::Auto && header::looks_like_header(records));

    const Table t = parse(text, CsvDelimiter::Comma, c.header);
    EXPECT_EQ(t.quotes_ignored, !quoting) << c.lines.front();
    EXPECT_EQ(t.width, width) << c.lines.front();
    ASSERT_EQ(t.header.has_value(), has_header) << c.lines.front();
    if (has_header) {
      EXPECT_EQ(*t.header, records.front());
      records.erase(records.begin());
    }
    EXPECT_EQ(t.rows, records) << c.lines.front();
    EXPECT_EQ(t.numeric, numeric::numeric_columns(records, width)) << c.lines.front();
  }
}

}  // namespace table_test
}  // namespace pilvar::text::table
