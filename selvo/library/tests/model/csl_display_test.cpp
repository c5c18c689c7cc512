// The citation processor's output as content, on hand-made output trees:
// the nesting of the formatting elements, display modes with and without a
// margin sink, entry links, URL checks, markup and supplements.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/csl_indent_elem.hpp"
#include "selvo/library/elements/model/csl_light_elem.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/smallcaps_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/model/csl_display.hpp"
#include "upper_math.hpp"

namespace selvo::library {
namespace csl_display_test {

using csl::Display;
using csl::Formatting;
using csl::OutputElem;
using testing::span;

// Builds the location from a small number so that shape can print the same number back, as the 5
// in "entry5".
Location location(std::uint64_t n) { return Location(utils::Hash128{n}); }

// The structure of content in one line: text in quotes, sequences in
// brackets, the weak space as "glue", wrappers as name(body), links with
// their target, and "@n" after an element whose span is not detached when
// `spans` holds.
std::string shape(const Content& content, bool spans = false);

// Calls shape for each child while shape calls this for sequences, which is why shape is declared
// ahead of both. No children give "[]", which stays distinct from the "''" of an empty text.
std::string shape_all(const std::vector<Content>& children, bool spans) {
  std::string out = "[";
  for (std::size_t i = 0; i < children.size(); ++i) out += (i == 0 ? "" : ", ") + shape(children[i], spans);
  return out + "]";
}

// Tests the element types one after another and recurses into the body, so nesting in the content
// becomes nesting of parentheses. An italic, bold x reads "strong(emph('x'))", with the outermost
// wrapper first.
std::string shape(const Content& content, bool spans) {
  std::string out;
  if (const auto* text = content.to_packed<text::TextElem>()) {
    out = "'" + std::string((*text)->text.view()) + "'";
  } else if (const auto* sequence = content.to_packed<foundations::SequenceElem>()) {
    out = shape_all((*sequence)->children, spans);
  } else if (content.is<layout::HElem>()) {
    // Returns at once, so the glue gets no "@n" even when spans are asked for. Its amount and
    // weakness are not printed either; a test that cares about them has to look at the element
    // itself.
    return "glue";
  } else if (const auto* emph = content.to_packed<model::EmphElem>()) {
    out = "emph(" + shape((*emph)->body, spans) + ")";
  } else if (const auto* strong = content.to_packed<model::StrongElem>()) {
    out = "strong(" + shape((*strong)->body, spans) + ")";
  } else if (const auto* light = content.to_packed<model::CslLightElem>()) {
    out = "light(" + shape((*light)->body, spans) + ")";
  } else if (const auto* smallcaps = content.to_packed<text::SmallcapsElem>()) {
    out = "smallcaps(" + shape((*smallcaps)->body, spans) + ")";
  } else if (const auto* underline = content.to_packed<text::UnderlineElem>()) {
    out = "underline(" + shape((*underline)->body, spans) + ")";
  } else if (const auto* super = content.to_packed<text::SuperElem>()) {
    out = "super(" + shape((*super)->body, spans) + ")";
  } else if (const auto* sub = content.to_packed<text::SubElem>()) {
    out = "sub(" + shape((*sub)->body, spans) + ")";
  } else if (const auto* indent = content.to_packed<model::CslIndentElem>()) {
    out = "indent(" + shape((*indent)->body, spans) + ")";
  } else if (const auto* block = content.to_packed<layout::BlockElem>()) {
    const auto& body = (*block)->body;
    // A block's body can be unset or set to none, and both print as "?". Otherwise the body is
    // read as content; std::get throws if the variant holds something else.
    out = "block(" + (body.is_set() && body.get() ? shape(std::get<Content>(body.get()->v), spans) : std::string("?")) +
          ")";
  } else if (const auto* direct = content.to_packed<model::DirectLinkElem>()) {
    // The cast keeps 64 bits of the location, which is enough because location() starts from a
    // 64-bit number.
    out = "entry" + std::to_string(static_cast<std::uint64_t>((*direct)->loc.bits())) + "(" +
          shape((*direct)->body, spans) + ")";
    // The alternative text is printed when there is one, so a link that gains or loses it fails
    // the comparison.
    if ((*direct)->alt) out += " alt '" + std::string((*direct)->alt->view()) + "'";
  } else if (const auto* link = content.to_packed<model::LinkElem>()) {
    const Destination* destination = (*link)->dest.as_destination();
    // A link's destination need not be direct, and a direct one need not be a URL. Both cases
    // print "?" instead of dereferencing null.
    out = "url<" + std::string(destination != nullptr && destination->as_url() != nullptr
                                   ? destination->as_url()->text().view()
                                   : "?") +
          ">(" + shape((*link)->body, spans) + ")";
  } else {
    // An element without a branch above shows its own name, so an unexpected wrapper appears as a
    // readable mismatch.
    out = std::string(content.elem().name()) + "(?)";
  }
  // A detached span adds nothing. An element without "@n" in a shape taken with spans is therefore
  // a statement too: it has no source position.
  if (spans && !content.span().is_detached()) out += "@" + std::to_string(content.span().number());
  return out;
}

OutputElem piece(std::string text, Formatting formatting = {}) {
  return OutputElem{csl::TextPiece{std::move(text), formatting}};
}
// The entry number becomes a mark on the group. Left out, the group has no mark at all, which
// differs from a mark whose item has no target.
OutputElem group(std::vector<OutputElem> children, Display display = Display::none,
                 std::optional<std::size_t> entry = std::nullopt) {
  csl::Group out{std::move(children), display, std::nullopt};
  if (entry) out.mark = csl::Mark{csl::Mark::Kind::entry, *entry};
  return OutputElem{std::move(out)};
}
OutputElem link(std::string url, std::string text = "here") {
  return OutputElem{csl::Link{csl::TextPiece{std::move(text), {}}, std::move(url)}};
}
OutputElem marker(std::size_t item, Formatting formatting = {}) {
  return OutputElem{csl::SupplementMarker{item, formatting}};
}
OutputElem markup(std::string text) { return OutputElem{csl::Markup{std::move(text)}}; }

Formatting italic() { return Formatting{.font_style = csl::FontStyle::italic}; }

// Renders children the way a bibliography entry or a citation does.
struct Rendering {
  // Keeps the message of each warning and drops its hints. The vector is borrowed and has to
  // outlive the sink.
  struct Collect final : WarningSink {
    std::vector<std::string>* into;
    explicit Collect(std::vector<std::string>* into) : into(into) {}
    void emit(HintedString warning) override { into->push_back(warning.message); }
  };

  // The order of these members matters. They are initialized as declared, and the renderer below
  // takes addresses inside the engine and of the sink, while the sink points at the vector. A
  // copied Rendering would still point into the one it came from, so tests build it in place.
  testing::TestEngine t;
  std::vector<std::string> warnings;
  Collect collect{&warnings};
  // Item 1 has the supplement "p. 4"; item 0 links to entry 5.
  CslRenderer renderer{
      .routines = &t.routines,
      .world = t.engine.world,
      .route = t.engine.route.track(),
      .span = span(7),
      .supplement = [](std::size_t i) -> std::optional<Content> {
        // Items other than 1 have no supplement, which lets marker(0) exercise the absent case.
        if (i != 1) return std::nullopt;
        return Content::pack(text::TextElem{Str("p. 4")});
      },
      .link = [](std::size_t i) -> std::optional<Location> {
        // Items other than 0 have no target, so a group marked with entry 2 comes out without a
        // link.
        if (i != 0) return std::nullopt;
        return location(5);
      },
      .warnings = &collect};

  // The children as a citation shows them (no sink, first piece trimmed),
  // or the failure's message.
  std::string citation(const std::vector<OutputElem>& children) {
    // The null sink means a margin part has nowhere to go and must stay in the text. The final
    // true asks for trimming of the first piece.
    auto shown = display_csl_children(renderer, children, nullptr, true);
    return shown ? shape(*shown) : "error: " + std::string(shown.error().view());
  }
  // The children as an entry's content shows them, with the prefix after
  // " | " ("none" when it stayed absent).
  std::string entry(const std::vector<OutputElem>& children, std::optional<Content> prefix) {
    // The prefix is a by-value parameter, so the display can fill in or extend it through the
    // pointer without touching the seed held in the test case. Trimming is off here, unlike in
    // citation.
    auto shown = display_csl_children(renderer, children, &prefix, false);
    if (!shown) return "error: " + std::string(shown.error().view());
    return shape(*shown) + " | " + (prefix ? shape(*prefix) : "none");
  }
};

TEST(CslFormatting, WrapsInOrder) {
  struct Case {
    Formatting formatting;
    const char* shape;
  };
  using csl::FontStyle;
  using csl::FontVariant;
  using csl::FontWeight;
  using csl::TextDecoration;
  using csl::VerticalAlign;
  // Read the expected shapes from the inside out: style, variant, weight, decoration, then
  // vertical alignment. The last case sets all five and shows the whole order, with emph next to
  // the text and sub outermost. Superscript and subscript also put the glue in front, making a
  // sequence, while baseline behaves like no alignment and adds neither.
  const Case cases[] = {
      {{}, "'x'"},
      {{.font_style = FontStyle::italic}, "emph('x')"},
      {{.font_variant = FontVariant::small_caps}, "smallcaps('x')"},
      {{.font_weight = FontWeight::bold}, "strong('x')"},
      {{.font_weight = FontWeight::light}, "light('x')"},
      {{.text_decoration = TextDecoration::underline}, "underline('x')"},
      {{.vertical_align = VerticalAlign::superscript}, "[glue, super('x')]"},
      {{.vertical_align = VerticalAlign::subscript}, "[glue, sub('x')]"},
      {{.vertical_align = VerticalAlign::baseline}, "'x'"},
      {{.font_style = FontStyle::italic, .font_variant = FontVariant::small_caps}, "smallcaps(emph('x'))"},
      {{.font_weight = FontWeight::bold, .text_decoration = TextDecoration::underline}, "underline(strong('x'))"},
      {{.font_style = FontStyle::italic, .font_weight = FontWeight::bold, .vertical_align = VerticalAlign::superscript},
       "[glue, super(strong(emph('x')))]"},
      {{FontStyle::italic, FontVariant::small_caps, FontWeight::light, TextDecoration::underline,
        VerticalAlign::subscript},
       "[glue, sub(underline(light(smallcaps(emph('x')))))]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape(display_csl_text(span(3), csl::TextPiece{"x", c.formatting}, false)), c.shape) << c.shape;
  }
}

TEST(CslFormatting, WrappersKeepTheSpanAndTheGlueIsShared) {
  Content shown = display_csl_text(span(3), csl::TextPiece{"x", {.font_style = csl::FontStyle::italic,
                                                                 .text_decoration = csl::TextDecoration::underline}},
                                   false);
  // All three levels carry span 3: the text, the emph around it and the underline around that.
  EXPECT_EQ(shape(shown, true), "underline(emph('x'@3)@3)@3");
  // Empty content is enough as the body, because what is examined is the first child of the
  // resulting sequence, the glue.
  const Content one = csl_formatting(Content::empty(), {.vertical_align = csl::VerticalAlign::superscript});
  const Content two = csl_formatting(Content::empty(), {.vertical_align = csl::VerticalAlign::subscript});
  const auto& first = (*one.to_packed<foundations::SequenceElem>())->children[0];
  const auto& second = (*two.to_packed<foundations::SequenceElem>())->children[0];
  // Compares identity, not equality: superscript and subscript hand out the very same glue object.
  // Two equal but separately built spaces would fail here.
  EXPECT_TRUE(first.same_box(second));
  const auto* glue = first.to_packed<layout::HElem>();
  ASSERT_NE(glue, nullptr);
  // Weakness is checked on the element because shape prints "glue" for a strong space as well.
  EXPECT_EQ((*glue)->weak.get(), true);
}

TEST(CslDisplay, Citations) {
  struct Case {
    const char* name;
    std::vector<OutputElem> children;
    const char* shape;
  };
  // A single child comes back bare, several come back as a sequence, and none gives the empty
  // sequence "[]". Trimming reaches a text that is itself the first child: "  [1]" loses its
  // spaces, but " and" in second place, a text inside a group and a link's text keep theirs. Entry
  // 0 resolves to location 5, and the link goes around the block, not inside it.
  const Case cases[] = {
      {"leading spaces of the first piece go", {piece("  [1]"), piece(" and")}, "['[1]', ' and']"},
      {"Unicode white space counts", {piece("\u2003\u00a0x")}, "'x'"},
      {"a first group's text keeps its spaces", {group({piece(" a")})}, "' a'"},
      {"a link text is never trimmed", {link("https://a.org", " t")}, "url<https://a.org>(' t')"},
      {"left margin without a sink stays in place", {group({piece("1.")}, Display::left_margin)}, "'1.'"},
      {"right inline stays in place", {group({piece("x")}, Display::right_inline)}, "'x'"},
      {"a block", {group({piece("x")}, Display::block)}, "block('x')"},
      {"an indented block", {group({piece("x")}, Display::indent)}, "indent('x')"},
      {"an entry mark with a target links", {group({piece("Doe")}, Display::none, 0)}, "entry5('Doe') alt 'Doe'"},
      {"an entry mark without a target", {group({piece("Roe")}, Display::none, 2)}, "'Roe'"},
      {"a linked block", {group({piece("x")}, Display::block, 0)}, "entry5(block('x')) alt 'x'"},
      {"a supplement marker", {marker(1, {.font_weight = csl::FontWeight::bold})}, "strong('p. 4')"},
      {"a marker without supplement is formatted empty content", {marker(0, italic())}, "emph([])"},
      {"an empty output", {}, "[]"},
  };
  for (const Case& c : cases) {
    // A fresh renderer for each case keeps warnings and engine state from carrying over.
    Rendering r;
    EXPECT_EQ(r.citation(c.children), c.shape) << c.name;
  }
}

TEST(CslDisplay, EntryPrefixSink) {
  struct Case {
    const char* name;
    std::vector<OutputElem> children;
    std::optional<Content> seed;
    const char* shape;
  };
  // Plays the first field, already in the prefix before the display starts.
  const Content first = Content::pack(text::TextElem{Str("[1]")});
  // A margin part moved to the sink leaves an empty sequence in its place, hence "[[], 'rest']".
  // In the sink it is joined as a sequence, even when alone: seed '[1]' plus 'A' gives ['[1]',
  // 'A'], no seed gives ['A']. Blocks and indents withhold the sink from their children, so the
  // part stays there and the prefix remains absent. The marked part gets no link although item 0
  // has a target.
  const Case cases[] = {
      {"a margin part joins the first field",
       {group({piece("A")}, Display::left_margin), piece("rest")},
       first,
       "[[], 'rest'] | ['[1]', 'A']"},
      {"without a first field the margin part is the prefix",
       {group({piece("A")}, Display::left_margin), piece("rest")},
       std::nullopt,
       "[[], 'rest'] | ['A']"},
      {"inside a block the margin part stays in place",
       {group({group({piece("A")}, Display::left_margin)}, Display::block)},
       std::nullopt,
       "block('A') | none"},
      {"inside an indent as well",
       {group({group({piece("A")}, Display::left_margin)}, Display::indent)},
       std::nullopt,
       "indent('A') | none"},
      {"a nested plain group passes the sink on",
       {group({group({piece("A")}, Display::left_margin), piece("b")})},
       std::nullopt,
       "[[], 'b'] | ['A']"},
      {"a marked margin part goes to the sink without a link",
       {group({piece("A")}, Display::left_margin, 0)},
       std::nullopt,
       "[] | ['A']"},
      {"no margin part leaves the prefix as it was", {piece(" x")}, first, "' x' | '[1]'"},
  };
  for (const Case& c : cases) {
    Rendering r;
    EXPECT_EQ(r.entry(c.children, c.seed), c.shape) << c.name;
  }
}

TEST(CslDisplay, LinkChecks) {
  struct Case {
    const char* name;
    std::string url;
    const char* shape;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"8000 bytes", "https://" + std::string(7992, 'a'), "url", 0},
      {"8001 bytes", "https://" + std::string(7993, 'a'), "error: URL is too long", 0},
      {"empty", "", "error: URL must not be empty", 0},
      {"mail", "mailto:a@b.org", "url<mailto:a@b.org>('here')", 0},
      {"a script is shown as text", "javascript:alert(1)", "'here'", 1},
      {"a local file is shown as text", "file:///etc/passwd", "'here'", 1},
  };
  for (const Case& c : cases) {
    Rendering r;
    std::string shown = r.citation({link(c.url)});
    // The 8000-byte case expects just "url", since its full shape would be far too long for the
    // table. Its beginning is checked instead.
    if (std::string_view(c.shape) == "url") {
      EXPECT_TRUE(shown.starts_with("url<https://aaa")) << c.name;
    } else {
      EXPECT_EQ(shown, c.shape) << c.name;
    }
    EXPECT_EQ(r.warnings.size(), c.warnings) << c.name;
  }
}

TEST(CslDisplay, TheFirstErrorEndsTheDisplay) {
  Rendering r;
  // Three links here are unacceptable, and the empty one comes first in reading order, inside the
  // group. Its message must win over the 9000-byte URL beside it and the script link after the
  // group.
  EXPECT_EQ(r.citation({piece("a"), group({link("", "x"), link(std::string(9000, 'a'))}), link("javascript:x")}),
            "error: URL must not be empty");
  // The refused link after the error was never looked at.
  EXPECT_TRUE(r.warnings.empty());
  // The sink variant of the same rule: the margin part comes before the bad link, and the group
  // still fails as a whole. What the prefix holds after a failure is not asserted.
  std::optional<Content> prefix;
  EXPECT_FALSE(display_csl_elem(r.renderer, group({group({piece("m")}, Display::left_margin), link("")}),
                                &prefix, false)
                   .has_value());
}

TEST(CslDisplay, Markup) {
  struct Case {
    const char* text;
    bool routine;
    const char* shape;
  };
  // The span tells the two outcomes apart. Evaluated content, 'X^2', has no span here, while the
  // fallback shows the raw text with the renderer's span 7. "x!" falls back although a routine is
  // installed, and "x^2" falls back because none is.
  const Case cases[] = {
      {"x^2", true, "'X^2'"},
      {"x!", true, "'x!'@7"},
      {"x^2", false, "'x^2'@7"},
  };
  for (const Case& c : cases) {
    Rendering r;
    // Can be set after the renderer was built, because the renderer holds a pointer to these
    // routines and not a copy.
    if (c.routine) r.t.routines.eval_string = &testing::upper_math;
    auto shown = display_csl_children(r.renderer, std::vector<OutputElem>{markup(c.text)}, nullptr, false);
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shape(*shown, true), c.shape) << c.text;
    // Nothing the evaluation says reaches the document.
    EXPECT_TRUE(r.t.sink.warnings().empty()) << c.text;
  }
}

TEST(CslDisplay, GroupsTakeTheRendererSpan) {
  Rendering r;
  auto shown = display_csl_children(r.renderer, std::vector<OutputElem>{group({piece("a"), piece("b")}), marker(0)},
                                    nullptr, false);
  ASSERT_TRUE(shown.has_value());
  // Both texts and the sequence made for the group carry span 7. The empty content of the marker
  // without a supplement and the outer sequence around both children stay detached.
  EXPECT_EQ(shape(*shown, true), "[['a'@7, 'b'@7]@7, []]");
}

TEST(CslElements, ConstructWithBodyOnly) {
  // Both elements have the same shape, one body field, so one set of checks serves both.
  for (const Element elem : {model::CslIndentElem::elem(), model::CslLightElem::elem()}) {
    testing::TestEngine t;
    Args args = testing::make_args({{"", testing::str_value("x"), 10}});
    auto made = elem.vtable().construct(t.engine, args);
    ASSERT_TRUE(made.has_value()) << elem.name();
    // The argument comes with span 10, yet the constructed element must not pick up a span from
    // it.
    EXPECT_TRUE(made->span().is_detached());
    EXPECT_EQ(made->plain_text(), "x");
    Args none = testing::make_args({});
    // With no argument to point at, the error is reported at span 3.
    EXPECT_EQ(testing::describe(elem.vtable().construct(t.engine, none)), "missing argument: body @ 3")
        << elem.name();
    // The body is field 0, and an unknown name such as "text" gives no id instead of an error.
    EXPECT_EQ(elem.field_id("body"), std::optional<std::uint8_t>(0));
    EXPECT_EQ(elem.field_id("text"), std::nullopt);
  }
}

}  // namespace csl_display_test
}  // namespace selvo::library
