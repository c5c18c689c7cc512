// The HTML show rules, run on elements built here, as element-tree dumps:
// HTML elements as in the snippet tests, a block wrapper as block[...], a
// sequence as its children between braces, anything else as its repr.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_world.hpp"
#include "html_harness.hpp"
#include "selvo/html/module.hpp"
#include "selvo/library/elements/html/frame_elem.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "selvo/utils/fault.hpp"

namespace rules_test {

using namespace selvo::library;
namespace md = selvo::library::model;
namespace tx = selvo::library::text;
using selvo::html::testing::dump_html;

std::string dump(const Content& content);

// Builds the string from the outside in, calling itself for element bodies, block bodies and
// sequence children. It keeps apart what the rules can produce differently: an unset body, a body
// set to nothing, an empty sequence and a lone child without braces.
std::string dump(const Content& content) {
  if (const auto* html = content.to_packed<html::HtmlElem>()) {
    // The snippet dump, with bodies dumped as trees too.
    const html::HtmlElem& elem = **html;
    // dump_html writes the tag, attributes and styles of a copy that has no body, and the body is
    // added afterwards by this function.
    std::string out = dump_html(html::HtmlElem{
        .tag = elem.tag, .attrs = elem.attrs, .body = {}, .css = elem.css, .parent = elem.parent});
    // An unset body ends here with the bare start tag, which is how a divider comes out as "<hr>".
    if (!elem.body.is_set()) return out;
    // Drops the final ">" so that either "/>" or ">" and the body can follow: "<p>" becomes "<p"
    // and then "<p>[a]</p>".
    out.pop_back();
    if (!elem.body.get()) return out + "/>";
    return out + ">" + dump(*elem.body.get()) + "</" + std::string(elem.tag.text().view()) + ">";
  }
  if (const auto* block = content.to_packed<layout::BlockElem>()) {
    const auto& body = (*block)->body;
    // Other kinds of block body are not unwrapped and are printed by repr.
    if (body.is_set() && body.get()) {
      if (const Content* inner = std::get_if<Content>(&body.get()->v)) return "block[" + dump(*inner) + "]";
    }
  }
  if (const auto* sequence = content.to_packed<foundations::SequenceElem>()) {
    std::string out = "{";
    for (const Content& child : (*sequence)->children) {
      // The string starts with the opening brace, so a length above one means a child has already
      // been written and a space is due.
      if (out.size() > 1) out += " ";
      out += dump(child);
    }
    return out + "}";
  }
  if (content.is<md::ParbreakElem>()) return "parbreak";
  if (content.is<tx::SpaceElem>()) return "space";
  if (content.is<tx::LinebreakElem>()) return "linebreak";
  return content.repr();
}

Content text(const char* body) { return Content::pack(tx::TextElem{Str(body)}); }

// The state a rule needs to run, with default styles and an empty routine table. The sink lives as
// long as the object, so warnings() returns everything raised by all the show calls made so far.
struct Rules {
  Rules() {
    selvo::html::rules::register_rules(map);
  }
  // The rule's output for the target, or its errors.
  std::string show(const Content& content, Target target = Target::Html) {
    // A missing rule is an ordinary result here, which lets a test assert that a target has none.
    const std::optional<NativeShowRule> rule = map.get(target, content);
    if (!rule) return "no rule";
    Engine engine{&routines, Tracked<World>(world), Tracked<Introspector>(EmptyIntrospector::get()),
                  Tracked<TracedSpan>(traced), TrackedMut<Sink>(sink), Route()};
    DiagResult<Content> shown = rule->apply(content, engine, StyleChain(styles));
    // Only the first error is reported.
    if (!shown) return "error: " + shown.error()[0].message.str();
    return dump(*shown);
  }
  std::string warnings() const {
    std::string out;
    // Hints are set off by " | ", but nothing separates one warning from the next. Comparing the
    // whole string therefore also checks that no extra warning was raised.
    for (const SourceDiagnostic& warning : sink.warnings()) {
      out += warning.message.str();
      for (const Hint& hint : warning.hints) out += " | " + hint.text.str();
    }
    return out;
  }

  NativeRuleMap map;
  RoutineTable routines;
  selvo::library::testing::FakeWorld world{selvo::html::testing::snippet_file()};
  TracedSpan traced;
  Sink sink;
  Styles styles;
};

// Works for any element type with a body field that accepts content; all its other fields keep
// their defaults.
template <class E>
Content with_body(const char* body) {
  E elem{};
  elem.body = text(body);
  return Content::pack(std::move(elem));
}

TEST(HtmlRules, InlineElements) {
  Rules rules;
  EXPECT_EQ(rules.show(with_body<md::ParElem>("a")), "<p>[a]</p>");
  EXPECT_EQ(rules.show(with_body<md::StrongElem>("a")), "<strong>[a]</strong>");
  EXPECT_EQ(rules.show(with_body<md::EmphElem>("a")), "<em>[a]</em>");
  EXPECT_EQ(rules.show(with_body<tx::SubElem>("a")), "<sub>[a]</sub>");
  EXPECT_EQ(rules.show(with_body<tx::SuperElem>("a")), "<sup>[a]</sup>");
  EXPECT_EQ(rules.show(with_body<tx::StrikeElem>("a")), "<s>[a]</s>");
  EXPECT_EQ(rules.show(with_body<tx::HighlightElem>("a")), "<mark>[a]</mark>");
  EXPECT_EQ(rules.show(with_body<tx::UnderlineElem>("a")), "<span {text-decoration: underline}>[a]</span>");
  EXPECT_EQ(rules.show(with_body<tx::OverlineElem>("a")), "<span {text-decoration: overline}>[a]</span>");
  EXPECT_EQ(rules.show(with_body<tx::SmallcapsElem>("a")), "<span {font-variant-caps: small-caps}>[a]</span>");
  // Built by hand because with_body leaves the all flag at its default.
  tx::SmallcapsElem all{};
  all.all = true;
  all.body = text("a");
  EXPECT_EQ(rules.show(Content::pack(std::move(all))), "<span {font-variant-caps: all-small-caps}>[a]</span>");
  EXPECT_EQ(rules.show(with_body<md::CslLightElem>("a")), "<span class=\"light\">[a]</span>");
}

TEST(HtmlRules, Links) {
  Rules rules;
  const Content url = Content::pack(md::LinkElem{LinkTarget(Destination(*Url::from_str(Str("https://x.org")))), text("x")});
  EXPECT_EQ(rules.show(url), "<a href=\"https://x.org\">[x]</a>");
  // A position on a page has no address in HTML, so the link keeps its element but gets no href.
  // The exact comparison of warnings also shows that the URL link before it raised none.
  const Content position = Content::pack(md::LinkElem{LinkTarget(Destination(PagedPosition{})), text("x")});
  EXPECT_EQ(rules.show(position), "<a>[x]</a>");
  EXPECT_EQ(rules.warnings(), "positional link was ignored during HTML export");
}

TEST(HtmlRules, Raw) {
  Rules rules;
  const auto raw = [](std::vector<Content> lines, std::optional<Str> lang, bool block) {
    tx::RawElem elem{};
    elem.lines = std::move(lines);
    elem.lang = lang;
    elem.block = block;
    return Content::pack(std::move(elem));
  };
  // Breaks go between lines, not after the last one, so three lines give two breaks. No lines at
  // all give an empty sequence rather than a missing body.
  EXPECT_EQ(rules.show(raw({text("a"), text("b"), text("c")}, std::nullopt, false)),
            "<code>{[a] linebreak [b] linebreak [c]}</code>");
  EXPECT_EQ(rules.show(raw({}, std::nullopt, false)), "<code>{}</code>");
  // A single line stands without braces, since no sequence is built around it. The language goes
  // on the code element, and being a block adds both the pre element and the block wrapper.
  EXPECT_EQ(rules.show(raw({text("a")}, Str("rust"), true)), "block[<pre><code data-lang=\"rust\">[a]</code></pre>]");
}

TEST(HtmlRules, Lists) {
  Rules rules;
  // Passing no value for tight leaves the element's own default in place, which the first
  // expectation shows to be tight.
  const auto bullets = [](std::optional<bool> tight, std::vector<const char*> items) {
    md::ListElem list{};
    if (tight) list.tight = *tight;
    for (const char* item : items) list.children.push_back(with_body<md::ListItem>(item));
    return Content::pack(std::move(list));
  };
  EXPECT_EQ(rules.show(bullets(std::nullopt, {"a", "b"})), "block[<ul>{<li>[a]</li> <li>[b]</li>}</ul>]");
  // A loose item gets a paragraph break after its body, inside the li.
  EXPECT_EQ(rules.show(bullets(false, {"a"})), "block[<ul><li>{[a] parbreak}</li></ul>]");
  EXPECT_EQ(rules.show(bullets(std::nullopt, {})), "block[<ul>{}</ul>]");

  md::EnumElem numbered{};
  // The list's start and the item's own number are independent: the start of 3 goes on the ol, and
  // the item keeps its 7 as its value.
  numbered.reversed = true;
  numbered.start = Smart<std::uint64_t>(std::uint64_t{3});
  md::EnumItem seventh{};
  seventh.number = Smart<std::uint64_t>(std::uint64_t{7});
  seventh.body = text("a");
  numbered.children.push_back(Content::pack(std::move(seventh)));
  EXPECT_EQ(rules.show(Content::pack(std::move(numbered))),
            "block[<ol reversed=\"reversed\" start=\"3\"><li value=\"7\">[a]</li></ol>]");

  // Each term gives two siblings, a dt and then a dd, with nothing around the pair, so two terms
  // make four children.
  md::TermsElem terms{};
  terms.children.push_back(Content::pack(md::TermItem{text("t1"), text("d1")}));
  terms.children.push_back(Content::pack(md::TermItem{text("t2"), text("d2")}));
  EXPECT_EQ(rules.show(Content::pack(std::move(terms))),
            "block[<dl>{<dt>[t1]</dt> <dd>[d1]</dd> <dt>[t2]</dt> <dd>[d2]</dd>}</dl>]");
}

TEST(HtmlRules, Headings) {
  Rules rules;
  // A heading is shown one level deeper than it is written, so level 1 is h2 and level 5 is h6.
  // Level 6 would need an h7, which HTML lacks, so it becomes a div with the heading role and
  // aria-level 7.
  for (const auto& [level, expected] : std::vector<std::pair<std::uint64_t, std::string>>{
           {1, "block[<h2>[a]</h2>]"}, {3, "block[<h4>[a]</h4>]"}, {5, "block[<h6>[a]</h6>]"},
           {6, "block[<div role=\"heading\" aria-level=\"7\">[a]</div>]"}}) {
    md::HeadingElem heading{};
    heading.level = Smart<NonZeroU64>(NonZeroU64{level});
    heading.body = text("a");
    EXPECT_EQ(rules.show(Content::pack(std::move(heading))), expected);
  }
  // All four headings shared one sink, so this equality also shows that levels 1 to 5 raised no
  // warning.
  EXPECT_EQ(rules.warnings(),
            "heading of level 6 was transformed to <div role=\"heading\" aria-level=\"7\">, which is not "
            "supported by all assistive technology | HTML only supports <h1> to <h6>, not <h7> | you may "
            "want to restructure your document so that it doesn't contain deep headings");
}

TEST(HtmlRules, QuotesFiguresAndCells) {
  Rules rules;
  md::QuoteElem block{};
  block.block = true;
  block.body = text("q");
  EXPECT_EQ(rules.show(Content::pack(std::move(block))), "block[<blockquote>[q]</blockquote>]");

  md::QuoteElem cited{};
  cited.block = true;
  // When the attribution is a link to a URL, that URL also becomes the cite attribute of the
  // blockquote. The attribution itself follows the quote, so the result is a sequence. The checks
  // cover only its start and end, leaving the attribution's own dump open.
  cited.attribution = std::optional<Attribution>(Attribution(
      Content::pack(md::LinkElem{LinkTarget(Destination(*Url::from_str(Str("https://x.org")))), text("x")})));
  cited.body = text("q");
  const std::string shown = rules.show(Content::pack(std::move(cited)));
  EXPECT_TRUE(shown.starts_with("{block[<blockquote cite=\"https://x.org\">[q]</blockquote>] ")) << shown;
  EXPECT_TRUE(shown.ends_with(" parbreak}")) << shown;

  md::FigureCaption caption{};
  // With the position at the top, the caption has to come before the figure's body. It appears as
  // a repr because show applies one rule and does not go on to show the elements inside the
  // result.
  caption.position = OuterVAlignment::Top;
  caption.body = text("c");
  md::FigureElem figure{};
  figure.body = text("b");
  figure.caption = std::optional<Content>(Content::pack(std::move(caption)));
  const std::string top = rules.show(Content::pack(std::move(figure)));
  EXPECT_TRUE(top.starts_with("block[<figure>{caption(")) << top;
  EXPECT_TRUE(top.ends_with(" [b] parbreak}</figure>]")) << top;

  EXPECT_EQ(rules.show(Content::pack(md::DividerElem{})), "block[<hr>]");
  EXPECT_EQ(rules.show(with_body<md::TableCell>("c")), "[c]");
  EXPECT_EQ(rules.show(with_body<md::CslIndentElem>("i")), "block[<div class=\"indent\">[i]</div>]");
}

// A table of two columns whose cells are table cells named by their text.
Content table(std::vector<const char*> cells, std::vector<grid::Header> headers,
              std::optional<std::uint64_t> footer_start) {
  auto cell_grid = std::make_shared<CellGrid>();
  // The entries fill the two columns row by row, so their number should be a multiple of two for
  // the rows to come out whole.
  cell_grid->cols = {Sizing(), Sizing()};
  for (const char* name : cells) {
    md::TableCell cell{};
    cell.body = text(name);
    if (std::string_view(name) == "wide") cell.colspan = NonZeroU64{2};
    grid::Cell entry;
    entry.body = Content::pack(std::move(cell));
    cell_grid->entries.emplace_back(std::move(entry));
    // A wide cell takes a second entry that points back to the index of the first, so later cells
    // stay in their columns. In {"a1", "a2", "wide"} the wide cell is entry 2, and entry 3 is
    // Merged{2}. It must start a row, since it needs both columns.
    if (std::string_view(name) == "wide") cell_grid->entries.emplace_back(grid::Merged{cell_grid->entries.size() - 1});
  }
  for (const grid::Header& header : headers) cell_grid->headers.push_back({header, true});
  // footer_start is the zero-based row at which the footer begins.
  if (footer_start) cell_grid->footer = grid::Repeatable<grid::Footer>{grid::Footer{*footer_start, 0, 1}, true};
  md::TableElem elem{};
  // The grid is moved into the element, so it has to be complete by now.
  elem.grid = SharedCellGrid(std::move(cell_grid));
  return Content::pack(std::move(elem));
}

TEST(HtmlRules, Tables) {
  Rules rules;
  // Row 0 is the header and row 3 the footer, which leaves rows 1 and 2 for tbody. Footer cells
  // are td; only header cells are th.
  EXPECT_EQ(rules.show(table({"h1", "h2", "a1", "a2", "b1", "b2", "f1", "f2"}, {{0, 1, 1, false}}, 3)),
            "block[<table>{<thead><tr>{<th>[h1]</th> <th>[h2]</th>}</tr></thead> "
            "<tbody>{<tr>{<td>[a1]</td> <td>[a2]</td>}</tr> <tr>{<td>[b1]</td> <td>[b2]</td>}</tr>}</tbody> "
            "<tfoot><tr>{<td>[f1]</td> <td>[f2]</td>}</tr></tfoot>}</table>]");
  // With neither header nor footer the rows sit directly in the table, without a tbody. The merged
  // entry produces no cell of its own.
  EXPECT_EQ(rules.show(table({"a1", "a2", "wide"}, {}, std::nullopt)),
            "block[<table>{<tr>{<td>[a1]</td> <td>[a2]</td>}</tr> <tr><td colspan=\"2\">[wide]</td></tr>}</table>]");
  // The header covers rows 2 up to but not including 4. As it does not start at the top, its cells
  // are still th but no thead is made.
  EXPECT_EQ(rules.show(table({"a1", "a2", "b1", "b2", "c1", "c2", "d1", "d2"}, {{2, 4, 1, false}}, std::nullopt)),
            "block[<table>{<tr>{<td>[a1]</td> <td>[a2]</td>}</tr> <tr>{<td>[b1]</td> <td>[b2]</td>}</tr> "
            "<tr>{<th>[c1]</th> <th>[c2]</th>}</tr> <tr>{<th>[d1]</th> <th>[d2]</th>}</tr>}</table>]");
}

TEST(HtmlRules, DocumentWithoutNotesOrEntries) {
  Rules rules;
  // The engine is given an empty introspector, so there are no notes to collect here and no
  // headings for the outline below.
  const Content container = Content::pack(md::FootnoteContainer{}).located(Location(7));
  EXPECT_EQ(rules.show(container), "{}");
  md::OutlineElem outline{};
  // The title is explicitly set to none, which differs from leaving it automatic.
  outline.title = Smart<std::optional<Content>>(std::optional<Content>(std::nullopt));
  EXPECT_EQ(rules.show(Content::pack(std::move(outline)).located(Location(8))),
            "block[<nav role=\"doc-toc\">{{} <ol {list-style-type: none}>{}</ol>}</nav>]");
}

// The content a snippet evaluates to.
Content evaluated(std::string_view code) {
  selvo::html::testing::Harness h;
  DiagResult<Value> value = h.run(code);
  if (!value || !value->is(Kind::Content)) {
    // Records the failure without leaving the function, as the fatal assertions can only be used
    // where nothing is returned. The empty content lets the calling test go on to its own checks.
    ADD_FAILURE() << code;
    return Content::empty();
  }
  return value->as_content();
}

TEST(HtmlRules, ImagesAndInlineQuotes) {
  Rules rules;
  // The natural size is rounded to whole pixels for the attributes, 99.5 to 100 and 20.4 to 20.
  // The relative width becomes a style, while the fractional height leaves no trace. The encoded
  // data between the checked start and end is left open.
  const std::string image = rules.show(evaluated(
      R"(image(bytes("<svg xmlns='http://www.w3.org/2000/svg' width='99.5' height='20.4'/>"), width: 50%, height: 1fr))"));
  EXPECT_TRUE(image.starts_with("block[<img src=\"data:image/svg+xml;base64,")) << image;
  EXPECT_TRUE(image.ends_with("\" width=\"100\" height=\"20\" {width: 50%}>]")) << image;
  const std::string pixelated = rules.show(evaluated(
      R"(image(bytes("<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'/>"), alt: "a", scaling: "pixelated", height: 2pt))"));
  EXPECT_TRUE(pixelated.ends_with("\" alt=\"a\" width=\"2\" height=\"2\" {height: 2pt; image-rendering: pixelated}>]"))
      << pixelated;

  // An inline quote is not wrapped in an element. Only the presence of its body is checked, so the
  // quotation marks around it are not pinned down.
  const std::string quoted = rules.show(evaluated("quote[q]"));
  EXPECT_FALSE(quoted.starts_with("<")) << quoted;
  EXPECT_NE(quoted.find("[q]"), std::string::npos) << quoted;
  // A label as attribution becomes a citation after the quote, separated by a space.
  const std::string cited = rules.show(evaluated("quote(attribution: <src>)[q]"));
  EXPECT_TRUE(cited.ends_with(" space cite(key: <src>)}")) << cited;
}

TEST(HtmlRules, FramesHaveAPagedRule) {
  Rules rules;
  const Content frame = Content::pack(html::FrameElem{text("f")});
  // The same content is looked up for two targets: the paged rule gives back the frame's body,
  // while the HTML target has no entry for it.
  EXPECT_EQ(rules.show(frame, Target::Paged), "[f]");
  EXPECT_EQ(rules.show(frame, Target::Html), "no rule");
}

TEST(HtmlRules, RegisteringTwiceStops) {
  NativeRuleMap map;
  selvo::html::rules::register_rules(map);
  try {
    selvo::html::rules::register_rules(map);
    // Reached only if the second registration does not throw. An exception of another type is not
    // caught here and fails the test through GoogleTest.
    ADD_FAILURE() << "a second registration went through";
  } catch (const selvo::utils::InternalError& error) {
    // Registration stops at the first duplicate, so the message names just that element.
    EXPECT_NE(std::string(error.what()).find("duplicate native show rule for `par` on Html target"),
              std::string::npos)
        << error.what();
  }
}

TEST(HtmlRules, FilledSpans) {
  // Called directly rather than through the rule map. Full red is 255, written ff, and the opaque
  // alpha is left out of the color.
  const Content filled = selvo::html::rules::html_span_filled(
      text("x"), Color(ProcessColor(ColorVariant::Rgb, Vec4{1, 0, 0, 1})));
  EXPECT_EQ(dump(filled), "<span {color: #ff0000}>[x]</span>");
}

}  // namespace rules_test
