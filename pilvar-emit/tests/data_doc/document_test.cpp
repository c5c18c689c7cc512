#include "pilvar/emit/formats/data/document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

#include "pilvar/core/options.hpp"
#include "pilvar/core/warning.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::formats::data {
namespace {

using xml::parse::ProblemKind;

EmitBody body_of(std::string_view text, std::string_view name, std::string_view ext, core::DataFormat format,
                 const core::ConvertOptions& options = {}) {
  const DataInput input{name, ext, options, format};
  auto body = emit_body(text, input, core::Lang::En);
  EXPECT_TRUE(body.has_value());
  return body.has_value() ? std::move(body.value()) : EmitBody{};
}

EmitBody json_body(std::string_view text) { return body_of(text, "f.json", "json", core::DataFormat::Json); }

TEST(DataDocument, WorkedExample) {
  const EmitBody body = json_body(R"({"name": "x", "tags": ["a", "b"], "owner": {"id": 1}})");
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
  EXPECT_EQ(body.plain.substr(0, body.plain.find('\n', 7) + 1), "f.json\n" + std::string(GetParam().info) + "\n");
}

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
  EXPECT_EQ(json_body("42").buf.markup, "#pvr-code-header(\"f.json\", \"JSON · 1 value\")\n\n#\"42\"\n\n");
  EXPECT_EQ(json_body("[]").buf.markup, "#pvr-code-header(\"f.json\", \"JSON · 0 items\")\n\n");
  EXPECT_EQ(json_body("{}").buf.markup,
            "#pvr-code-header(\"f.json\", \"JSON · 0 fields\")\n\n#pvr-data-muted(\"{}\")\n\n");
}

TEST(DataDocument, BlankFileIsEmpty) {
  for (const auto format : {core::DataFormat::Json, core::DataFormat::JsonLines, core::DataFormat::Xml}) {
    const EmitBody body = body_of(" \n\t", "f", "json", format);
    EXPECT_EQ(body.buf.markup, "#pvr-empty()");
    EXPECT_EQ(body.plain, "");
  }
}

TEST(DataDocument, RecordsBecomeOneFlowTable) {
  const EmitBody body = json_body(R"([{"a": 1, "b": "x"}, {"a": 2, "b": null}])");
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
  for (int i = 0; i < 1234; ++i) text += i % 2 == 0 ? "1\n" : "\"s\"\n";
  const EmitBody body = lines_body(text);
  EXPECT_NE(body.plain.find("\nRecord 1,234\n"), std::string::npos);
}

TEST(DataValues, Count) {
  EXPECT_EQ(count_values(core::DataFormat::Json, R"({"a": [1, 2]})"), 4U);
  EXPECT_EQ(count_values(core::DataFormat::Json, std::string(513, '[') + std::string(513, ']')), std::nullopt);
  EXPECT_EQ(count_values(core::DataFormat::Json, "{"), std::nullopt);
  EXPECT_EQ(count_values(core::DataFormat::JsonLines, "[1, 2]\n\n{\"a\": 1, x\n"), 5U);
  EXPECT_EQ(count_values(core::DataFormat::Xml, "<a><b_/><_c/><!-- <d --><1/></a><"), 4U);
}

TEST(DataValues, Readable) {
  EXPECT_EQ(readable(core::DataFormat::JsonLines, "nope\n"), std::nullopt);
  EXPECT_EQ(readable(core::DataFormat::Json, "\n\n\n\n\n\n[1,]"), (DataProblem{7, ProblemKind::JsonSyntax}));
  EXPECT_EQ(readable(core::DataFormat::Json, std::string(513, '[') + std::string(513, ']')),
            (DataProblem{1, ProblemKind::JsonTooDeep}));
  EXPECT_EQ(readable(core::DataFormat::Json, std::string(512, '[') + std::string(512, ']')), std::nullopt);
  EXPECT_EQ(readable(core::DataFormat::Xml, "<a>"), (DataProblem{1, ProblemKind::UnexpectedEnd}));
  EXPECT_EQ(readable(core::DataFormat::Xml, "<a/>"), std::nullopt);
}

}  // namespace
}  // namespace pilvar::emit::formats::data
