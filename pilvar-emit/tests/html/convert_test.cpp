/*
 * Feeds short HTML snippets to the converter and compares the resulting markup, plain text,
 * skipped names and warnings with exact expected values. Most tests go through run(), which builds
 * the options, a FakeHost and the context for one call. Without a book the conversion is in plain
 * mode; a FakeBook whose start_marks holds a list, even an empty one, switches it to book mode.
 * Tests fill the book's maps before the call and read its recorded calls afterwards. Tests that
 * need another language, or must look at the context after the conversion, build the context
 * themselves. The table layouts are compared with golden files instead of strings in the code.
 */
#include "pilvar/emit/formats/html/convert.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/fake_hosts.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/html/parse.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::formats::html {
namespace convert_test {

using test::FakeBook;
using test::FakeHost;

struct Run {
  Converted out;
  FakeHost host;
};

// The host lives only as long as this call, so whatever a test wants to check later has to be in
// the returned value or in the book it passes in. The book is borrowed through a plain pointer and
// must outlive the call. A null book makes FakeHost::book() return null, which selects plain mode.
Converted run(std::string_view html, bool pdf_ua = false, FakeBook* book = nullptr,
              std::optional<svo::Val> lead = std::nullopt, FakeHost* host_out = nullptr) {
  core::ConvertOptions options;
  options.pdf_ua = pdf_ua;
  FakeHost host;
  host.book_hooks = book;
  HtmlCtx ctx{std::move(lead), options, host, core::Lang::En};
  Converted out = convert(html, ctx);
  if (host_out != nullptr) host_out->image_requests = host.image_requests;
  return out;
}

// Builds both inputs and expected markup: two times with "<b>", "</b>" and "x" gives
// "<b><b>x</b></b>". With an empty close and inner text it simply repeats the opening piece, which
// is how the table cases get 299 empty rows.
std::string nested(std::string_view open, std::string_view close, int times, std::string_view inner) {
  std::string out;
  for (int i = 0; i < times; ++i) out += open;
  out += inner;
  for (int i = 0; i < times; ++i) out += close;
  return out;
}

// One plain-mode conversion and all that is expected of it. The order in skipped matters, because
// the vectors are compared element by element. pdf_ua comes last with a default, so that only the
// accessible-output cases have to name it.
struct Case {
  std::string name;
  std::string html;
  std::string markup;
  std::string plain;
  std::vector<std::string> skipped;
  bool pdf_ua = false;
};

class PlainMode : public ::testing::TestWithParam<Case> {};

TEST_P(PlainMode, Converts) {
  const Case& c = GetParam();
  const Converted out = run(c.html, c.pdf_ua);
  EXPECT_EQ(out.markup.markup, c.markup);
  EXPECT_EQ(out.plain, c.plain);
  EXPECT_EQ(out.skipped, c.skipped);
  // No separate field for this: a result counts as complete exactly when nothing was skipped, so a
  // case that lists a skipped name also expects an incomplete result.
  EXPECT_EQ(out.complete, c.skipped.empty());
  // run() was given no lead here, so none can have been used, not even by a case that starts with
  // a block.
  EXPECT_FALSE(out.lead_used);
}

// The expected result for seventeen nested bold elements: sixteen wrappers are written, the
// innermost one is dropped while its text stays, and "(nesting)" is recorded.
const std::string k16Strong = nested("#strong[", "]", 16, "#\"x\"");

// White space is held back and written in front of the next text: in "  <span>a </span> b  " the
// two spaces between the letters become the single one in " b", and those at the ends vanish.
// Skipped names come out sorted and once each, so two scripts, a template, a noscript and a foo
// give foo, noscript, script, template. Heading level 2 becomes depth 3 because FakeHost adds one.
// The case name becomes the test name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Html, PlainMode,
    ::testing::Values(
        Case{"Empty", "", "", "", {}},
        Case{"WhiteSpaceAcrossElements", "  <span>a </span> b  ", "#\"a\"#\" b\"\n\n", "a b\n", {}},
        Case{"OwedSpaceBeforeEmphasis", "a <b>b</b> c", "#\"a\"#\" \"#strong[#\"b\"]#\" c\"\n\n", "a b c\n", {}},
        Case{"NoBreakSpaceStays", "a\u00a0 b", "#\"a\u00a0 b\"\n\n", "a\u00a0 b\n", {}},
        Case{"EmphasisNests", "<i><b>x</b></i><em></em>", "#emph[#strong[#\"x\"]]#emph[]\n\n", "x\n", {}},
        Case{"SubAndSuper", "H<sub>2</sub>O<sup>+</sup>", "#\"H\"#sub[#\"2\"]#\"O\"#super[#\"+\"]\n\n", "H2O+\n", {}},
        Case{"WebLinkKeepsItsCase", "<a href=\" HTTP://Example.org/A \">go</a>",
             "#link(\"HTTP://Example.org/A\")[#\"go\"]\n\n", "go\n", {}},
        Case{"LineBreakDropsFollowingSpace", "a<br>  b", "#\"a\"#linebreak()#\"b\"\n\n", "a\nb\n", {}},
        Case{"InlineCode", "<code>a  b</code><code> </code>", "#raw(\"a b\")\n\n", "a b\n", {}},
        Case{"SeventeenNestedBold", nested("<b>", "</b>", 17, "x"), k16Strong + "\n\n", "x\n", {"(nesting)"}},
        Case{"DataUriImage", "<img src=\" data:image/png;base64,AA \" alt=\" A cat \">",
             "#pvr-image(\"/inputs/0.png\", alt: \"A cat\", px: (640, 480))\n\n", "", {}},
        Case{"ImageWithoutAltInAccessibleOutput", "<img src=\"DATA:image/png;base64,AA\">",
             "#pvr-image(\"/inputs/0.png\", alt: \"Image\", px: (640, 480))\n\n", "", {}, true},
        Case{"ImageWithoutAlt", "<img src=\"data:image/png;base64,AA\">",
             "#pvr-image(\"/inputs/0.png\", px: (640, 480))\n\n", "", {}},
        Case{"FileImageIsSkipped", "<img src=\"cat.png\">", "", "", {"img"}},
        Case{"UnreadableDataUriIsSkipped", "<img src=\"data:broken\">", "", "", {"img"}},
        Case{"SkippedElements",
             "<script>s</script><script>t</script><template>t</template><noscript>n</noscript>"
             "<foo>f</foo><style>x</style><title>t</title>",
             "#\"f\"\n\n", "f\n", {"foo", "noscript", "script", "template"}},
        Case{"BookNamesAreInlineOutsideBooks", "<section>s</section>", "#\"s\"\n\n", "s\n", {"section"}},
        Case{"BlankRunBetweenBlocksWritesNothing", "<p>a</p>  \n <p>b</p>", "#\"a\"\n\n#\"b\"\n\n", "a\nb\n", {}},
        Case{"List", "<ul><li>a</li>\n<li>b</li></ul>", "#list([#\"a\"], [#\"b\"])\n\n", "a\nb\n", {}},
        Case{"EmptyList", "<ul> </ul>", "#list()\n\n", "", {}},
        Case{"OrderedListHasNoStart", "<ol start=\"5\"><li>x</li></ol>", "#enum([#\"x\"])\n\n", "x\n", {}},
        Case{"NestedList", "<ul><li>a<ul><li>b</li></ul></li></ul>",
             "#list([#\"a\"\n\n#list([#\"b\"])])\n\n", "a\nb\n", {}},
        Case{"LiOutsideListUnwraps", "<li>x</li>", "#\"x\"\n\n", "x\n", {}},
        Case{"Heading", "<h2> T <b>x</b></h2>", "#heading(depth: 3)[#\"T\"#\" \"#strong[#\"x\"]]\n\n", "T x\n", {}},
        Case{"BlankHeadingInAccessibleOutput", "<h2> </h2>", "", "", {}, true},
        Case{"Quote", "<blockquote><p>q</p></blockquote>", "#quote(block: true)[#\"q\"]\n\n", "q\n", {}},
        Case{"SeventeenNestedQuotes", nested("<blockquote>", "</blockquote>", 17, "x"),
             nested("#quote(block: true)[", "]", 16, "#\"x\"") + "\n\n", "x\n", {"(nesting)"}},
        Case{"DivsDoNotCount", nested("<div>", "</div>", 40, "<b>x</b>"), "#strong[#\"x\"]\n\n", "x\n", {}},
        Case{"Pre", "<pre>a\n  b\n\n</pre>", "#raw(\"a\\u{a}  b\", block: true)\n\n", "a\n  b\n", {}},
        Case{"Rule", "<hr>", "#line(length: 100%)\n\n", "", {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Which links stay links in plain mode, and the warning for the others.
TEST(HtmlConvert, LinksKeepOnlyWebContactAddresses) {
  // The two flags are separate because an address can lose its link without being refused:
  // "#intro" and a blank address become text with no warning.
  struct LinkCase {
    std::string href;
    bool kept;
    bool warned;
  };
  // The parser decodes character references before the address is judged, so "java&#9;script:"
  // arrives with a real tab inside it and "a&#160;b" with a real no-break space; both are refused,
  // the second in spite of its https scheme. White space around an address and the case of its
  // scheme do not matter.
  const LinkCase cases[] = {
      {"https://example.org/a", true, false},
      {" HTTP://Example.org/A ", true, false},
      {"mailto:x@y", true, false},
      {"\tTel:+123", true, false},
      {"javascript:alert(1)", false, true},
      {" JavaScript:alert(1)", false, true},
      {"java&#9;script:alert(1)", false, true},
      {"file:///etc/passwd", false, true},
      {"data:text/html,hi", false, true},
      {"foo:bar", false, true},
      {"rel/x.html", false, true},
      {"https://a.org/a&#160;b", false, true},
      // The page's own places: no anchors in plain mode, and nothing refused.
      {"#intro", false, false},
      {"  ", false, false},
  };
  // Each address gets a document of its own, since refused links within one document share a
  // single warning. The address is pasted between double quotes, so a new case must not contain
  // one.
  for (const LinkCase& c : cases) {
    const Converted out = run("<a href=\"" + c.href + "\">t</a>");
    EXPECT_EQ(out.markup.markup.starts_with("#link("), c.kept) << c.href << ": " << out.markup.markup;
    EXPECT_EQ(out.plain, "t\n") << c.href;
    ASSERT_EQ(out.warnings.size(), c.warned ? 1u : 0u) << c.href;
  }
  // One warning counts every refused link of the text and names the first.
  const Converted out = run("<a href=\"file:a\">a</a> <a href=\"file:b\">b</a> <a href=\"x:c\">c</a>");
  // An assertion that stops the test, because the next statement reads the first warning and would
  // go out of bounds on an empty list.
  ASSERT_EQ(out.warnings.size(), 1u);
  const auto& refused = std::get<core::Warning::LinksShownAsText>(out.warnings[0].kind());
  EXPECT_EQ(refused.count, 3u);
  EXPECT_EQ(refused.link, "file:a");
  // Refused links leave their text behind, and the space between two of them moves into the
  // following run, giving "a", " b" and " c".
  EXPECT_EQ(out.markup.markup, "#\"a\"#\" b\"#\" c\"\n\n");
}

// Divs do not use up the sixteen levels that quotes and emphasis may nest, so "(nesting)" can only
// come from the parser's own depth limit here. That limit lies between the 500 divs that the
// nesting tests accept and these 600. The text inside must survive.
TEST(HtmlConvert, NestingAtTheParseLimitIsRecorded) {
  const Converted out = run(nested("<div>", "</div>", 600, "x"));
  EXPECT_EQ(out.skipped, std::vector<std::string>{"(nesting)"});
  EXPECT_FALSE(out.complete);
  EXPECT_EQ(out.plain, "x\n");
}

// The space after \x01 also ends the escape; a letter b directly behind it would be read as
// another hex digit.
TEST(HtmlConvert, ControlCharactersAreCounted) {
  EXPECT_EQ(run("<p>a\x01 b</p>").control_chars, 1u);
}

// A too-deep tree handed over by a caller is reported the same way.
TEST(HtmlConvert, ConvertNodesTakesTheParseFlag) {
  core::ConvertOptions options;
  FakeHost host;
  HtmlCtx ctx{std::nullopt, options, host, core::Lang::En};
  const std::vector<HtmlNode> nodes = {HtmlNode::make_text("x")};
  // The single text node is not deep at all, so the "(nesting)" entry can only come from the flag.
  // A caller that parsed the HTML itself has to pass on what the parser reported, or the cut would
  // go unnoticed.
  const Converted out = convert_nodes(nodes, true, ctx);
  EXPECT_EQ(out.markup.markup, "#\"x\"\n\n");
  EXPECT_EQ(out.skipped, std::vector<std::string>{"(nesting)"});
  EXPECT_EQ(out.control_chars, 0u);
}

// Builds its own context because run() always uses English. The image has no alt text, so
// accessible output fills in a default one: "Image" in English, "Imagen" here. The fake host
// accepts "data:x", as it turns down only addresses containing "broken".
TEST(HtmlConvert, AccessibleAltTextFollowsTheLanguage) {
  core::ConvertOptions options;
  options.pdf_ua = true;
  FakeHost host;
  HtmlCtx ctx{std::nullopt, options, host, core::Lang::Es};
  const Converted out = convert("<img src=\"data:x\">", ctx);
  EXPECT_EQ(out.markup.markup, "#pvr-image(\"/inputs/0.png\", alt: \"Imagen\", px: (640, 480))\n\n");
}

// Tables.

struct TableCase {
  std::string name;
  std::string html;
  std::string golden;  // file under tests/data/html
  std::vector<std::string> skipped;
};

class Tables : public ::testing::TestWithParam<TableCase> {};

TEST_P(Tables, Converts) {
  const TableCase& c = GetParam();
  const Converted out = run(c.html);
  // Markup and plain text share one golden file, divided by the marker line, so a change in either
  // shows up as a difference in the same file.
  pilvar::test::expect_golden(out.markup.markup + "\n---plain---\n" + out.plain, "html/" + c.golden);
  EXPECT_EQ(out.skipped, c.skipped);
}

// The two oversized tables fail in different ways. In TooWide the span of 5000 is cut to 1000 and
// the next cell makes 1001 columns. In TooManyCells the width is exactly 1000, but the row span of
// 300 covers the first row and the 299 empty ones after it, which makes 300,000 grid positions.
// Both are recorded as "table (too large)". NoCells, in contrast, expects nothing to be recorded
// as skipped.
INSTANTIATE_TEST_SUITE_P(
    Html, Tables,
    ::testing::Values(
        TableCase{"PlainGrid",
                  "<table><tr><th>Name</th><th>Count</th></tr><tr><td>apple</td><td>12</td></tr>"
                  "<tr><th>pear</th><td>7</td></tr></table>",
                  "grid.svo", {}},
        TableCase{"MixedFirstRowIsBody", "<table><tr><th>a</th><td>1</td></tr><tr><td>b</td><td>2</td></tr></table>",
                  "mixed_first_row.svo", {}},
        TableCase{"Spanned",
                  "<table><thead><tr><th colspan=\"+2\">Head</th></tr></thead>"
                  "<tbody><tr><td rowspan=\"9\">a</td><td>1</td></tr><tr><td>2</td></tr></tbody>"
                  "<tbody><tr><td>b</td></tr></tbody><tr></tr></table>",
                  "spanned.svo", {}},
        TableCase{"NestedInQuote", "<blockquote><table><tr><td>a</td></tr></table></blockquote>", "nested.svo", {}},
        TableCase{"CellWithList", "<table><tr><td><ul><li>one</li></ul></td></tr></table>", "cell_list.svo",
                  {"li", "ul"}},
        TableCase{"Caption", "<table><caption> The <b>c</b> </caption><tr><td>x</td></tr></table>", "caption.svo",
                  {}},
        TableCase{"TooWide", "<table><tr><td colspan=\"5000\">a</td><td>b</td></tr></table>", "too_wide.svo",
                  {"table (too large)"}},
        TableCase{"TooManyCells",
                  "<table><tr><td colspan=\"1000\" rowspan=\"300\">a</td></tr>" + nested("<tr>", "", 299, "") +
                      "</table>",
                  "too_many.svo", {"table (too large)"}},
        TableCase{"NoCells", "<table><tr></tr><tbody><tr> </tr></tbody></table>", "no_cells.svo", {}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

// The closing parenthesis is part of each searched string: "(t: "a")" matches only a cell without
// any span, and "cs: 1000)" would not match a longer number.
TEST(HtmlTables, SpanValues) {
  struct SpanCase {
    std::string value;
    std::string expected;
  };
  // An empty expectation means that no span is written. A number above the limit is lowered, 5000
  // to 1000, but one with too many digits to be read at all is ignored like "x", not lowered.
  const std::vector<SpanCase> cases = {
      {"+3", "cs: 3"}, {" 2 ", "cs: 2"}, {"0", ""}, {"-2", ""}, {"x", ""}, {"+", ""},
      {"99999999999999999999999", ""}, {"1000", "cs: 1000"}, {"5000", "cs: 1000"},
  };
  for (const SpanCase& c : cases) {
    const Converted out = run("<blockquote><table><tr><td colspan=\"" + c.value + "\">a</td></tr></table></blockquote>");
    const std::string& markup = out.markup.markup;
    if (c.expected.empty()) {
      EXPECT_NE(markup.find("(t: \"a\")"), std::string::npos) << c.value << "\n" << markup;
    } else {
      EXPECT_NE(markup.find("(t: \"a\", " + c.expected + ")"), std::string::npos) << c.value << "\n" << markup;
    }
  }
}

// The context is built here and not in run(), because the test must see that the conversion took
// the lead out of it.
TEST(HtmlTables, OnlyTheFirstTableAtTheStartTakesTheLead) {
  core::ConvertOptions options;
  FakeHost host;
  HtmlCtx ctx{svo::Val::raw("[#\"Out[1]:\"]"), options, host, core::Lang::En};
  const Converted out =
      convert("<table><caption>Cap</caption><tr><td>1</td></tr></table><table><tr><td>2</td></tr></table>", ctx);
  EXPECT_TRUE(out.lead_used);
  EXPECT_FALSE(ctx.lead.has_value());
  const std::string& markup = out.markup.markup;
  // The lead comes first, as a block of its own, followed by the caption in bold.
  EXPECT_NE(markup.find(", before: [#block([#\"Out[1]:\"])#strong[#\"Cap\"]])"), std::string::npos) << markup;
  // The first and the last occurrence are at the same place, so there is exactly one, and the
  // second table got no lead.
  EXPECT_EQ(markup.find("before:"), markup.rfind("before:")) << markup;
  // The plain text starts with the caption: the lead appears in the markup but not in front of the
  // plain text.
  EXPECT_EQ(out.plain.substr(0, 4), "Cap\n");
}

// The paragraph comes first, so the table may not claim the lead. It stays in the context, where
// the caller still finds it, and lead_used tells that it has not been shown.
TEST(HtmlTables, NoLeadAfterOtherContent) {
  core::ConvertOptions options;
  FakeHost host;
  HtmlCtx ctx{svo::Val::raw("[#\"Out\"]"), options, host, core::Lang::En};
  const Converted out = convert("<p>x</p><table><tr><td>1</td></tr></table>", ctx);
  EXPECT_FALSE(out.lead_used);
  EXPECT_TRUE(ctx.lead.has_value());
  EXPECT_EQ(out.markup.markup.find("before:"), std::string::npos);
}

// Book mode.

TEST(HtmlBook, HeadingCollectsPendingMarksIntoAPlaceholder) {
  // Marks wait until something can carry them. The chapter's own mark, the one of the section and
  // the one inside the heading are collected in document order and written together into the
  // heading, reported to the book as one list of three. The anchors of the section and the heading
  // go in front of it. The id " s1 " is trimmed before the book is asked.
  FakeBook book;
  book.start_marks = std::vector<TocMark>{{"Chapter", 1}};
  book.next_heading = 7;
  book.anchors = {{"s1", "lbl-s1"}, {"h", "lbl-h"}};
  book.marks = {{"s1", {{"Sec", 2}}}, {"in", {{"Inner", 3}}}};
  const Converted out = run("<section id=\" s1 \"><h2 id=\"h\">T <a id=\"in\">x</a></h2></section>", false, &book);
  // The depth is a placeholder: control character 1 and the book's number 7, padded to six digits.
  // The string literal is split after \x01, because the zeros would otherwise be read as part of
  // the escape.
  EXPECT_EQ(out.markup.markup,
            "#metadata(none)<lbl-s1>\n\n#metadata(none)<lbl-h>\n\n"
            "#heading(depth: \x01" "000007, bookmarked: true)[#pvr-toc-at(pvr-toc-mark(1, \"Chapter\"), "
            "pvr-toc-mark(2, \"Sec\"), pvr-toc-mark(3, \"Inner\"))#\"T\"#\" x\"]\n\n");
  ASSERT_EQ(book.written.size(), 1u);
  EXPECT_EQ(book.written[0].size(), 3u);
  // The marks for the start of the chapter are asked for once per conversion; a second request
  // could write them twice.
  EXPECT_EQ(book.chapter_marks_calls, 1);
  EXPECT_EQ(out.plain, "T x\n");
  EXPECT_TRUE(out.complete);
}

// A paragraph cannot hold marks as a heading does, so they go out as separate items before it. The
// two ids lie in different blocks, hence two reports to the book with one mark each.
TEST(HtmlBook, MarksBeforeAParagraphAreWrittenAtOnce) {
  FakeBook book;
  book.marks = {{"s2", {{"Two", 1}}}, {"late", {{"Late", 2}}}};
  const Converted out = run("<section id=\"s2\"><p>para</p></section><div><span id=\"late\">l</span></div>", false,
                            &book);
  EXPECT_EQ(out.markup.markup,
            "#pvr-toc-mark(1, \"Two\")\n\n#\"para\"\n\n#pvr-toc-mark(2, \"Late\")\n\n#\"l\"\n\n");
  EXPECT_EQ(book.written.size(), 2u);
}

// With no content there is no block to put the mark in front of, yet it must not get lost, so it
// is written and reported at the end.
TEST(HtmlBook, MarksLeftAtTheEndAreWrittenAfterTheContent) {
  FakeBook book;
  book.start_marks = std::vector<TocMark>{{"End", 1}};
  const Converted out = run("", false, &book);
  EXPECT_EQ(out.markup.markup, "#pvr-toc-mark(1, \"End\")\n\n");
  EXPECT_EQ(book.written.size(), 1u);
}

// Having book hooks is not enough. When chapter_marks() returns no list, section is an unknown
// element again and is recorded as skipped; an empty list, the default of FakeBook, would have
// turned book mode on.
TEST(HtmlBook, WithoutAMarkListTheHostStaysInPlainMode) {
  FakeBook book;
  book.start_marks = std::nullopt;
  const Converted out = run("<section>s</section>", false, &book);
  EXPECT_EQ(out.skipped, std::vector<std::string>{"section"});
}

// Terms that follow each other share one item, joined by a line break. A description without a
// term gets an empty one, and a list holding only white space writes nothing.
TEST(HtmlBook, TermLists) {
  FakeBook book;
  const Converted out =
      run("<dl><dt>a</dt><dt>b</dt><dd>d</dd><dt>c</dt><dd><p>e</p></dd></dl><dl><dd>x</dd></dl><dl> </dl>", false,
          &book);
  EXPECT_EQ(out.markup.markup,
            "#terms(terms.item([#\"a\"#linebreak()#\"b\"], [#\"d\"]), terms.item([#\"c\"], [#\"e\"]))\n\n"
            "#terms(terms.item([], [#\"x\"]))\n\n");
  // Terms on lines of their own in the plain text too, as the line break
  // between them shows them.
  EXPECT_EQ(out.plain, "a\nb\nd\nc\ne\nx\n");
}

// The hidden paragraph loses its text but keeps its anchor, so that links to it still have a
// target. The hidden span inside a paragraph leaves neither text nor anchor.
TEST(HtmlBook, AsideAndHiddenContent) {
  FakeBook book;
  book.anchors = {{"in", "lbl-in"}, {"gone", "lbl-gone"}};
  const Converted out = run(
      "<aside><p>note</p></aside><div hidden><p id=\"in\">secret</p></div><p>a<span hidden id=\"gone\">b</span></p>",
      false, &book);
  EXPECT_EQ(out.markup.markup, "#pvr-aside[#\"note\"]\n\n#metadata(none)<lbl-in>\n\n#\"a\"\n\n");
}

// The seventeenth quote is dropped, but its paragraph moves into the sixteenth together with the
// anchor, so a link to that place still works.
TEST(HtmlBook, SeventeenNestedQuotesKeepTheirAnchors) {
  FakeBook book;
  book.anchors = {{"deep", "lbl-deep"}};
  const Converted out =
      run(nested("<blockquote>", "</blockquote>", 17, "<p id=\"deep\">x</p>"), false, &book);
  EXPECT_EQ(out.markup.markup,
            nested("#quote(block: true)[", "]", 16, "#metadata(none)<lbl-deep>\n\n#\"x\"") + "\n\n");
  EXPECT_EQ(out.skipped, std::vector<std::string>{"(nesting)"});
}

TEST(HtmlBook, Images) {
  FakeBook book;
  // The fake book knows only "cat.png", so " cat.png " is found because the address is trimmed
  // first. The SVG result has no size, which is why no px appears in its output.
  book.images = {{"cat.png", ImageRef{"/inputs/3.png", {{10, 20}}}}};
  book.svg_result = ImageRef{"/inputs/4.svg", std::nullopt};
  const Converted out = run(
      "<p><img src=\" cat.png \" alt=\"Cat\"><img src=\"missing.png\" alt=\"Alt\"><img></p>"
      "<p><svg aria-label=\" Pic \"><g><image xlink:href=\"cat.png\"/></g></svg></p>"
      "<p><svg><title>Box</title><rect width=\"1\"/></svg></p>",
      false, &book);
  // An image that is not found shows its alt text and its address; one without any address has
  // nothing to show and gets none.
  EXPECT_EQ(out.markup.markup,
            "#pvr-book-image(\"/inputs/3.png\", alt: \"Cat\", px: (10, 20))"
            "#pvr-image-missing(\"Image not found\", [#\"Alt\"#linebreak()#\"missing.png\"])"
            "#pvr-image-missing(\"Image not found\", none)\n\n"
            "#pvr-book-image(\"/inputs/3.png\", alt: \"Pic\", px: (10, 20))\n\n"
            "#pvr-book-image(\"/inputs/4.svg\", alt: \"Box\")\n\n");
  // Of the two SVG elements only the second is handed over as text. The first merely wraps one
  // picture, which is looked up like an ordinary image and takes its alt text from aria-label.
  ASSERT_EQ(book.svg_texts.size(), 1u);
  EXPECT_EQ(book.svg_texts[0],
            "<svg xmlns=\"http://www.w3.org/2000/svg\"><title>Box</title><rect width=\"1\"></rect></svg>");
  // Images that were found add nothing to the plain text; only the words shown in the placeholder
  // appear.
  EXPECT_EQ(out.plain, "Alt\nmissing.png\n\n");
}

// The fake returns no image for the SVG by default. The message differs from the one for a missing
// file, since the picture is there but cannot be shown.
TEST(HtmlBook, UnregisteredSvgGetsThePlaceholder) {
  FakeBook book;
  const Converted out = run("<svg><circle r=\"1\"/></svg>", false, &book);
  EXPECT_EQ(out.markup.markup, "#pvr-image-missing(\"Image format not supported yet\", none)\n\n");
}

TEST(HtmlBook, Links) {
  FakeBook book;
  // The book decides where an address leads: a string becomes an outside link, a label a jump
  // within the book. An address it does not know, "none", becomes plain text, as does a link
  // without an address. The blank id is ignored.
  book.links = {{"web", std::string("https://x.org")}, {"ch2.xhtml#a", *svo::Label::make("ch2-a")}};
  book.anchors = {{"sp", "lbl-sp"}};
  const Converted out =
      run("<p><a href=\"web\">w</a> <a href=\"ch2.xhtml#a\">c</a> <a href=\"none\">n</a> <a>e</a>"
          "<span id=\"  \">s</span><span id=\"sp\">t</span></p>",
          false, &book);
  EXPECT_EQ(out.markup.markup,
            "#link(\"https://x.org\")[#\"w\"]#\" \"#link(<ch2-a>)[#\"c\"]#\" n\"#\" e\"#\"s\"#metadata(none)<lbl-sp>#\"t\"\n\n");
}

// The heading has no text, only a picture, so in accessible output the picture is written without
// a heading around it. A heading with nothing in it at all is left out entirely, as the plain-mode
// cases show.
TEST(HtmlBook, AccessibleHeadingWithOnlyAnImageShowsTheImage) {
  FakeBook book;
  book.images = {{"h.png", ImageRef{"/inputs/0.png", {{1, 1}}}}};
  const Converted out = run("<h2><img src=\"h.png\" alt=\"H\"></h2>", true, &book);
  EXPECT_EQ(out.markup.markup, "#pvr-book-image(\"/inputs/0.png\", alt: \"H\", px: (1, 1))\n\n");
}

}  // namespace convert_test
}  // namespace pilvar::emit::formats::html
