/*
 * Checks the readable view of JSON, JSON Lines and XML data, from the emitted markup down to the
 * figures and messages around it. The first group goes through emit_body, which returns either a
 * body or a DataProblem with a line and a kind. The second group covers the functions that answer
 * without a body: count_values for the size, readable for whether the view can be built, and
 * problem_text for the message. Nesting depth and the budget of values are tested on both sides of
 * their limits.
 */
#include "pilvar/emit/formats/data/document.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "pilvar/core/number.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/data/json.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::formats::data {
namespace document_test {

using xml::parse::ProblemKind;

EmitBody body_of(std::string_view text, std::string_view name, std::string_view ext, core::DataFormat format,
                 const core::ConvertOptions& options = {}) {
  const DataInput input{name, ext, options, format};
  auto body = emit_body(text, input, core::Lang::En);
  EXPECT_TRUE(body.has_value());
  // EXPECT does not leave the function, and ASSERT cannot be used where a value is returned, so a
  // failure yields an empty body instead of reading a missing value.
  return body.has_value() ? std::move(body.value()) : EmitBody{};
}

EmitBody json_body(std::string_view text) { return body_of(text, "f.json", "json", core::DataFormat::Json); }

TEST(DataDocument, WorkedExample) {
  const EmitBody body = json_body(R"({"name": "x", "tags": ["a", "b"], "owner": {"id": 1}})");
  // Plain members are gathered into one block of fields, while a list or an object gets a heading
  // of its own. A list of plain values becomes one line joined by commas.
  EXPECT_EQ(body.buf.markup,
            "#pvr-code-header(\"f.json\", \"JSON · 3 fields\")\n\n"
            "#pvr-data-fields((\"name\", ), ([#\"x\"], ))\n\n"
            "#heading(depth: 1)[#\"tags\"]\n\n"
            "#\"a\"#\", \"#\"b\"\n\n"
            "#heading(depth: 1)[#\"owner\"]\n\n"
            "#pvr-data-fields((\"id\", ), ([#\"1\"], ))\n\n");
  EXPECT_EQ(body.plain, "f.json\nJSON · 3 fields\nname x\ntags\na, b\nowner\nid 1\n");
  EXPECT_EQ(body.name, "f.json");
  EXPECT_EQ(body.kind, core::SourceKind::Code);
  EXPECT_TRUE(body.warnings.empty());
}

struct InfoCase {
  const char* name;
  std::string_view text;
  std::string_view info;
};

class HeaderInfo : public testing::TestWithParam<InfoCase> {};

TEST_P(HeaderInfo, Counts) {
  const EmitBody body = json_body(GetParam().text);
  // "f.json\n" is seven characters long, so the search from 7 finds the end of the second line,
  // and the substring covers exactly the name and the info line.
  EXPECT_EQ(body.plain.substr(0, body.plain.find('\n', 7) + 1), "f.json\n" + std::string(GetParam().info) + "\n");
}

// An array counts as records when its items are objects; one number among them makes it items.
// "refused_records" repeats a key in a record but is still counted as records.
INSTANTIATE_TEST_SUITE_P(Cases, HeaderInfo,
                         testing::Values(InfoCase{"number", "42", "JSON · 1 value"},
                                         InfoCase{"empty_array", "[]", "JSON · 0 items"},
                                         InfoCase{"empty_object", "{}", "JSON · 0 fields"},
                                         InfoCase{"one_field", R"({"a": 1})", "JSON · 1 field"},
                                         InfoCase{"records", R"([{"a": 1}, {"a": 2}])", "JSON · 2 records"},
                                         InfoCase{"refused_records", R"([{"a": 1}, {"a": 2, "a": 3}])",
                                                  "JSON · 2 records"},
                                         InfoCase{"mixed_items", R"([1, {"a": 2}])", "JSON · 2 items"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DataDocument, SmallValues) {
  // A bare value is one value and is written directly below the header, without a block of fields.
  EXPECT_EQ(json_body("42").buf.markup, "#pvr-code-header(\"f.json\", \"JSON · 1 value\")\n\n#\"42\"\n\n");
  EXPECT_EQ(json_body("[]").buf.markup, "#pvr-code-header(\"f.json\", \"JSON · 0 items\")\n\n");
  EXPECT_EQ(json_body("{}").buf.markup,
            "#pvr-code-header(\"f.json\", \"JSON · 0 fields\")\n\n#pvr-data-muted(\"{}\")\n\n");
}

TEST(DataDocument, BlankFileIsEmpty) {
  // Blank text is not a syntax error in any of the formats, and no header is written for it.
  for (const auto format : {core::DataFormat::Json, core::DataFormat::JsonLines, core::DataFormat::Xml}) {
    const EmitBody body = body_of(" \n\t", "f", "json", format);
    EXPECT_EQ(body.buf.markup, "#pvr-empty()");
    EXPECT_EQ(body.plain, "");
  }
}

TEST(DataDocument, RecordsBecomeOneFlowTable) {
  const EmitBody body = json_body(R"([{"a": 1, "b": "x"}, {"a": 2, "b": null}])");
  // Objects with the same keys become rows. The numbers make their column align right, null is
  // written with a style of its own, and the header goes into `before` instead of standing ahead
  // of the table.
  EXPECT_EQ(body.buf.markup,
            "#pvr-csv(columns: 2, header: (\"a\", \"b\", ), align: (right, auto, ), "
            "hints: (((\"a\", \"bold\", ), (\"1\", \"plain\", ), (\"2\", \"plain\", ), ), "
            "((\"null\", \"plain\", ), (\"b\", \"bold\", ), (\"x\", \"plain\", ), ), ), "
            "stripes: true, numbers: false, key-column: true, flip: true, "
            "group-label: \"Columns {from}–{to} of {total}\", "
            "chunks: (((\"1\", \"x\", ), (\"2\", (t: \"null\", s: \"lit\"), ), ), ), group-depth: 1, "
            "before: [#pvr-code-header(\"f.json\", \"JSON · 2 records\")])\n\n");
  EXPECT_EQ(body.plain, "f.json\nJSON · 2 records\na b \n1 x \n2 null \n");
}

TEST(DataDocument, SyntaxErrorIsAProblem) {
  const core::ConvertOptions options;
  const DataInput input{"f.json", "json", options, core::DataFormat::Json};
  auto body = emit_body("{\n\n\n\n\n\n\"a\": }", input, core::Lang::En);
  ASSERT_FALSE(body.has_value());
  EXPECT_EQ(body.error(), (DataProblem{7, ProblemKind::JsonSyntax}));
}

TEST(DataDocument, DuplicateKeysWarnOnce) {
  const EmitBody body = json_body(R"({"a": 1, "a": 2})");
  // Both members stay, in order and with their own values, and the info line counts two fields;
  // the repetition only adds a warning.
  ASSERT_EQ(body.warnings.size(), 1U);
  EXPECT_TRUE(std::holds_alternative<core::Warning::DuplicateKeys>(body.warnings[0].kind()));
  EXPECT_EQ(body.buf.markup,
            "#pvr-code-header(\"f.json\", \"JSON · 2 fields\")\n\n"
            "#pvr-data-fields((\"a\", \"a\", ), ([#\"1\"], [#\"2\"], ))\n\n");
}

EmitBody lines_body(std::string_view text) {
  return body_of(text, "f.jsonl", "jsonl", core::DataFormat::JsonLines);
}

TEST(DataDocument, JsonLinesTable) {
  const EmitBody body = lines_body("{\"a\": 1}\n{\"a\": 2}\n{\"a\": 3}\n");
  EXPECT_NE(body.buf.markup.find("#pvr-csv(columns: 1,"), std::string::npos);
  EXPECT_NE(body.buf.markup.find("before: [#pvr-code-header(\"f.jsonl\", \"JSON Lines · 3 records\")])"),
            std::string::npos);
}

TEST(DataDocument, JsonLinesRecordsAndBadLines) {
  const EmitBody body = lines_body("{\"a\": {\"x\": 1}}\nnope\n{\"b\": 2}\n\n[1,\n");
  pilvar::test::expect_golden(body.buf.markup, "data_doc/lines.svo");
  pilvar::test::expect_golden(body.plain, "data_doc/lines.plain");
  ASSERT_EQ(body.warnings.size(), 1U);
  const auto* skipped = std::get_if<core::Warning::DataLinesSkipped>(&body.warnings[0].kind());
  ASSERT_NE(skipped, nullptr);
  EXPECT_EQ(skipped->count, 2U);
  EXPECT_EQ(skipped->name, "f.jsonl");
}

TEST(DataDocument, RecordNumbersAreGrouped) {
  std::string text;
  // Numbers and strings alternate, so the lines are not records of a table and each gets its own
  // numbered entry; the last is 1,234.
  for (int i = 0; i < 1234; ++i) text += i % 2 == 0 ? "1\n" : "\"s\"\n";
  const EmitBody body = lines_body(text);
  EXPECT_NE(body.plain.find("\nRecord 1,234\n"), std::string::npos);
}

TEST(DataValues, Count) {
  // Keys are not values: the object, the array and its two numbers make four.
  EXPECT_EQ(count_values(core::DataFormat::Json, R"({"a": [1, 2]})"), 4U);
  // One level past the deepest nesting that `readable` accepts below, so there is no count.
  EXPECT_EQ(count_values(core::DataFormat::Json, std::string(513, '[') + std::string(513, ']')), std::nullopt);
  EXPECT_EQ(count_values(core::DataFormat::Json, "{"), std::nullopt);
  // The first line holds three values and the blank line none, so the broken last line still adds
  // two.
  EXPECT_EQ(count_values(core::DataFormat::JsonLines, "[1, 2]\n\n{\"a\": 1, x\n"), 5U);
  // The text is not well-formed, yet it gets a number: XML is counted from the raw text, without a
  // full parse.
  EXPECT_EQ(count_values(core::DataFormat::Xml, "<a><b_/><_c/><!-- <d --><1/></a><"), 4U);
}

TEST(DataValues, Readable) {
  // A bad line is skipped with a warning, so it does not make a JSON Lines file unreadable as a
  // whole.
  EXPECT_EQ(readable(core::DataFormat::JsonLines, "nope\n"), std::nullopt);
  EXPECT_EQ(readable(core::DataFormat::Json, "\n\n\n\n\n\n[1,]"), (DataProblem{7, ProblemKind::JsonSyntax}));
  EXPECT_EQ(readable(core::DataFormat::Json, std::string(513, '[') + std::string(513, ']')),
            (DataProblem{1, ProblemKind::JsonTooDeep}));
  // 512 levels are the most that still pass; the line above has 513.
  EXPECT_EQ(readable(core::DataFormat::Json, std::string(512, '[') + std::string(512, ']')), std::nullopt);
  EXPECT_EQ(readable(core::DataFormat::Xml, "<a>"), (DataProblem{1, ProblemKind::UnexpectedEnd}));
  EXPECT_EQ(readable(core::DataFormat::Xml, "<a/>"), std::nullopt);
}

// A flat array of `n` one-digit numbers over lines of 1,000 numbers each.
std::string flat_array(std::uint64_t n) {
  std::string text = "[";
  // Every thousandth number ends its line, so number k stands on line (k - 1) / 1000 + 1, which
  // the expected error lines rely on.
  for (std::uint64_t i = 0; i < n; ++i) text += i % 1000 == 999 ? "1,\n" : "1,";
  while (text.back() == '\n' || text.back() == ',') text.pop_back();
  // With the trailing separators removed the text is valid JSON, also for `n` = 0, which gives
  // "[]".
  return text + "]";
}

// A Readable view past the budget of values took minutes and gigabytes to
// build; now the file goes to the code view with a message that says why.
TEST(DataValues, PastTheBudgetOfValues) {
  // 10 MB: the array and its numbers are five million values.
  const std::string big = flat_array(5'000'000);
  const DataInput input{"big.json", "json", core::ConvertOptions{}, core::DataFormat::Json};
  auto body = emit_body(big, input, core::Lang::En);
  ASSERT_FALSE(body.has_value());
  // The array is the first value, so the budget is passed at the number
  // that makes it one too many, on the thousandth line.
  EXPECT_EQ(body.error(), (DataProblem{1000, ProblemKind::JsonTooLarge}));
  // Both entry points must agree, or a file reported as readable could still fail when its body is
  // built.
  EXPECT_EQ(readable(core::DataFormat::Json, big), body.error());
  EXPECT_EQ(problem_text(core::Lang::En, body.error()),
            "This file has more than 1,000,000 values, more than the Readable view shows, so it can only be shown "
            "as code.");
  // The figure comes from the number formatter, so this check does not depend on how Spanish
  // groups digits.
  const std::string max_es = core::i18n::number::count(core::Lang::Es, json::kMaxValues);
  EXPECT_EQ(problem_text(core::Lang::Es, body.error()),
            "Este archivo tiene m\u00e1s de " + max_es +
                " valores, m\u00e1s de los que muestra la vista Legible, as\u00ed que solo se puede mostrar "
                "como c\u00f3digo.");
  // The count that decides whether to ask before converting is not cut.
  EXPECT_EQ(count_values(core::DataFormat::Json, big), 5'000'001U);

  // At the budget the view is built; a syntax error past it is still the
  // problem reported.
  EXPECT_EQ(readable(core::DataFormat::Json, flat_array(json::kMaxValues - 1)), std::nullopt);
  EXPECT_EQ(readable(core::DataFormat::Json, flat_array(json::kMaxValues) + "\n,"),
            (DataProblem{1001, ProblemKind::JsonSyntax}));

  // JSON Lines: the values of all lines count, a bad line as one.
  std::string lines;
  // Half of the lines are broken and still use up the budget, so the text stands exactly at the
  // limit.
  for (std::uint64_t i = 0; i < json::kMaxValues; ++i) lines += i % 2 == 0 ? "1\n" : "x\n";
  EXPECT_EQ(readable(core::DataFormat::JsonLines, lines), std::nullopt);
  lines += "[]\n";
  // The empty array is a single value, but it is the one too many, and the problem names its line.
  EXPECT_EQ(readable(core::DataFormat::JsonLines, lines), (DataProblem{json::kMaxValues + 1, ProblemKind::JsonTooLarge}));
  const DataInput lines_input{"big.jsonl", "jsonl", core::ConvertOptions{}, core::DataFormat::JsonLines};
  auto lines_view = emit_body(lines, lines_input, core::Lang::En);
  ASSERT_FALSE(lines_view.has_value());
  EXPECT_EQ(lines_view.error().problem, ProblemKind::JsonTooLarge);
}

TEST(DataValues, ProblemTexts) {
  struct Case {
    DataProblem problem;
    const char* text;
  };
  const Case cases[] = {
      {{1234, ProblemKind::JsonSyntax}, "This JSON has a syntax error near line 1,234, so it can only be shown as code."},
      {{1, ProblemKind::JsonTooDeep}, "This file is nested too deeply for the Readable view, so it can only be shown as code."},
      {{7, ProblemKind::NoRoot}, "This XML has an error near line 7, so it can only be shown as code."},
  };
  for (const Case& c : cases) EXPECT_EQ(problem_text(core::Lang::En, c.problem), c.text);
}

}  // namespace document_test
}  // namespace pilvar::emit::formats::data
