/*
 * Follows CSV text from parse_table through emit_body to the markup and plain text of a table. The
 * document tests cover options, merge marks, empty input and records of uneven length, with golden
 * files for the fuller outputs. The GridArgs tests call grid_args with a hand-built view and their
 * own cell function, which exposes the chunking, the column hints and the formula positions. One
 * test ties both levels together: the document's output has to equal what a single grid_args pass
 * produces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/csv.hpp"
#include "selvo/syntax/parser.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::table::csv {
namespace csv_document_test {

using text::table::Row;
using text::table::Table;

// Both delimiter and header are left to detection unless a test passes a header choice, so a
// change in detection can show up in these tests.
Table parsed(std::string_view text, core::TableHeader header = core::TableHeader::Auto) {
  return text::table::parse_table(text, "csv", core::CsvDelimiter::Auto, header);
}

EmitBody body_of(const Table& table, const core::ConvertOptions& options = {},
                 std::optional<merge::Mark> mark = std::nullopt) {
  // The blanks around the name are deliberate: body.name must come out as "prices.csv".
  return emit_body(table, SourceFacts{"  prices.csv\n", options, std::move(mark)},
                   EmitContext{std::nullopt, 0, core::Lang::En, 0, {}});
}

TEST(CsvDocument, HeaderNumbersAndHints) {
  // The quoted "1,20" must stay one cell although it holds the delimiter, and the doubled quotes
  // stand for one quote each.
  const EmitBody body = body_of(parsed("Item,Price,Note\n"
                                       "Tea,\"1,20\",well-known brand\n"
                                       "Coffee,3.50,\"says \"\"hi\"\"\"\n"
                                       "Cocoa,NA,\u6771\u4eac\n"));
  test::expect_golden(body.buf.markup, "csv/prices.svo");
  test::expect_golden(body.plain, "csv/prices.plain");
  EXPECT_EQ(body.name, "prices.csv");
  EXPECT_EQ(body.kind, core::SourceKind::Table);
  EXPECT_TRUE(body.warnings.empty());
  EXPECT_TRUE(body.files.empty());
  EXPECT_FALSE(body.reduction.has_value());
}

TEST(CsvDocument, OptionsMarkAndAccessibleGroups) {
  core::ConvertOptions options;
  options.orientation = core::Orientation::Landscape;
  options.row_stripes = false;
  options.row_numbers = true;
  options.key_column = false;
  options.pdf_ua = true;
  const EmitBody body =
      body_of(parsed("a;b\n1;2\n", core::TableHeader::No), options, merge::Mark{"t.csv", merge::Place{{"x"}, 1}});
  test::expect_golden(body.buf.markup, "csv/options_marked.svo");
  // In the plain text each cell is followed by a space, the last one included, and each row by a
  // line feed.
  EXPECT_EQ(body.plain, "a b \n1 2 \n");
}

TEST(CsvDocument, FlipOnlyUnderAutoOrientation) {
  // Only Auto leaves room to turn the page for a wide table; a fixed orientation must write flip
  // as false.
  for (const auto& [orientation, flip] : {std::pair{core::Orientation::Auto, "flip: true"},
                                         std::pair{core::Orientation::Portrait, "flip: false"},
                                         std::pair{core::Orientation::Landscape, "flip: false"}}) {
    core::ConvertOptions options;
    options.orientation = orientation;
    const EmitBody body = body_of(parsed("a,b\n"), options);
    EXPECT_NE(body.buf.markup.find(flip), std::string::npos) << body.buf.markup;
    // None of these bodies asks for pdf_ua, so the argument has to be absent, not merely zero.
    EXPECT_EQ(body.buf.markup.find("group-depth"), std::string::npos);
  }
}

TEST(CsvDocument, HeaderWithoutRows) {
  const EmitBody body = body_of(parsed("name,age\n", core::TableHeader::Yes));
  EXPECT_NE(body.buf.markup.find("header: (\"name\", \"age\", )"), std::string::npos);
  // A header alone still makes a table, with an empty list of chunks instead of the empty marker.
  EXPECT_TRUE(body.buf.markup.ends_with("chunks: ())"));
  EXPECT_EQ(body.plain, "name age \n");
}

TEST(CsvDocument, EmptyTables) {
  EXPECT_EQ(body_of(parsed("")).buf.markup, "#pvr-empty()");
  Table no_columns;
  // A header that is present but has no cells counts as empty, just like no text at all.
  no_columns.header = Row{};
  EXPECT_EQ(body_of(no_columns).buf.markup, "#pvr-empty()");
  const EmitBody marked = body_of(parsed("\n\n"), {}, merge::Mark{"e.csv", {}});
  // In a merged document an empty file still announces its start, so the mark comes before the
  // empty marker.
  EXPECT_EQ(marked.buf.markup, "#pvr-file-start(\"e.csv\")#pvr-empty()");
  EXPECT_TRUE(marked.plain.empty());
}

TEST(GridArgs, RowsAreChunkedByThousands) {
  std::vector<Row> rows;
  for (int i = 0; i < 2500; ++i) rows.push_back({std::to_string(i)});
  TableView view;
  // The view is filled from `rows`, which therefore has to outlive the grid_args call.
  view.rows = rows;
  view.numeric = {true};
  view.columns = 1;

  std::vector<std::uint64_t> seen;
  std::string plain;
  const std::vector<svo::Arg> args =
      grid_args(view, core::ConvertOptions{}, core::Lang::Es, plain,
                [&](std::uint64_t row, std::uint64_t column, std::string_view text) {
                  // The cell function receives absolute positions: row numbers run on across
                  // chunks and do not restart at 1,000.
                  EXPECT_EQ(column, 0u);
                  EXPECT_EQ(text, std::to_string(row));
                  seen.push_back(row);
                  return svo::Val::raw(std::string(text));
                });
  ASSERT_EQ(seen.size(), 2500u);
  // Together with the size check this proves that each cell was asked for once and in order, which
  // matters because the plain text is appended in the same pass.
  for (std::uint64_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i);

  std::vector<std::string_view> names;
  for (const svo::Arg& arg : args) names.push_back(arg.name);
  // The order is part of the check, and the indexes below rely on it: 1 is the header, 2 the
  // alignment, 8 the group label.
  EXPECT_EQ(names, (std::vector<std::string_view>{"columns", "header", "align", "hints", "stripes", "numbers",
                                                  "key-column", "flip", "group-label", "chunks"}));
  EXPECT_EQ(args[1].value.markup, "none");
  EXPECT_EQ(args[2].value.markup, "(right, )");
  EXPECT_EQ(args[8].value.markup, "\"Columnas {from}\u2013{to} de {total}\"");
  // Three chunks: 1000, 1000 and 500 rows.
  const std::string& chunks = args.back().value.markup;
  EXPECT_TRUE(chunks.starts_with("(((0, ), (1, ), "));
  // Row 999 closes the first chunk and row 1000 opens the second. The comma after every item keeps
  // a list of one item a list, as in "(right, )".
  EXPECT_NE(chunks.find("(999, ), ), ((1000, ), "), std::string::npos);
  EXPECT_NE(chunks.find("(1999, ), ), ((2000, ), "), std::string::npos);
  EXPECT_TRUE(chunks.ends_with("(2499, ), ), )"));
  EXPECT_TRUE(plain.starts_with("0 \n1 \n"));
}

TEST(CsvDocument, ShortRowsAreFilledUpInTheMarkup) {
  struct Case {
    std::string_view text;
    // An empty `header` or `plain` skips that check for the case.
    std::string_view header;
    std::string_view chunks;
    std::string_view plain;
  };
  // 19 commas make 20 columns, so the record with one cell lacks 19, the factor in the expected
  // repetition.
  const std::string wide = "a,b" + std::string(18, ',') + "z\n1\n";
  const Case cases[] = {
      // A few missing cells are written out like the others.
      {"a,b,c\n1\n", "(\"a\", \"b\", \"c\", )", "(((\"1\", \"\", \"\", ), ), )", "a b c \n1   \n"},
      {"x,y\n1,2,3\n", "(\"x\", \"y\", \"\", )", "(((\"1\", \"2\", \"3\", ), ), )", "x y  \n1 2 3 \n"},
      // Many are written as one repetition.
      {wide, "", "(((\"1\", ..((\"\", ) * 19), ), ), )", ""},
      // Empty cells at the ends of every record make no columns.
      {"a,b,,,\n1,,\n", "(\"a\", \"b\", \"\", \"\", \"\", )", "(((\"1\", \"\", \"\", ), ), )", ""},
  };
  for (const Case& c : cases) {
    const EmitBody body = body_of(parsed(c.text, core::TableHeader::Yes));
    // The shortened form has to be valid markup as well as the expected string.
    EXPECT_FALSE(selvo::syntax::parse(body.buf.markup).erroneous()) << body.buf.markup;
    if (!c.header.empty()) {
      EXPECT_NE(body.buf.markup.find("header: " + std::string(c.header) + ","), std::string::npos) << body.buf.markup;
    }
    EXPECT_TRUE(body.buf.markup.ends_with("chunks: " + std::string(c.chunks) + ")")) << body.buf.markup;
    if (!c.plain.empty()) {
      EXPECT_EQ(body.plain, c.plain);
    }
  }
}

TEST(CsvDocument, RaggedTableMarkupStaysProportionalToItsText) {
  // One record of 20,000 cells, the last with text, above 2,000 one-cell
  // records.
  std::string text = std::string(19'999, ';') + "e";
  for (int i = 0; i < 2000; ++i) text += "\n7";
  const EmitBody body =
      body_of(text::table::parse_table(text, "csv", core::CsvDelimiter::Semicolon, core::TableHeader::No));
  // The text is 24,000 bytes, so the bound is 960,000. Writing out every missing cell would take
  // about 40 million cells.
  EXPECT_LT(body.buf.markup.size(), 40 * text.size());
  EXPECT_LT(body.plain.size(), 4 * text.size());
  EXPECT_NE(body.buf.markup.find("(\"7\", ..((\"\", ) * 19999), ), "), std::string::npos);
}

TEST(CsvDocument, EmptyCellsAtTheEndsOfRecordsMakeNoColumns) {
  // One record of 2,000 empty cells above 2,000 one-cell records: one column.
  std::string text(1'999, '\t');
  for (int i = 0; i < 2000; ++i) text += "\nx";
  const text::table::Table table = text::table::parse_table(text, "tsv", core::CsvDelimiter::Tab, core::TableHeader::No);
  // One column means the short records lack nothing, which is why no repetition may appear below.
  EXPECT_EQ(shown_columns(table), 1u);
  const EmitBody body = body_of(table);
  EXPECT_NE(body.buf.markup.find("columns: 1,"), std::string::npos);
  EXPECT_EQ(body.buf.markup.find(") * "), std::string::npos) << "no row is filled up";
}

TEST(GridArgs, CellsBeyondTheColumnCountAreWrittenWithoutHints) {
  const std::vector<Row> rows = {{"a", "b", "beyond"}};
  TableView view;
  view.rows = rows;
  view.numeric = {false, false};
  // Deliberately one fewer than the cells in the row: the third cell gets no hint but is kept in
  // the chunks and the plain text.
  view.columns = 2;
  std::string plain;
  const auto args = grid_args(view, core::ConvertOptions{}, core::Lang::En, plain, plain_cell);
  EXPECT_EQ(args[3].value.markup, "(((\"a\", \"plain\", ), ), ((\"b\", \"plain\", ), ), )");
  EXPECT_EQ(args.back().value.markup, "(((\"a\", \"b\", \"beyond\", ), ), )");
  EXPECT_EQ(plain, "a b beyond \n");
}

// The document's chunks are written apart; the arguments must be those the
// single pass over the rows gives, whatever the rows hold: short rows, a
// wide word in a late chunk, quotes, a ragged last chunk.
TEST(CsvDocument, ChunksWrittenApartGiveTheSinglePassArguments) {
  std::string text = "name,amount,note\n";
  for (int i = 0; i < 3456; ++i) {
    // Row 2999 is the last of the third chunk, so its wide word reaches the hints only if those of
    // all chunks are combined.
    text += (i == 2999 ? "extraordinarily-wide row" : "row" + std::to_string(i)) + "," +
            std::to_string(i * 7 % 1000) + ".25";
    // Every fifth record has no third cell, so short rows occur in every chunk, including the last
    // one with 456 rows.
    if (i % 5 != 0) text += ",\"say \"\"" + std::to_string(i) + "\"\"\"";
    text += '\n';
  }
  const Table table = parsed(text);
  ASSERT_EQ(table.rows.size(), 3456u);
  ASSERT_FALSE(table.quotes_ignored);
  // In a merged document the mark follows the chunks.
  for (const std::optional<merge::Mark>& mark : {std::optional<merge::Mark>(),
                                                  std::optional(merge::Mark{"t.csv", merge::Place{{"x"}, 1}})}) {
    const EmitBody body = body_of(table, {}, mark);

    std::string plain;
    std::vector<svo::Arg> args =
        grid_args(TableView::of(table), core::ConvertOptions{}, core::Lang::En, plain, plain_cell);
    svo::SvoBuf expected;
    if (mark) {
      expected.markup += "#pagebreak(weak: true)\n";
      args.push_back({"mark", mark->val()});
    }
    expected.call_void("pvr-csv", args);
    EXPECT_EQ(body.buf.markup, expected.markup);
    EXPECT_EQ(body.buf.formulas, expected.formulas);
    EXPECT_EQ(body.plain, plain);
    // A hyphen ends a word for the hints, so the widest piece is "extraordinarily-" and not the
    // whole "extraordinarily-wide".
    EXPECT_NE(body.buf.markup.find("(\"extraordinarily-\", \"plain\", )"), std::string::npos);
  }
}

TEST(GridArgs, FormulaRecordsOfCellsLandAtTheirCalls) {
  const std::vector<Row> rows = {{"x"}, {"y"}};
  TableView view;
  view.rows = rows;
  view.numeric = {false};
  view.columns = 1;
  std::string plain;
  const auto args = grid_args(view, core::ConvertOptions{}, core::Lang::En, plain,
                              [](std::uint64_t, std::uint64_t, std::string_view text) {
                                svo::SvoBuf buf;
                                // Each cell records its formula relative to its own small buffer,
                                // so joining the cells has to shift the positions.
                                buf.formula(text, text, false, std::nullopt, 0, 0);
                                return svo::Val::content(std::move(buf));
                              });
  const svo::Val& chunks = args.back().value;
  ASSERT_EQ(chunks.formulas.size(), 2u);
  for (const math::Formula& f : chunks.formulas) {
    // `start` points at the "#" of the nine-character call name and `end` lies one past its
    // closing parenthesis. Unshifted positions would fail for both cells.
    EXPECT_EQ(chunks.markup.substr(f.start, 9), "#pvr-math");
    EXPECT_EQ(chunks.markup[f.end - 1], ')');
  }
}

}  // namespace csv_document_test
}  // namespace pilvar::emit::table::csv
