#include <gtest/gtest.h>

#include <string>

#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "pilvar/emit/formats/ansi.hpp"
#include "pilvar/emit/text.hpp"
#include "pilvar/text/decode.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::text {
namespace text_test {

using core::TextStyle;

EmitBody body_of(std::string_view text, TextStyle style = TextStyle::Document,
                 std::uint8_t tab_width = 4) {
  return emit_body(text, TextOptions{"  notes.txt ", tab_width, style},
                   EmitContext{std::nullopt, 0, core::Lang::Es, 0, {}});
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

struct GoldenCase {
  const char* name;
  std::string text;
  TextStyle style;
};

class TextGolden : public testing::TestWithParam<GoldenCase> {};

// Each case's markup and plain text are kept in text/<name>.svo and
// text/<name>.plain.
TEST_P(TextGolden, MatchesExpectedFiles) {
  const EmitBody body = body_of(GetParam().text, GetParam().style);
  test::expect_golden(body.buf.markup, std::string("text/") + GetParam().name + ".svo");
  test::expect_golden(body.plain, std::string("text/") + GetParam().name + ".plain");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextGolden,
    testing::Values(
        // Form feeds: the line feed right after one is dropped, and a
        // trailing one still gives an empty last page with its break.
        GoldenCase{"pages", "one\ftwo\f\nthree\n\f", TextStyle::Document},
        // Blank lines of any count separate paragraphs; those at the start
        // and end of a page produce nothing. Indentation survives as
        // no-break spaces, tabs are expanded, control characters escaped.
        GoldenCase{"paragraphs",
                   "\n\nfirst\nsecond\n\n\n \t\nthird\n    indented\n\tx\ty\n\u00A0\n\x01" "end\n\n",
                   TextStyle::Document},
        // 201 lines: a run of 200, a paragraph break, a run of 1, no gap.
        GoldenCase{"run_201", numbered_lines(201), TextStyle::Document},
        // Hebrew first, digits before Hebrew, and strong characters only
        // inside an isolate.
        GoldenCase{"rtl",
                   "\u05E9\u05DC\u05D5\u05DD\n\u05E2\u05D5\u05DC\u05DD\n\n"
                   "42 \u05E9\u05DC\u05D5\u05DD\n\n\u2067\u05D0\u2069 abc\n\n"
                   "\u0645\u0631\u062D\u0628\u0627",
                   TextStyle::Document},
        GoldenCase{"monospace", "x\n\ny\n\tz  \u2500\u2500\fpage two\n", TextStyle::Monospace}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextBody, WhiteSpaceOnlyIsEmpty) {
  for (const std::string text : {"", " \t\n\f\n", "\u3000\u00A0"}) {
    const EmitBody body = body_of(text);
    EXPECT_EQ(body.buf.markup, "#pvr-empty()");
    EXPECT_EQ(body.plain, "");
    EXPECT_EQ(body_of(text, TextStyle::Monospace).buf.markup, "#pvr-empty()");
  }
}

TEST(TextBody, BodyRecord) {
  const EmitBody body = body_of("a");
  EXPECT_EQ(body.name, "notes.txt");
  EXPECT_EQ(body.kind, core::SourceKind::Text);
  EXPECT_EQ(body.lang, core::Lang::Es);
  EXPECT_TRUE(body.files.empty());
  EXPECT_TRUE(body.warnings.empty());
  EXPECT_FALSE(body.reduction.has_value());
}

TEST(TextBody, ParagraphStructure) {
  EXPECT_EQ(body_of("a\n\n\nb").buf.markup, "#pvr-text-doc[#\"a\"\n\n#pvr-text-gap()\n\n#\"b\"]");
  EXPECT_EQ(body_of("\n\na").buf.markup, "#pvr-text-doc[#\"a\"]");
  EXPECT_EQ(body_of("a\fb").buf.markup, body_of("a\f\nb").buf.markup);
  EXPECT_EQ(body_of("a\fb").buf.markup, "#pvr-text-doc[#\"a\"\n\n#pagebreak(weak: true)#\"b\"]");
}

TEST(TextBody, IndentKeepsSpacesInPlainText) {
  const EmitBody body = body_of("    x");
  EXPECT_EQ(body.buf.markup, "#pvr-text-doc[#\"\u00A0\u00A0\u00A0\u00A0x\"]");
  EXPECT_EQ(body.plain, "    x\n");
}

TEST(TextBody, TabWidthZeroCountsAsOne) {
  EXPECT_EQ(body_of("a\tb", TextStyle::Document, 0).plain, "a b\n");
  EXPECT_EQ(body_of("ab\tc", TextStyle::Monospace, 8).plain, "ab      c\n");
}

TEST(TextBody, MonospaceKeepsBlankLinesInOneRun) {
  const EmitBody body = body_of("x\n\ny", TextStyle::Monospace);
  EXPECT_EQ(body.buf.markup, R"(#pvr-mono-text("x\u{a}\u{a}y"))");
  EXPECT_EQ(body.plain, "x\n\ny\n");
}

TEST(TextBody, MonospaceRunsOf200Lines) {
  const EmitBody body = body_of(numbered_lines(450), TextStyle::Monospace);
  std::size_t runs = 0;
  for (std::size_t at = body.buf.markup.find("#pvr-mono-text("); at != std::string::npos;
       at = body.buf.markup.find("#pvr-mono-text(", at + 1)) {
    ++runs;
  }
  EXPECT_EQ(runs, 3u);
  EXPECT_NE(body.buf.markup.find("line 200\")#pvr-mono-text(\"line 201\\u{a}"), std::string::npos);
  EXPECT_EQ(body.plain, numbered_lines(450));
}

struct TabCase {
  std::string line;
  unsigned width;
  std::string expanded;
};

TEST(ExpandTabs, Columns) {
  for (const TabCase& c : {TabCase{"abc\t|", 4, "abc |"}, TabCase{"abc\t|", 8, "abc     |"},
                           TabCase{"\t|", 4, "    |"}, TabCase{"a\tb\t|", 0, "a b |"},
                           TabCase{"\u00E9\u20AC\t|", 4, "\u00E9\u20AC  |"},
                           TabCase{"abcd\t|", 4, "abcd    |"}, TabCase{"no tabs", 4, "no tabs"}}) {
    EXPECT_EQ(expand_tabs(c.line, c.width), c.expanded) << c.line << " width " << c.width;
  }
}

// The main road: bytes decoded with the escape stripper as the filter, then
// written as a plain-text document.
TEST(TextBody, TerminalEscapesRemovedOnTheWay) {
  const std::string bytes = "\x1b[1;31mError:\x1b[0m disk full\r\n\x1b]0;title\aretry\x07 later\n";
  const pilvar::text::TextFilter strip =
      [](std::string_view text) -> std::optional<pilvar::text::Filtered> {
    formats::ansi::Stripped s = formats::ansi::strip_ansi(std::string(text));
    if (s.count == 0) return std::nullopt;
    return pilvar::text::Filtered{std::move(s.text), s.count};
  };
  const pilvar::text::Decoded decoded = pilvar::text::decode::decode_with(bytes, std::nullopt, strip);
  EXPECT_EQ(decoded.filtered, 3u);
  EXPECT_EQ(decoded.removed, 4u);  // the bell, and the three sequences
  const EmitBody body = body_of(decoded.text);
  test::expect_golden(body.buf.markup, "text/ansi.svo");
  EXPECT_EQ(body.plain, "Error: disk full\nretry later\n");
}

}  // namespace text_test
}  // namespace pilvar::emit::text
