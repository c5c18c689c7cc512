/*
 * Pins down how source text becomes a code body: the header line, the escaped code call, the plain
 * text and the warnings. Small helpers fill in defaults for emit_body, and shared minified samples
 * feed both the golden comparisons and the direct checks. Later tests go a layer deeper, calling
 * pretty for the JSON and XML choices, lines::shown for tabs, separators and long runs, and
 * header_info for the wording. XML verdicts come from a stub, so they depend on the test alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/code.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::code {
namespace code_test {

using core::AutoToggle;

// A checker that reports a fixed problem for every text.
class FixedXmlCheck final : public XmlCheck {
 public:
  explicit FixedXmlCheck(std::optional<XmlIssue> issue) : issue_(issue) {}
  // The text is ignored, so a test can pair any XML with any verdict; nullopt stands for
  // well-formed.
  std::optional<XmlIssue> check(std::string_view) const override { return issue_; }

 private:
  std::optional<XmlIssue> issue_;
};

// With the default null `xml`, no checker runs and the re-indenter alone judges the XML.
EmitBody body_of(std::string_view name, std::string_view extension, std::string_view text,
                 const core::ConvertOptions& options = {}, core::Lang lang = core::Lang::En,
                 const XmlCheck* xml = nullptr) {
  return emit_body(CodeSource{name, extension, text}, options, EmitContext{std::nullopt, 0, lang, 0, {}}, xml);
}

core::ConvertOptions with(AutoToggle pretty_json, AutoToggle pretty_xml = AutoToggle::Auto) {
  core::ConvertOptions options;
  options.pretty_json = pretty_json;
  options.pretty_xml = pretty_xml;
  return options;
}

// One long line, which Auto re-indents. The lambda runs at once and puts a comma before every item
// but the first; the empty object at the end covers a container with nothing to lay out.
const std::string kMinifiedJson = "{\"items\":[" + [] {
  std::string items;
  for (int i = 0; i < 60; ++i) items += (i ? ",\"item-" : "\"item-") + std::to_string(i) + "\"";
  return items;
}() + "],\"empty\":{}}";

// Must keep ending in "</list>", because the malformed XML test cuts off exactly those seven
// characters. The note mixes text and a tag.
const std::string kMinifiedXml = "<?xml version=\"1.0\"?><list>" + [] {
  std::string items;
  for (int i = 0; i < 30; ++i) items += "<item id=\"" + std::to_string(i) + "\">value</item>";
  return items;
}() + "<note>a <b>mixed</b> line</note></list>";

struct GoldenCase {
  // Names the golden files as well as the test, so renaming a case means renaming its two files.
  const char* name;
  std::string file;
  std::string extension;
  std::string text;
  core::Lang lang;
  core::ConvertOptions options;
};

class CodeGolden : public testing::TestWithParam<GoldenCase> {};

// Each case's markup and plain text are kept in code/<name>.svo and
// code/<name>.plain.
TEST_P(CodeGolden, MatchesExpectedFiles) {
  const GoldenCase& c = GetParam();
  const EmitBody body = body_of(c.file, c.extension, c.text, c.options, c.lang);
  test::expect_golden(body.buf.markup, std::string("code/") + c.name + ".svo");
  test::expect_golden(body.plain, std::string("code/") + c.name + ".plain");
}

// Changes the tab width too, so the case that uses it covers both options.
core::ConvertOptions no_numbers() {
  core::ConvertOptions options;
  options.line_numbers = AutoToggle::Off;
  options.tab_width = 2;
  return options;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodeGolden,
    testing::Values(
        // Tabs, a form feed, separators, quotes and a control character.
        GoldenCase{"python", "tool.py", "py",
                   "def main():\n\tprint(\"a\\tb\")\f\n\treturn 1\u2028x\u2029\x01\n", core::Lang::En, {}},
        GoldenCase{"json_reindented", "data.JSON", "JSON", kMinifiedJson, core::Lang::En, {}},
        GoldenCase{"xml_reindented", "feed.xml", "xml", kMinifiedXml, core::Lang::En, {}},
        // Spanish header, no syntax name, no numbers, tab width 2.
        GoldenCase{"vb_spanish", " Module.vb ", "vb", "Sub Main()\n\tx = 1\nEnd Sub\n", core::Lang::Es,
                   no_numbers()},
        GoldenCase{"one_line", "a.abc", "abc", "x", core::Lang::Es, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodeBody, BlankTextIsEmpty) {
  // The last text holds only an ideographic space and a no-break space, which an ASCII-only blank
  // test would take for content.
  for (const std::string text : {"", "  \n\n \t", "\u3000\n\u00A0"}) {
    const EmitBody body = body_of(" a.py ", "py", text);
    EXPECT_EQ(body.buf.markup, "#pvr-empty()");
    EXPECT_EQ(body.plain, "");
    EXPECT_TRUE(body.warnings.empty());
    EXPECT_EQ(body.name, "a.py");
    EXPECT_EQ(body.kind, core::SourceKind::Code);
  }
}

TEST(CodeBody, RecordAndArguments) {
  const EmitBody body = body_of(" tool.py ", "PY", "x = 1\n", {}, core::Lang::Es);
  EXPECT_EQ(body.name, "tool.py");
  EXPECT_EQ(body.lang, core::Lang::Es);
  EXPECT_EQ(body.kind, core::SourceKind::Code);
  EXPECT_FALSE(body.reduction);
  EXPECT_TRUE(body.files.empty());
  // The header and the plain text keep the blanks around the name, while body.name is trimmed. The
  // upper-case extension still finds Python, and one line takes the Spanish singular.
  EXPECT_EQ(body.buf.markup,
            "#pvr-code-header(\" tool.py \", \"Python · 1 línea\")\n\n"
            "#pvr-code(\"x = 1\", lang: \"python\", numbers: true)\n\n");
  EXPECT_EQ(body.plain, " tool.py \nPython · 1 línea\nx = 1\n");
}

TEST(CodeBody, LanguageOnlyWhenHighlightingIsAllowed) {
  // A line of exactly 10,000 characters is still highlighted; one more character drops the
  // language.
  const std::string wide(10000, 'x');
  EXPECT_NE(body_of("a.py", "py", wide).buf.markup.find("lang: \"python\""), std::string::npos);
  EXPECT_EQ(body_of("a.py", "py", wide + "y").buf.markup.find("lang:"), std::string::npos);
  // 4,000 lines of 300 bytes: narrow, but more than 1 MiB.
  std::string tall;
  // 4,000 × 300 is 1,200,000 bytes, above 1,048,576, so size alone has to turn highlighting off
  // here.
  for (int i = 0; i < 4000; ++i) tall += std::string(299, 'a') + "\n";
  EXPECT_EQ(body_of("a.py", "py", tall).buf.markup.find("lang:"), std::string::npos);
  EXPECT_EQ(body_of("a.vb", "vb", "x").buf.markup.find("lang:"), std::string::npos);
  EXPECT_NE(body_of("a.mjs", "mjs", "x").buf.markup.find("lang: \"js\""), std::string::npos);
}

TEST(CodeBody, PrettyJsonFollowsTheOption) {
  const std::string reindented = body_of("data.JSON", "JSON", kMinifiedJson).buf.markup;
  EXPECT_NE(reindented.find("\\\"items\\\": [\\u{a}"), std::string::npos);
  const std::string kept = body_of("data.JSON", "JSON", kMinifiedJson, with(AutoToggle::Off)).buf.markup;
  EXPECT_EQ(kept.find("\\u{a}"), std::string::npos);
  // Other JSON-like extensions are never touched.
  EXPECT_EQ(body_of("a.jsonl", "jsonl", "{\"a\":1}", with(AutoToggle::On)).buf.markup.find("\\u{a}"),
            std::string::npos);
}

TEST(CodePretty, JsonWarnings) {
  const auto on = with(AutoToggle::On);
  const Pretty broken = pretty("x.json", "json", "{\n\"a\": 1,\n}", on);
  EXPECT_FALSE(broken.text);
  ASSERT_TRUE(broken.warning);
  const auto* warning = std::get_if<core::Warning::JsonNotFormatted>(&broken.warning->kind());
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->name, "x.json");
  EXPECT_EQ(warning->line, 3u);

  // Too deep to lay out: kept as written, without a warning.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  const Pretty limited = pretty("x.json", "json", deep, on);
  EXPECT_FALSE(limited.text);
  EXPECT_FALSE(limited.warning);

  // Auto leaves readable JSON alone, so its error goes unnoticed.
  EXPECT_FALSE(pretty("x.json", "json", "{\n\"a\": 1,\n}", {}).warning);
  // On re-indents even short JSON that Auto would leave as it is.
  EXPECT_EQ(pretty("x.json", "json", "[1,2]", on).text, "[\n  1,\n  2\n]");
  // The extension decides, not the content: the same text under "py" is left alone even with On.
  EXPECT_FALSE(pretty("x.py", "py", "[1,2]", on).text);
}

TEST(CodePretty, MalformedXmlIsShownAsWritten) {
  const FixedXmlCheck broken(XmlIssue{1, core::XmlProblem::UnexpectedEnd});
  // Drops the closing "</list>", leaving the root element open.
  const std::string unclosed = kMinifiedXml.substr(0, kMinifiedXml.size() - 7);
  // The warning must appear even with Off: the option governs re-indenting, not checking.
  for (AutoToggle toggle : {AutoToggle::Auto, AutoToggle::On, AutoToggle::Off}) {
    const Pretty result = pretty("feed.xml", "xml", unclosed, with(AutoToggle::Auto, toggle), &broken);
    EXPECT_FALSE(result.text);
    // ASSERT rather than EXPECT, since the next line dereferences the warning.
    ASSERT_TRUE(result.warning);
    const auto* warning = std::get_if<core::Warning::XmlNotWellFormed>(&result.warning->kind());
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->name, "feed.xml");
    EXPECT_EQ(warning->line, 1u);
    EXPECT_EQ(warning->problem, core::XmlProblem::UnexpectedEnd);
  }
  // Without a checker, the re-indenter still refuses unbalanced tags.
  EXPECT_FALSE(pretty("feed.xml", "xml", unclosed, with(AutoToggle::Auto, AutoToggle::On)).text);
  const EmitBody body = body_of("feed.xml", "xml", unclosed, with(AutoToggle::Auto, AutoToggle::On),
                                core::Lang::En, &broken);
  // The same problem must travel from pretty into the body's warnings, and only once.
  ASSERT_EQ(body.warnings.size(), 1u);
  EXPECT_EQ(body.warnings[0].view(core::Lang::En).code, "xml_not_well_formed");
}

TEST(CodePretty, XmlFollowsTheOption) {
  const FixedXmlCheck fine(std::nullopt);
  const std::string readable = "<a>\n<b/>\n</a>";
  const auto pick = [&](AutoToggle toggle, const std::string& text) {
    // "XSD" checks that another XML extension is recognised, whatever its case.
    return pretty("a.xml", "XSD", text, with(AutoToggle::Auto, toggle), &fine).text;
  };
  EXPECT_TRUE(pick(AutoToggle::Auto, kMinifiedXml));
  EXPECT_FALSE(pick(AutoToggle::Auto, readable));
  // Already readable XML changes only under On, which indents the child by two spaces.
  EXPECT_EQ(pick(AutoToggle::On, readable), "<a>\n  <b/>\n</a>");
  EXPECT_FALSE(pick(AutoToggle::Off, kMinifiedXml));
}

TEST(CodeLines, SplitExpandAndShow) {
  struct Case {
    std::string text;
    unsigned tab_width;
    std::string shown;
    std::uint64_t lines;
  };
  // Tabs stop at multiples of the width, counted in characters: "ab" is followed by two spaces,
  // and the two-byte "é" by three. Width 0 still leaves one space. A final line feed ends a line
  // without opening another, so "a\n\n" has two lines. U+2028 and U+2029 are shown as symbols and
  // do not add to the count.
  const std::vector<Case> cases = {
      {"a\n", 4, "a", 1},
      {"a\n\n", 4, "a\n", 2},
      {"\n", 4, "", 1},
      {"a", 4, "a", 1},
      {"\tx", 4, "    x", 1},
      {"ab\tc", 4, "ab  c", 1},
      {"\u00E9\tc", 4, "\u00E9   c", 1},
      {"a\tb", 0, "a b", 1},
      {"x\fy\n", 4, "x\u240Cy", 1},
      {"a\u2028b\u2029c", 4, "a\u2424b\u00B6c", 1},
      {"1\n2\n3", 4, "1\n2\n3", 3},
  };
  for (const Case& c : cases) {
    const lines::Shown shown = lines::shown(c.text, c.tab_width);
    EXPECT_EQ(shown.text, c.shown) << c.text;
    EXPECT_EQ(shown.line_count, c.lines) << c.text;
    EXPECT_EQ(shown.group, 1) << c.text;
    EXPECT_TRUE(shown.highlight) << c.text;
  }
}

TEST(CodeLines, LongTokensGroup) {
  // Runs of 30 or more characters count in full; shorter runs not at all.
  const std::string token(50, 'x');
  std::string just_under;
  // 2,000 tokens of 50 make exactly 100,000 counted characters, which is still within the limit.
  // Breaking after every hundredth token keeps each line near 5,100 characters, so the separate
  // limit on line length plays no part.
  for (int i = 0; i < 2000; ++i) just_under += token + (i % 100 == 99 ? "\n" : " ");
  EXPECT_EQ(lines::shown(just_under, 4).group, 1);  // exactly 100,000
  // The extra token brings the total to 100,050, and group moves from 1 to 8.
  EXPECT_EQ(lines::shown(just_under + token, 4).group, 8);
  std::string short_runs;
  // 290,000 characters in all, but no run reaches 30, so none of them count.
  for (int i = 0; i < 10000; ++i) short_runs += std::string(29, 'y') + "\n";
  EXPECT_EQ(lines::shown(short_runs, 4).group, 1);
  // No-break spaces are white space and end a run; form feeds are shown as a
  // symbol and do not.
  EXPECT_EQ(lines::shown(std::string(100001, 'z'), 4).group, 8);
  std::string split;
  // The no-break space cuts the text into runs of 29, which count for nothing.
  for (int i = 0; i < 4000; ++i) split += std::string(29, 'z') + (i % 100 == 99 ? "\n" : "\u00A0");
  EXPECT_EQ(lines::shown(split, 4).group, 1);
  std::string joined;
  // With form feeds each line is one run of 100 × 29 + 99 = 2,999 characters; 40 lines give
  // 119,960, over the limit.
  for (int i = 0; i < 4000; ++i) joined += std::string(29, 'z') + (i % 100 == 99 ? "\n" : "\f");
  EXPECT_EQ(lines::shown(joined, 4).group, 8);
  // A line too long to highlight is cut coarsely whatever its runs; one at
  // the limit is not.
  std::string words;
  // Runs of four characters never count, so only the length of the line can change the group here.
  for (int i = 0; i < 2000; ++i) words += "word ";
  EXPECT_EQ(lines::shown(words, 4).group, 1);  // exactly 10,000 characters
  EXPECT_EQ(lines::shown(words + "x", 4).group, 8);
  EXPECT_FALSE(lines::shown(words + "x", 4).highlight);
}

TEST(CodeHeader, NamesTheLanguageAndCountsLines) {
  EXPECT_EQ(header_info("py", 214, core::Lang::En), "Python \u00B7 214 lines");
  EXPECT_EQ(header_info("PY", 1, core::Lang::En), "Python \u00B7 1 line");
  // An extension without a known language is shown in capitals, and an empty one leaves just the
  // separator and the count.
  EXPECT_EQ(header_info("abc", 3, core::Lang::En), "ABC \u00B7 3 lines");
  EXPECT_EQ(header_info("", 2, core::Lang::En), " \u00B7 2 lines");
  EXPECT_EQ(header_info("h", 12, core::Lang::Es), "C \u00B7 12 l\u00EDneas");
}

}  // namespace code_test
}  // namespace pilvar::emit::code
