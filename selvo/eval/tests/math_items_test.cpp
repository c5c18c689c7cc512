// Equations written in markup, evaluated and resolved into math items: the
// item trees are compared with golden dumps (PILVAR_UPDATE_GOLDEN=1
// rewrites them), and the left/right, stretch and depth rules are checked
// on the trees directly.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "golden_file.hpp"
#include "harness.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/math/attach_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/stretch_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/visualize/gradient.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::eval::testing {
namespace math_items_test {

using library::math::EquationElem;
namespace ir = library::math::ir;

// Resolves the equation that `text` (code) evaluates to, with the styles
// its own show-set rule gives it, and hands the tree to `check`.
struct Resolver {
  // The order of these members matters. They are initialised from top to bottom, and `engine` is
  // built from `harness` and `traced`, so both must come before it. Because `engine` holds the
  // address of this object's own `harness.routines`, a copied Resolver would still point into the
  // one it was copied from; build a new one instead.
  Harness harness;
  TracedSpan traced;
  Engine engine{&harness.routines,
                Tracked<World>(harness.world),
                Tracked<Introspector>(harness.introspector),
                Tracked<TracedSpan>(traced),
                TrackedMut<Sink>(harness.sink),
                Route()};
  // The equation and its styles are members rather than locals of `resolve_content`, so they are
  // still there while the caller reads the returned tree.
  Content equation;
  // Set rules in force around the equation, then its own show-set styles.
  Styles outer;
  // Built in `resolve_content` from whatever `outer` holds at that moment. A test that wants outer
  // styles has to fill `outer` before it resolves, since a later change does not go through this
  // step again.
  StyleChain outer_chain;
  Styles shown;

  // Entry point for equations built directly as content, with no markup involved. The show-set
  // styles are computed against an empty chain, so they do not depend on `outer`; they are then
  // chained onto the outer styles as the inner link, and the equation is resolved under both.
  DiagResult<ir::ResolvedMath> resolve_content(Content content) {
    equation = std::move(content);
    shown = EquationElem::show_set(equation, StyleChain());
    outer_chain = StyleChain(outer);
    return ir::resolve_equation(equation, engine, Locator(1), std::make_shared<library::Arenas>(),
                                outer_chain.chain(shown));
  }

  // A code block's set rules before the equation become the outer styles.
  DiagResult<ir::ResolvedMath> resolve(std::string_view text) {
    // An evaluation error is returned to the caller as a result, because some tests expect one.
    // Text that evaluates to something other than content is a mistake in the test itself and ends
    // in a fault instead.
    SELVO_TRY(Value value, harness.run(text));
    if (!value.is_content()) utils::fault("the text is no equation");
    Content content = value.as_content();
    if (content.is<library::foundations::StyledElem>()) {
      const auto& styled = library::fields_of<library::foundations::StyledElem>(content);
      // A block such as `{ set math.frac(style: "horizontal"); $a/b$ }` evaluates to a styled
      // element around the equation. Its styles replace `outer` rather than being added to it, so
      // styles a test put there beforehand only count when the text has no set rule of its own.
      // One styled level is unwrapped.
      outer = styled.styles;
      content = styled.child;
    }
    return resolve_content(std::move(content));
  }

  // Failures become text as well: an error yields a line starting with "error: " and ending in a
  // newline, where a success yields the item tree. Callers can therefore compare either outcome
  // with plain string checks.
  std::string dump(std::string_view text) {
    auto resolved = resolve(text);
    if (!resolved) return "error: " + harness.describe(resolved.error()) + "\n";
    return ir::dump(resolved->item());
  }
};

// `name` does double duty as the stem of the golden file and as the label in test output, so two
// formulas with the same name would share one dump.
struct Formula {
  const char* name;
  const char* text;
};

// GoogleTest finds this overload through the argument's namespace and prints the formula's name in
// its messages; without it the struct would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const Formula& f) { return out << f.name; }

class Golden : public ::testing::TestWithParam<Formula> {};

// The formula's source is written as the first line of the golden text. Editing a formula in the
// table therefore fails the comparison even if its tree stays the same, and the dump on disk
// always tells which input it belongs to.
TEST_P(Golden, ItemTreeMatchesItsDump) {
  Resolver resolver;
  const Formula& formula = GetParam();
  library::testing::expect_golden_file(
      std::string(PILVAR_TEST_DATA) + "/math_items/" + formula.name + ".txt",
      std::string("formula: ") + formula.text + "\n" + resolver.dump(formula.text));
}

// Spaces just inside the dollar signs make a display equation, their absence an inline one. That
// is why the same sum occurs in `attachments` and `attachments_inline`: its attachments are placed
// differently in the two forms. `fraction_horizontal` is a code block, so it also takes the path
// through `resolve` that lifts set rules into the outer styles.
INSTANTIATE_TEST_SUITE_P(
    Formulas, Golden,
    ::testing::Values(
        Formula{"single_letter", "$x$"},
        Formula{"sum_of_terms", "$ a + b = c $"},
        Formula{"unary_minus", "$-x + (-y)$"},
        Formula{"fraction_in_parens", "$ (a/b) $"},
        Formula{"nested_delimiters", "$[(x + 1)] dot {y}$"},
        Formula{"set_builder", "${ x mid(|) x > 0 }$"},
        Formula{"lr_sized", "$lr((a/b), size: #200%)$"},
        Formula{"lr_around_lr", "$lr(lr((x), size: #150%), size: #200%)$"},
        Formula{"lr_two_rows", "$ lr(( a & = b \\ c & = d )) $"},
        Formula{"aligned_equations", "$ a &= b + c \\ &= d $"},
        Formula{"padded_alignment", "$ x &= 1 & y &= 2 \\ z &= 3 $"},
        Formula{"primes", "$f'(x) + g''$"},
        Formula{"limits", "$ sum_(i=0)^n i + integral_0^1 f $"},
        Formula{"operators_and_text", "$op(\"lim\", limits: #true) \"if\" 12.5 + 1.2.3$"},
        Formula{"punctuation_and_spacing", "$a, b; c #h(1em, weak: true) #h(2em, weak: true) d$"},
        Formula{"stretched", "$stretch(stretch(=, size: #200%), size: #150%) stretch(->, size: #(100% + 2em))$"},
        Formula{"alphabets", "$bb(R) cal(A) bold(x) upright(alpha) alpha sans(x) 2$"},
        Formula{"matrix", "$mat(1, 2; 3)$"},
        Formula{"matrix_augmented", "$mat(1, 2; 3, 4, augment: #(hline: 1, vline: -1, stroke: 0.1em), delim: \"[\", gap: #1em)$"},
        Formula{"vector_and_cases", "$vec(1, x, delim: \"|\") cases(1 &\"if\" x > 0, 0 &\"else\") cases(a, b, reverse: #true)$"},
        Formula{"fractions", "$frac(a, b) 1/(x+1) frac(a, b, style: \"skewed\") (a)/b binom(n, k) binom(n, 1, 2)$"},
        Formula{"fraction_horizontal", "{ set math.frac(style: \"horizontal\"); $(a+b)/c + frac(a, b)$ }"},
        Formula{"roots", "$sqrt(x) root(3, y)$"},
        Formula{"accents", "$hat(x) tilde(i) dot(j, dotless: #false) accent(x, arrow, size: #150%) accent(y, \"\\u{332}\")$"},
        Formula{"under_over", "$underbrace(x + y, 2) overbracket(z) overline(a) underline(b)$"},
        Formula{"cancel", "$cancel(x) cancel(+, cross: #true, inverted: #true, angle: #30deg)$"},
        Formula{"attachments", "$ x_1^2 sum_(i=0)^n f'^2 limits(x)_a scripts(sum)_a attach(x, tl: 1, br: 2) $"},
        Formula{"attachments_inline", "$sum_(i=0)^n lim_(x -> 0) x^a_b^c$"}));

// ---- Left/right groups ----------------------------------------------------------------------

std::string lr_dump(std::string_view text, Styles outer = {}) {
  // A fresh Resolver for each call keeps styles and warnings from leaking between formulas. Use a
  // Resolver directly when the test also needs the warnings or the tree, because this helper
  // throws both away.
  Resolver resolver;
  resolver.outer = std::move(outer);
  return resolver.dump(text);
}

// No content still gives a component: the body is an empty group, and with no delimiter at either
// end the dump has neither an `open` nor a `close` entry.
TEST(LeftRight, EmptyGroupIsOneEmptyFencedComponent) {
  EXPECT_EQ(lr_dump("$lr()$"),
            "Fenced axis_relative [Text]\n"
            "  body: Group [Text]\n");
}

// In a dump, `own=` is the class the glyph itself has, and the class in the trailing brackets is
// the one it is laid out with. The `v{...}` part is a vertical stretch request, here for 100% of
// the target with a tolerated shortfall of 0.1.
TEST(LeftRight, ParenthesesBecomeFencesWithVerticalRequests) {
  const std::string out = lr_dump("$lr((x))$");
  EXPECT_NE(out.find("open: Glyph \"(\" own=Opening v{Direct target=100%+0pt short_fall=0.1} [Text Opening]"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("close: Glyph \")\" own=Closing v{Direct target=100%+0pt short_fall=0.1} [Text Closing]"),
            std::string::npos)
      << out;
}

// A bar looks the same on both sides, so its own class stays `Fence`. Its position in the group
// decides the effective class: the first one becomes Opening, the last one Closing.
TEST(LeftRight, BarsBecomeOpeningAndClosing) {
  const std::string out = lr_dump("$lr(|x|)$");
  EXPECT_NE(out.find("open: Glyph \"|\" own=Fence v{"), std::string::npos) << out;
  EXPECT_NE(out.find("[Text Opening]"), std::string::npos) << out;
  EXPECT_NE(out.find("[Text Closing]"), std::string::npos) << out;
}

// The two ends are judged separately. `\)` is an escaped parenthesis, so it is content and not the
// end of the call; as the last item it becomes the closing fence. The first item is a letter, so
// there is no opening fence and the letter stays in the body.
TEST(LeftRight, ALetterFirstStaysInTheBody) {
  EXPECT_EQ(lr_dump("$lr(a x \\))$"),
            "Fenced axis_relative [Text]\n"
            "  body: Group [Text]\n"
            "    Glyph \"𝑎\" own=Alphabetic [Text Alphabetic]\n"
            "    Glyph \"𝑥\" own=Alphabetic [Text Alphabetic]\n"
            "  close: Glyph \")\" own=Closing v{Direct target=100%+0pt short_fall=0.1} [Text Closing]\n");
}

// Three weak spacings go in and one comes out. Those next to the parentheses are dropped, while
// the one between the letters survives and is still marked weak.
TEST(LeftRight, WeakSpacingBesideTheFencesGoes) {
  EXPECT_EQ(lr_dump("$lr(( #h(1em, weak: true) a #h(1em, weak: true) b #h(1em, weak: true) ))$"),
            "Fenced axis_relative [Text]\n"
            "  open: Glyph \"(\" own=Opening v{Direct target=100%+0pt short_fall=0.1} [Text Opening]\n"
            "  body: Group [Text]\n"
            "    Glyph \"𝑎\" own=Alphabetic [Text Alphabetic]\n"
            "    Spacing 0pt+1em weak\n"
            "    Glyph \"𝑏\" own=Alphabetic [Text Alphabetic]\n"
            "  close: Glyph \")\" own=Closing v{Direct target=100%+0pt short_fall=0.1} [Text Closing]\n");
}

// The comma is the last item of the body, directly before the fence, yet it keeps trailing=0.1667,
// a sixth of an em. At script size the same comma has no trailing space at all, so the second dump
// shows no such entry.
TEST(LeftRight, PunctuationBeforeTheClosingFenceKeepsItsThinSpace) {
  const std::string text = lr_dump("$lr((a,))$");
  EXPECT_NE(text.find("Glyph \",\" own=Punctuation [Text Punctuation trailing=0.1667]"), std::string::npos) << text;
  const std::string script = lr_dump("$script(lr((a,)))$");
  EXPECT_NE(script.find("Glyph \",\" own=Punctuation [Script Punctuation cramped]"), std::string::npos) << script;
}

// A lone glyph is returned as it is, with no fenced component around it. Only the absolute part of
// the size reaches its target: 3em at the 11pt font size gives 33pt.
TEST(LeftRight, ASingleGlyphGrowsOnlyByAnAbsoluteSize) {
  EXPECT_EQ(lr_dump("$lr(|, size: #3em)$"),
            "Glyph \"|\" own=Fence v{Direct target=0%+33pt size=0%+0pt+3em short_fall=0.1} [Text Fence]\n");
  // The ratio is still recorded under `size`, but the target is 0%+0pt, so 200% makes the lone bar
  // no taller.
  EXPECT_EQ(lr_dump("$lr(|, size: #200%)$"),
            "Glyph \"|\" own=Fence v{Direct target=0%+0pt size=200%+0pt+0em short_fall=0.1} [Text Fence]\n");
}

// The searched text pins the match to the bar standing directly in the run. In an inline equation
// a numerator is set at script size, so the bar inside the fraction cannot match `[Text Relation`.
// The piece ends before the closing bracket because spacing entries may follow the class.
TEST(LeftRight, MiddleDelimitersAreClaimedOnlyDirectlyInTheRun) {
  const std::string out = lr_dump("$lr(( a mid(|) b frac(mid(|), 2) ))$");
  EXPECT_NE(out.find("own=Fence mid=claimed v{Direct target=100%+0pt short_fall=0.1} [Text Relation"),
            std::string::npos)
      << out;
}

// Neither result is wrapped in a fenced component. A single spacing comes back unchanged. A single
// line break is removed as a trailing one, which leaves an empty group, unlike the empty `lr()`,
// which does give a fenced component.
TEST(LeftRight, ASingleItemThatIsNoComponentIsLeftAlone) {
  EXPECT_EQ(lr_dump("$lr(#h(1em))$"), "Spacing 0pt+1em\n");
  EXPECT_EQ(lr_dump("$lr(\\ )$"), "Group [Text]\n");
}

// `mid` only marks the glyph as waiting. An enclosing left/right group turns that into `claimed`
// and adds the stretch request; with no group around it the bar has no `v{...}` part and keeps its
// natural height.
TEST(LeftRight, AMiddleDelimiterWaitsOutsideAGroup) {
  EXPECT_EQ(lr_dump("$mid(|)$"), "Glyph \"|\" own=Fence mid=waiting [Text Relation]\n");
}

// Metadata leaves a start and an end tag in the run. If those counted as the first and last items,
// the parentheses would no longer be at the ends and would not become fences, so leading and
// trailing tags are moved out to the surrounding group.
TEST(LeftRight, TagsStayOutsideTheFencedComponent) {
  EXPECT_EQ(lr_dump("$lr(#metadata(1) (x) #metadata(2))$"),
            "Group [Text]\n"
            "  Tag start\n"
            "  Tag end\n"
            "  Fenced axis_relative [Text]\n"
            "    open: Glyph \"(\" own=Opening v{Direct target=100%+0pt short_fall=0.1} [Text Opening]\n"
            "    body: Group [Text]\n"
            "      Glyph \"𝑥\" own=Alphabetic [Text Alphabetic]\n"
            "    close: Glyph \")\" own=Closing v{Direct target=100%+0pt short_fall=0.1} [Text Closing]\n"
            "  Tag start\n"
            "  Tag end\n");
  // With nothing but tags, all of them count as leading: they come first and the empty fenced
  // component follows.
  EXPECT_EQ(lr_dump("$lr(#metadata(1))$"),
            "Group [Text]\n"
            "  Tag start\n"
            "  Tag end\n"
            "  Fenced axis_relative [Text]\n"
            "    body: Group [Text]\n");
}

TEST(LeftRight, OnlyWithoutAClosingFenceAFinalLineBreakGoes) {
  // The closing fence stands on an empty last row.
  EXPECT_NE(lr_dump("$lr(( a \\ ))$").find("Multiline"), std::string::npos);
  // `\(` is escaped and the only unescaped `)` ends the call, so the group has an opening fence,
  // the letter and then the line break as its last item. With no closing fence behind it, the
  // break is dropped and no second row appears.
  EXPECT_EQ(lr_dump("$lr(\\( a \\ )$").find("Multiline"), std::string::npos);
}

// Two rows of two columns become four fenced pieces, numbered row by row as shared#0/4 to
// shared#3/4. They belong to one sizing, so the fences can fit the whole construct although the
// opening one sits only in the first piece and the closing one only in the last.
TEST(LeftRight, TwoRowsWithAlignmentShareOneSizing) {
  EXPECT_EQ(lr_dump("$lr(( a & b \\ c & d ))$"),
            "Multiline [Text]\n"
            "  row 0\n"
            "    col 0: Fenced axis_relative shared#0/4 [Text]\n"
            "      open: Glyph \"(\" own=Opening v{Direct target=100%+0pt short_fall=0.1} [Text Opening]\n"
            "      piece: Glyph \"𝑎\" own=Alphabetic [Text Alphabetic]\n"
            "    col 1: Fenced axis_relative shared#1/4 [Text]\n"
            "      piece: Glyph \"𝑏\" own=Alphabetic [Text Alphabetic]\n"
            "  row 1\n"
            "    col 0: Fenced axis_relative shared#2/4 [Text]\n"
            "      piece: Glyph \"𝑐\" own=Alphabetic [Text Alphabetic]\n"
            "    col 1: Fenced axis_relative shared#3/4 [Text]\n"
            "      piece: Glyph \"𝑑\" own=Alphabetic [Text Alphabetic]\n"
            "      close: Glyph \")\" own=Closing v{Direct target=100%+0pt short_fall=0.1} [Text Closing]\n");
}

// ---- Stretching ---------------------------------------------------------------------------

TEST(Stretch, NonGlyphBodiesPassThrough) {
  // Quoted text resolves to a text item and not to a glyph, so there is nothing to put a request
  // on. Comparing the two dumps checks this without fixing what the text item looks like.
  EXPECT_EQ(lr_dump("$stretch(\"ab\")$"), lr_dump("$\"ab\"$"));
}

// Unlike a fence, a stretched glyph gets a request on both axes, and its shortfall is 0 where
// fences allow 0.1. With no size given, the dump leaves out the `size` entry.
TEST(Stretch, DefaultSizeAsksForTheGlyphsOwnExtent) {
  EXPECT_EQ(lr_dump("$stretch(=)$"),
            "Glyph \"=\" own=Relation h{Direct target=100%+0pt short_fall=0} "
            "v{Direct target=100%+0pt short_fall=0} [Text Relation limits=Always]\n");
}

// The target holds the resolved length, 2em at 10pt giving 20pt, while `size` keeps the ratio,
// absolute and em parts apart. The font size is set explicitly so that the result differs from the
// 22pt that the 11pt default would give.
TEST(Stretch, EmSizesResolveAtTheFontSize) {
  Styles outer;
  library::text::TextElem::set_size(outer, library::TextSize{Length::from_abs(Abs::pt(10))});
  const std::string out = lr_dump("$stretch(=, size: #2em)$", std::move(outer));
  EXPECT_NE(out.find("v{Direct target=0%+20pt size=0%+0pt+2em"), std::string::npos) << out;
}

// The inner stretch provides the target and the outer one is kept beside it, which switches the
// request from `Direct` to `Scaled`. The combined size is the product of the two: 200% times 150%
// is 300%.
TEST(Stretch, NestedStretchesCompose) {
  EXPECT_EQ(lr_dump("$stretch(stretch(=, size: #200%), size: #150%)$"),
            "Glyph \"=\" own=Relation h{Scaled target=200%+0pt outer=150%+0pt size=300%+0pt+0em short_fall=0} "
            "v{Scaled target=200%+0pt outer=150%+0pt size=300%+0pt+0em short_fall=0} [Text Relation limits=Always]\n");
}

TEST(Stretch, ASetRuleGivesTheDefaultSize) {
  Styles outer;
  library::math::StretchElem::set_size(outer, Rel::from_ratio(Ratio(1.5)));
  const std::string out = lr_dump("$stretch(=)$", std::move(outer));
  EXPECT_NE(out.find("v{Direct target=150%+0pt size=150%"), std::string::npos) << out;
}

// The parenthesis arrives with a vertical request for 300% from `stretch`. As a fence it ends up
// with the group's own request, 100% with a shortfall of 0.1, rather than a product of the two as
// with nested stretches.
TEST(Stretch, AFenceReplacesAnEarlierVerticalRequest) {
  EXPECT_NE(lr_dump("$lr(stretch(\\(, size: #300%) x))$").find("v{Direct target=100%+0pt short_fall=0.1}"),
            std::string::npos);
}

// ---- Cells of matrix-like constructs ----------------------------------------------------------

TEST(Cells, ResolveAtTheNumeratorSizeAndAlignColumnsAcrossRows) {
  // This test calls `resolve_cells` directly instead of going through a matrix, so it builds the
  // context and the grid by hand. Taking `.body` of the equations gives the bare cell contents.
  Resolver resolver;
  auto value = resolver.harness.run("($a & = b$.body, $c$.body, $x \\ y$.body, $1$.body)");
  ASSERT_TRUE(value.has_value());
  std::vector<Content> cells;
  // The vector has to be complete before the grid is filled. The grid stores the addresses of its
  // elements, and a later `push_back` could reallocate and leave those pointers dangling; for the
  // same reason `cells` must outlive the call below.
  for (const Value& item : value->as_array()) cells.push_back(item.as_content());
  library::Arenas arena;
  ir::ResolveContext context{Locator(1).split(), resolver.engine, arena, {}, 0};
  Styles display;
  // Starting from display size makes the step down visible: the table itself is reported as
  // Display, its cells as Text and cramped, which is the size of a numerator in a display
  // fraction.
  EquationElem::set_internal_6(display, library::MathSize::Display);
  ir::CellGrid grid;
  grid.rows = {{&cells[0], &cells[1]}, {&cells[2], &cells[3]}};
  grid.name = "cells";
  auto table = ir::resolve_cells(context, StyleChain(display), std::move(grid));
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(ir::dump(*table),
            "Table align=1 alternation=2 gaps=0%+0pt,0%+0pt [Display]\n"
            "  table row 0\n"
            "    cell 0\n"
            "      col 0: Glyph \"𝑎\" own=Alphabetic [Text Alphabetic cramped]\n"
            "      col 1: Group [Text cramped]\n"
            "        Glyph \"=\" own=Relation [Text Relation leading=0.2778 trailing=0.2778 cramped no_leading limits=Always]\n"
            "        Glyph \"𝑏\" own=Alphabetic [Text Alphabetic cramped]\n"
            "    cell 1\n"
            "      col 0: Glyph \"𝑐\" own=Alphabetic [Text Alphabetic cramped]\n"
            "  table row 1\n"
            "    cell 0\n"
            "      col 0: Group [Text cramped]\n"
            "        Glyph \"𝑥\" own=Alphabetic [Text Alphabetic cramped]\n"
            "        Glyph \"𝑦\" own=Alphabetic [Text Alphabetic cramped]\n"
            "      col 1: Group [Text cramped]\n"
            "    cell 1\n"
            "      col 0: Number \"1\" [Text cramped]\n");
  // Just the one cell with a line break warns, and the message points at that cell's source rather
  // than at the whole array.
  EXPECT_EQ(resolver.harness.warnings(),
            "linebreaks are ignored in cells @ `$x \\ y$.body` | use commas instead to separate each line");
}

// ---- Nesting --------------------------------------------------------------------------------

TEST(Depth, DeeplyNestedBodiesEndInTheDepthError) {
  Content body = Content::pack(library::foundations::SymbolElem{Str("x")});
  // The nesting is built as content, so the parser plays no part and the resolver alone has to
  // stop the recursion. Each round moves the previous body into the new element.
  for (int i = 0; i < 500; ++i) body = Content::pack(library::math::LrElem{{}, std::move(body)});
  Resolver resolver;
  auto resolved = resolver.resolve_content(Content::pack(EquationElem{.body = std::move(body)}));
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().front().message.str(), "maximum layout depth exceeded");
}

TEST(Depth, DeeplyNestedAttachBasesEndInTheDepthError) {
  Content body = Content::pack(library::foundations::SymbolElem{Str("x")});
  for (int i = 0; i < 500; ++i) {
    library::math::AttachElem attach;
    attach.base = std::move(body);
    // Each level needs its own top attachment. An attach with nothing to attach resolves to its
    // base alone, and an inner attach with a free top position is merged with the outer one. Here
    // the position is taken at every level, so all 500 stay nested in their bases.
    attach.t = std::optional<Content>(Content::pack(library::foundations::SymbolElem{Str("1")}));
    body = Content::pack(std::move(attach));
  }
  Resolver resolver;
  auto resolved = resolver.resolve_content(Content::pack(EquationElem{.body = std::move(body)}));
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().front().message.str(), "maximum layout depth exceeded");
}

// The same limit, now reached from source text, where plain matching parentheses form groups too.
// The error must carry the source position and a hint, which content built by hand in the tests
// above cannot show.
TEST(Depth, NestedParenthesesFromMarkupEndInAClearError) {
  std::string text = "$";
  for (int i = 0; i < 200; ++i) text += "(";
  text += "x";
  for (int i = 0; i < 200; ++i) text += ")";
  text += "$";
  Resolver resolver;
  const std::string out = resolver.dump(text);
  // `rfind` with start position 0 can only match at the very beginning, so this is a prefix test.
  // The source excerpt after the backtick is up to 401 characters of parentheses, hence the cut to
  // 300 characters in the failure message.
  EXPECT_EQ(out.rfind("error: maximum layout depth exceeded @ `(", 0), 0u) << out.substr(0, 300);
  EXPECT_NE(out.find("| try to reduce the amount of nesting in your layout"), std::string::npos);
}

// The counterpart to the test above: 20 levels must resolve while 200 must not, so the depth limit
// for parentheses has to lie between the two.
TEST(Depth, ShallowNestingResolves) {
  std::string text = "$";
  for (int i = 0; i < 20; ++i) text += "(";
  text += "x";
  for (int i = 0; i < 20; ++i) text += ")";
  text += "$";
  Resolver resolver;
  EXPECT_TRUE(resolver.resolve(text).has_value());
}

}  // namespace math_items_test
}  // namespace selvo::eval::testing

namespace selvo::eval::testing {
namespace math_items_test {

// ---- The matrix constructor and set rule ----------------------------------------------------

class MatrixCall : public ::testing::TestWithParam<Case> {};

// The texts are code, not equations, and are only evaluated. This checks what the constructors
// accept and store in their fields, before any item is built. Despite its name, the fixture also
// serves the accent, cancel and binomial tables below.
TEST_P(MatrixCall, GivesItsOutcome) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

// Short rows are filled up with empty content, so `(1, 2), (3,)` gives a second row of `[3], []`.
// Once a row is given as an array, a bare value among the rows is an error. `gap` is shorthand
// that is not kept as a field: it sets both gaps, and a `row-gap` given next to it wins for the
// rows, leaving 2em and 1em.
INSTANTIATE_TEST_SUITE_P(
    Rows, MatrixCall,
    ::testing::Values(
        Case{"math.mat().rows", "((),)"},
        Case{"math.mat(1, 2, 3).rows", "(([1], [2], [3]),)"},
        Case{"math.mat((1, 2), (3,)).rows", "(([1], [2]), ([3], []))"},
        Case{"math.mat((1, 2), 3)", "error: expected array, found integer @ `3`"},
        Case{"let m = math.mat(gap: 1em, row-gap: 2em); (m.row-gap, m.column-gap, m.has(\"gap\"))",
             "(0% + 2em, 0% + 1em, false)"},
        Case{"math.mat(gap: 1em).row-gap", "0% + 1em"},
        Case{"math.mat(delim: \"[\").delim", "(\"[\", \"]\")"},
        Case{"math.mat(delim: \"a\")", "error: invalid delimiter: \"a\" @ `\"a\"`"},
        Case{"math.mat(augment: 2).augment", "2"},
        Case{"math.mat(gap: 1)", "error: expected relative length, found integer @ `1`"}));

// A single delimiter brings its counterpart: brackets and braces swap,
// other opening characters take the next code point, closing ones the
// previous, anything else itself.
INSTANTIATE_TEST_SUITE_P(
    Delimiters, MatrixCall,
    ::testing::Values(
        Case{"math.mat(delim: \"(\").delim", "(\"(\", \")\")"},
        Case{"math.mat(delim: \")\").delim", "(\")\", \"(\")"},
        Case{"math.mat(delim: \"]\").delim", "(\"]\", \"[\")"},
        Case{"math.mat(delim: \"{\").delim", "(\"{\", \"}\")"},
        Case{"math.mat(delim: \"}\").delim", "(\"}\", \"{\")"},
        Case{"math.mat(delim: \"|\").delim", "(\"|\", \"|\")"},
        Case{"math.mat(delim: \"\\u{27E8}\").delim", "(\"⟨\", \"⟩\")"},
        Case{"math.mat(delim: \"\\u{23B0}\").delim", "(\"⎰\", \"⎱\")"},
        Case{"math.mat(delim: \"\\u{23B1}\").delim", "(\"⎱\", \"⎰\")"},
        Case{"math.mat(delim: \"\\u{27C5}\").delim", "(\"⟅\", \"⟆\")"},
        Case{"math.mat(delim: sym.paren.left).delim", "(\"(\", \")\")"},
        Case{"math.mat(delim: none).delim", "(none, none)"},
        Case{"math.mat(delim: (\"(\", none)).delim", "(\"(\", none)"},
        Case{"math.mat(delim: (\"[\", \"|\")).delim", "(\"[\", \"|\")"},
        Case{"math.mat(delim: \":\")", "error: invalid delimiter: \":\" @ `\":\"`"},
        Case{"math.mat(delim: (\"(\", \"a\"))", "error: invalid delimiter: \"a\" @ `(\"(\", \"a\")`"},
        Case{"math.mat(delim: \"((\")", "error: expected exactly one character @ `\"((\"`"},
        Case{"math.mat(delim: (\"(\",))", "error: expected 2 delimiters, found 1 @ `(\"(\",)`"},
        Case{"math.mat(delim: 1)", "error: expected array, none, symbol, or string, found integer @ `1`"},
        Case{"math.vec(delim: \"[\").delim", "(\"[\", \"]\")"},
        Case{"math.cases(delim: \")\").delim", "(\")\", \"(\")"}));

// The combining marks that accent strings and symbols stand for.
INSTANTIATE_TEST_SUITE_P(
    AccentTable, MatrixCall,
    ::testing::Values(
        Case{"str(math.accent([x], \"`\").accent) == \"\\u{300}\"", "true"},
        Case{"str(math.accent([x], \"\\u{b4}\").accent) == \"\\u{301}\"", "true"},
        Case{"str(math.accent([x], \"^\").accent) == \"\\u{302}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2c6}\").accent) == \"\\u{302}\"", "true"},
        Case{"str(math.accent([x], \"~\").accent) == \"\\u{303}\"", "true"},
        Case{"str(math.accent([x], \"\\u{223c}\").accent) == \"\\u{303}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2dc}\").accent) == \"\\u{303}\"", "true"},
        Case{"str(math.accent([x], \"\\u{af}\").accent) == \"\\u{304}\"", "true"},
        Case{"str(math.accent([x], \"-\").accent) == \"\\u{305}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2013}\").accent) == \"\\u{305}\"", "true"},
        Case{"str(math.accent([x], \"\\u{203e}\").accent) == \"\\u{305}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2212}\").accent) == \"\\u{305}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2d8}\").accent) == \"\\u{306}\"", "true"},
        Case{"str(math.accent([x], \".\").accent) == \"\\u{307}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2d9}\").accent) == \"\\u{307}\"", "true"},
        Case{"str(math.accent([x], \"\\u{22c5}\").accent) == \"\\u{307}\"", "true"},
        Case{"str(math.accent([x], \"\\u{a8}\").accent) == \"\\u{308}\"", "true"},
        Case{"str(math.accent([x], \"\\u{20db}\").accent) == \"\\u{20db}\"", "true"},
        Case{"str(math.accent([x], \"\\u{20dc}\").accent) == \"\\u{20dc}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2218}\").accent) == \"\\u{30a}\"", "true"},
        Case{"str(math.accent([x], \"\\u{25cb}\").accent) == \"\\u{30a}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2dd}\").accent) == \"\\u{30b}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2c7}\").accent) == \"\\u{30c}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2190}\").accent) == \"\\u{20d6}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2192}\").accent) == \"\\u{20d7}\"", "true"},
        Case{"str(math.accent([x], \"\\u{27f6}\").accent) == \"\\u{20d7}\"", "true"},
        Case{"str(math.accent([x], \"\\u{2194}\").accent) == \"\\u{20e1}\"", "true"},
        Case{"str(math.accent([x], \"\\u{27f7}\").accent) == \"\\u{20e1}\"", "true"},
        Case{"str(math.accent([x], \"\\u{21bc}\").accent) == \"\\u{20d0}\"", "true"},
        Case{"str(math.accent([x], \"\\u{21c0}\").accent) == \"\\u{20d1}\"", "true"},
        Case{"str(math.accent([x], \"\\u{303}\").accent) == \"\\u{303}\"", "true"},
        Case{"str(math.accent([x], sym.arrow).accent) == \"\\u{20d7}\"", "true"},
        Case{"math.accent([x], [ab])", "error: expected a single-codepoint symbol @ `[ab]`"},
        Case{"math.accent([x], 1)", "error: expected string or content, found integer @ `1`"},
        Case{"math.accent([x])", "error: missing argument: accent @ `math.accent([x])`"}));

// Angles are fixed or computed from the default one; nothing else is one.
INSTANTIATE_TEST_SUITE_P(
    CancelAngles, MatrixCall,
    ::testing::Values(
        Case{"math.cancel([x], angle: 30deg).angle", "30deg"},
        Case{"math.cancel([x], angle: -1rad).angle == -1rad", "true"},
        Case{"math.cancel([x], angle: auto).angle", "auto"},
        Case{"type(math.cancel([x], angle: a => a).angle)", "function"},
        Case{"math.cancel([x]).has(\"angle\")", "false"},
        Case{"math.cancel([x], angle: 30)", "error: expected angle, function, or auto, found integer @ `30`"},
        Case{"math.cancel([x], angle: \"up\")", "error: expected angle, function, or auto, found string @ `\"up\"`"}));

// A binomial needs at least one lower part; every part is shown as content.
INSTANTIATE_TEST_SUITE_P(
    Binomials, MatrixCall,
    ::testing::Values(
        Case{"math.binom([n])", "error: missing argument: lower @ `math.binom([n])`"},
        Case{"math.binom()", "error: missing argument: upper @ `math.binom()`"},
        Case{"math.binom([n], 1, [k]).lower", "([1], [k])"},
        Case{"math.binom([n], 2.5).lower.first()", "[2.5]"}));


// ---- Constructs, by their items -------------------------------------------------------------

// Whether each predefined operator puts its attachments above and below at
// the display size; inline, every one keeps them at its right.
struct OperatorLimits {
  const char* name;
  bool limits;
};

// Labels each case with the operator's name in the test output.
std::ostream& operator<<(std::ostream& out, const OperatorLimits& op) { return out << op.name; }

class Operators : public ::testing::TestWithParam<OperatorLimits> {};

// The operator is resolved with both attachments in a display and in an inline equation. In the
// display form the placement shows directly as `t`/`b` or `tr`/`br`. Inline, both kinds use the
// corners, so the difference is read from the operator's own properties instead.
TEST_P(Operators, TakeLimitsOnlyWhereTheTableSays) {
  const std::string name = GetParam().name;
  const std::string display = lr_dump("$ " + name + "_a^b $");
  // The colon after the position matters: `  t: ` cannot match inside a `tr: ` entry, so the two
  // placements are never confused.
  const std::string placed = GetParam().limits ? "  t: " : "  tr: ";
  EXPECT_NE(display.find(placed), std::string::npos) << display;
  EXPECT_NE(display.find(GetParam().limits ? "  b: " : "  br: "), std::string::npos) << display;
  const std::string inline_form = lr_dump("$" + name + "_a^b$");
  EXPECT_NE(inline_form.find("  tr: "), std::string::npos) << inline_form;
  // The closing bracket right after `spaced` makes the second piece strict: an operator that
  // carries `limits=Display` would not match it.
  EXPECT_NE(inline_form.find(GetParam().limits ? "Large spaced limits=Display]" : "Large spaced]"), std::string::npos)
      << inline_form;
}

// The names are pasted unquoted into the formula, so each has to be an operator that math mode
// already defines. To add one, state whether its attachments go above and below in display
// equations.
INSTANTIATE_TEST_SUITE_P(
    Predefined, Operators,
    ::testing::Values(
        OperatorLimits{"arccos", false}, OperatorLimits{"arcsin", false}, OperatorLimits{"arctan", false},
        OperatorLimits{"arg", false}, OperatorLimits{"cos", false}, OperatorLimits{"cosh", false},
        OperatorLimits{"cot", false}, OperatorLimits{"coth", false}, OperatorLimits{"csc", false},
        OperatorLimits{"csch", false}, OperatorLimits{"ctg", false}, OperatorLimits{"deg", false},
        OperatorLimits{"det", true}, OperatorLimits{"dim", false}, OperatorLimits{"exp", false},
        OperatorLimits{"gcd", true}, OperatorLimits{"lcm", true}, OperatorLimits{"hom", false},
        OperatorLimits{"id", false}, OperatorLimits{"im", false}, OperatorLimits{"inf", true},
        OperatorLimits{"ker", false}, OperatorLimits{"lg", false}, OperatorLimits{"lim", true},
        OperatorLimits{"liminf", true}, OperatorLimits{"limsup", true}, OperatorLimits{"ln", false},
        OperatorLimits{"log", false}, OperatorLimits{"max", true}, OperatorLimits{"min", true},
        OperatorLimits{"mod", false}, OperatorLimits{"Pr", true}, OperatorLimits{"sec", false},
        OperatorLimits{"sech", false}, OperatorLimits{"sin", false}, OperatorLimits{"sinc", false},
        OperatorLimits{"sinh", false}, OperatorLimits{"sup", true}, OperatorLimits{"tan", false},
        OperatorLimits{"tanh", false}, OperatorLimits{"tg", false}, OperatorLimits{"tr", false}));

// A formula and a piece its item dump must hold (or, starting with "!",
// must not hold).
struct Holds {
  const char* formula;
  const char* piece;
};

std::ostream& operator<<(std::ostream& out, const Holds& h) { return out << h.formula << " ~ " << h.piece; }

class Items : public ::testing::TestWithParam<Holds> {};

// A case checks one fragment of the dump and not the whole tree, so unrelated changes to the item
// format leave it alone. Spaces in a piece count: two leading spaces stand for one nesting level,
// which tells an entry of the outermost item from a nested one.
TEST_P(Items, DumpHoldsThePiece) {
  const std::string out = lr_dump(GetParam().formula);
  const std::string_view piece = GetParam().piece;
  if (piece.starts_with("!")) {
    EXPECT_EQ(out.find(piece.substr(1)), std::string::npos) << out;
  } else {
    EXPECT_NE(out.find(piece), std::string::npos) << out;
  }
}

// One to four primes are drawn with a single character that holds that many. Zero and five fall
// outside that range and keep a `Primes` item with the count. In the last case the four leading
// spaces show that the superscript sits one level down, inside the base of the outer attach.
INSTANTIATE_TEST_SUITE_P(
    Primes, Items,
    ::testing::Values(
        Holds{"$#math.primes(0)$", "Primes 0 [Text]"}, Holds{"$#math.primes(1)$", "Glyph \"′\""},
        Holds{"$#math.primes(2)$", "Glyph \"″\""}, Holds{"$#math.primes(3)$", "Glyph \"‴\""},
        Holds{"$#math.primes(4)$", "Glyph \"⁗\""}, Holds{"$#math.primes(5)$", "Primes 5 [Text]"},
        // Primes and a superscript share the top-right corner, primes first.
        Holds{"$f'^2$", "tr: Group"},
        Holds{"$f'^2$", "!  t: "},
        // Primes of an outer attach stay outside the inner superscript.
        Holds{"$#math.attach(math.attach([f], t: [2]), tr: math.primes(1))$", "    tr: Number \"2\""}));

// Merging shows in the dump as the number of `Scripts` levels. With `b` on the inner attach and
// `t` on the outer one, a single level remains whose base is the text itself. When both set `t`,
// the inner one has to stay as the base of the outer. Superscripts are set at script size,
// subscripts at script size and cramped.
INSTANTIATE_TEST_SUITE_P(
    Attachments, Items,
    ::testing::Values(
        // Nothing to attach: the base alone.
        Holds{"$#math.attach([x])$", "!Scripts"},
        Holds{"$#math.attach([x], t: none)$", "!Scripts"},
        // An inner attach fills its empty positions from the outer one.
        Holds{"$#math.attach(math.attach([x], b: [1]), t: [2])$", "Scripts [Text Alphabetic]\n  base: Text \"x\""},
        Holds{"$#math.attach(math.attach([x], t: [1]), t: [2])$", "  base: Scripts"},
        Holds{"$#math.attach(math.attach([x], t: none), t: [2])$", "!  base: Scripts"},
        // An equation as the base is looked through.
        Holds{"$#math.attach(math.equation(math.attach([x], b: [1])), t: [2])$", "!  base: Scripts"},
        // Scripts and limits wrappers decide the placement.
        Holds{"$ scripts(sum)_a $", "br: Glyph \"𝑎\""},
        Holds{"$limits(x)_a$", "  b: Glyph \"𝑎\""},
        Holds{"$#math.limits([x], inline: false)_a$", "br: Glyph \"𝑎\""},
        Holds{"$ #math.limits([x], inline: false)_a $", "  b: Glyph \"𝑎\""},
        // Both top attachments stay when the corner is no prime.
        Holds{"$#math.attach([x], t: [1], tr: [2])$", "  t: Number \"1\""},
        Holds{"$x^a$", "tr: Glyph \"𝑎\" own=Alphabetic [Script Alphabetic]"},
        Holds{"$x_a$", "br: Glyph \"𝑎\" own=Alphabetic [Script Alphabetic cramped]"},
        // A set rule's attachment fills every attach without its own.
        Holds{"{ set math.attach(t: [1]); $x_2$ }", "tr: Number \"1\""},
        Holds{"{ set math.attach(t: [1]); $x^2$ }", "!Number \"1\""}));

// Size follows the equation: an inline numerator is set at Script, a display one at Text, and the
// denominator is cramped. In the horizontal style the parentheses written in `(a)/b` appear as
// fences, while `frac(a, b)` adds none. A root index from a set rule applies where the call gives
// none, but an explicit `none` beats the set rule, so the last two `math.root` cases differ.
INSTANTIATE_TEST_SUITE_P(
    FractionsAndRoots, Items,
    ::testing::Values(
        Holds{"$frac(a, b)$", "Fraction around=0.1 [Text]\n  num: Glyph \"𝑎\" own=Alphabetic [Script Alphabetic]\n"
                              "  denom: Glyph \"𝑏\" own=Alphabetic [Script Alphabetic cramped]"},
        Holds{"$ frac(a, b) $", "num: Glyph \"𝑎\" own=Alphabetic [Text Alphabetic]"},
        Holds{"$binom(n, 1, 2)$", "denom: Group [Script cramped]"},
        Holds{"$binom(n, k)$", "Fraction around=0.1 no-line"},
        Holds{"$frac(a, b, style: \"skewed\")$", "slash: Glyph \"⁄\""},
        Holds{"$frac(a, b, style: \"skewed\")$", "v{Direct target=100%+0pt short_fall=0.1}"},
        Holds{"{ set math.frac(style: \"horizontal\"); $(a)/b$ }", "open: Glyph \"(\""},
        Holds{"{ set math.frac(style: \"horizontal\"); $frac(a, b)$ }", "!Fenced"},
        Holds{"{ set math.frac(style: \"horizontal\"); $a/b$ }",
              "Glyph \"/\" [Text Binary leading=0 trailing=0]"},
        Holds{"$root(3, x)$", "index: Number \"3\" [ScriptScript]"},
        Holds{"$root(3, x)$", "radicand: Glyph \"𝑥\" own=Alphabetic [Text Alphabetic cramped]"},
        Holds{"$root(3, x)$", "sign: Glyph \"√\" own=Large v{Direct target=100%+0pt short_fall=0} [Text Large limits=Display]"},
        Holds{"$sqrt(x)$", "!index:"},
        Holds{"{ set math.root([3]); $sqrt(x)$ }", "index: Number \"3\""},
        Holds{"{ set math.root([3]); $root(#none, x)$ }", "!index:"},
        Holds{"$script(sqrt(x))$", "sign: Glyph \"√\" own=Large v{Direct target=100%+0pt short_fall=0} [Script Large cramped"}));

// Anything drawn above cramps its base, anything drawn below does not, for accents as well as for
// lines. The annotation of a brace becomes an ordinary attachment, `b` under and `t` over, and an
// explicit `none` removes one that a set rule supplied. The result takes the class of its body, so
// a line under pure spacing is itself of class Space.
INSTANTIATE_TEST_SUITE_P(
    AccentsAndLines, Items,
    ::testing::Values(
        Holds{"$hat(x)$", "Accent dotless [Text Alphabetic]"},
        Holds{"$hat(x)$", "accent: Glyph \"̂\" own=Diacritic h{Direct target=100%+0pt short_fall=0.5} [Text Diacritic]"},
        Holds{"$hat(x)$", "base: Glyph \"𝑥\" own=Alphabetic [Text Alphabetic cramped]"},
        Holds{"$accent(x, \"\\u{332}\")$", "Accent bottom dotless"},
        Holds{"$accent(x, \"\\u{332}\")$", "base: Glyph \"𝑥\" own=Alphabetic [Text Alphabetic]"},
        Holds{"$accent(x, \"\\u{23DF}\")$", "Accent bottom"},
        Holds{"$hat(x, dotless: #false)$", "Accent [Text Alphabetic]"},
        Holds{"$hat(x, size: #150%)$", "h{Direct target=150%+0pt short_fall=0.5}"},
        Holds{"$underbrace(x)$", "Accent bottom under_over [Text Alphabetic]"},
        Holds{"$underbrace(x, none)$", "!Scripts"},
        Holds{"$underbrace(x, 1)$", "  b: Number \"1\" [Script cramped]"},
        Holds{"$overbrace(x, 1)$", "  t: Number \"1\" [Script]"},
        Holds{"$overbrace(x)$", "accent: Glyph \"⏞\" h{Direct target=100%+0pt short_fall=0} [Text Diacritic]"},
        Holds{"{ set math.overbrace([1]); $overbrace(x)$ }", "  t: Number \"1\""},
        Holds{"{ set math.overbrace([1]); $overbrace(x, none)$ }", "!Scripts"},
        Holds{"$overline(x)$", "Line over [Text Alphabetic]\n  body: Glyph \"𝑥\" own=Alphabetic [Text Alphabetic cramped]"},
        Holds{"$underline(x)$", "Line under [Text Alphabetic]\n  body: Glyph \"𝑥\" own=Alphabetic [Text Alphabetic]\n"},
        Holds{"$underline(#h(1em))$", "Line under [Text Space]"}));

// At the 11pt default size, 3.3pt is 0.3em and 0.55pt is 0.05em. An explicit `auto` angle undoes
// the set rule's 45 degrees and so prints no angle. `inverted` has no effect on a cross, whose
// dump shows `cross` alone. A function is kept as it is in the item, and the cancelled content
// keeps its class, so a struck plus still spaces as Binary.
INSTANTIATE_TEST_SUITE_P(
    CancelLines, Items,
    ::testing::Values(
        Holds{"$cancel(x)$", "Cancel length=100%+3.3pt thickness=0.55pt [Text Alphabetic]"},
        Holds{"$cancel(x, angle: #30deg)$", " angle=30deg"},
        Holds{"$cancel(x, angle: #(-90deg))$", " angle=-90deg"},
        Holds{"$cancel(x, angle: #(a => a + 10deg))$", " angle=func"},
        Holds{"{ set math.cancel(angle: 45deg); $cancel(x)$ }", " angle=45deg"},
        Holds{"{ set math.cancel(angle: 45deg); $cancel(x, angle: #auto)$ }", "!angle="},
        Holds{"$cancel(x, cross: #true, inverted: #true)$", "thickness=0.55pt cross [Text"},
        Holds{"$cancel(x, inverted: #true)$", "thickness=0.55pt inverted [Text"},
        Holds{"{ set math.cancel(stroke: red); $cancel(x, stroke: #2pt)$ }", "thickness=2pt"},
        Holds{"$a cancel(+) b$", "thickness=0.55pt [Text Binary"},
        Holds{"$cancel(#h(1em))$", "[Text Space]"}));

// The gaps are listed as columns, then rows: 0.5em and 0.2em of 11pt give 5.5pt and 2.2pt, and at
// script size both shrink by 0.7 to 3.85pt and 1.54pt. `align: start` follows the text direction,
// giving 2 in right-to-left text, while `cases` stays at 0. A fence's role comes from its side, so
// `delim: ")"` opens with `)`. The brace of `cases` asks for 110%, not 100%.
INSTANTIATE_TEST_SUITE_P(
    MatricesVectorsCases, Items,
    ::testing::Values(
        Holds{"$mat(1)$", "Table align=1 alternation=2 gaps=0%+5.5pt,0%+2.2pt"},
        Holds{"$vec(1, 2, gap: #1em)$", "gaps=0%+0pt,0%+11pt"},
        Holds{"$cases(1, 2)$", "Table align=0 alternation=0"},
        Holds{"{ set text(dir: rtl); $mat(1, align: #start)$ }", "Table align=2"},
        Holds{"{ set text(dir: rtl); $cases(1, 2)$ }", "Table align=0"},
        Holds{"$cases(1, 2)$", "open: Glyph \"{\" own=Opening v{Direct target=110%+0pt short_fall=0.1} [Text Opening]"},
        Holds{"$cases(1, 2)$", "!close:"},
        Holds{"$cases(1, 2, reverse: #true)$", "close: Glyph \"}\""},
        Holds{"$cases(1, 2, reverse: #true)$", "!open:"},
        Holds{"$cases(1, 2, delim: #none)$", "!Glyph \"{\""},
        Holds{"$mat(1, delim: #none)$", "Fenced [Text]\n  body: Table"},
        Holds{"$mat(1, delim: \")\")$", "open: Glyph \")\""},
        Holds{"$mat(1, delim: \")\")$", "close: Glyph \"(\""},
        Holds{"$script(mat(1))$", "gaps=0%+3.85pt,0%+1.54pt"},
        Holds{"$mat(1, 2; 3, 4, augment: #2)$", "hline=() vline=(2) stroke=auto"},
        Holds{"{ set math.mat(augment: (stroke: red)); $mat(1, 2; 3, 4, augment: #1)$ }", "vline=(1) stroke=set"},
        Holds{"{ set math.mat(augment: (stroke: red)); $mat(1, 2; 3, 4, augment: #none)$ }", "!vline="}));

// Augmentation lines must fall inside the matrix: an offset counts rows or
// columns from the start, a negative one from the end.
class Augmentation : public ::testing::TestWithParam<Case> {};

// Stands for any dump that is not an error. These cases ask only whether the offsets are accepted,
// so a resolved matrix is reduced to this word and its tree is not compared.
constexpr std::string_view kResolves = "resolves";

TEST_P(Augmentation, IsCheckedAgainstTheShape) {
  const std::string out = lr_dump(GetParam().text);
  EXPECT_EQ(out.starts_with("error: ") ? out : std::string(kResolves), GetParam().outcome);
}

// Offsets may run from minus the count to the count, both ends included: with 3 columns, -3, 0 and
// 3 pass and 4 fails. Horizontal lines are checked first, so the case with two bad offsets reports
// the row. `math.mat()` has one row without columns, which is why an `hline` of 1 or -1 resolves
// and a `vline` of 1 does not. The subtraction spells the lowest 64-bit integer, whose positive
// form would not fit.
INSTANTIATE_TEST_SUITE_P(
    Offsets, Augmentation,
    ::testing::Values(
        Case{"$mat(1, 2, 3; 4, 5, 6, augment: #(vline: (0, 3, -3), hline: (0, 2, -2)))$ ", kResolves},
        Case{"$mat(1, 2, 3; 4, 5, 6, augment: #4)$",
             "error: cannot draw a vertical line at offset 4 in a matrix with 3 columns @ `mat(1, 2, 3; 4, 5, 6, augment: #4)`\n"},
        Case{"$mat(1, 2, 3; 4, 5, 6, augment: #(hline: -3, vline: 9))$",
             "error: cannot draw a horizontal line at offset -3 in a matrix with 2 rows @ `mat(1, 2, 3; 4, 5, 6, augment: #(hline: -3, vline: 9))`\n"},
        Case{"$#math.mat(augment: 0)$", kResolves},
        Case{"$#math.mat(augment: (hline: (1, -1)))$", kResolves},
        Case{"$#math.mat(augment: 1)$",
             "error: cannot draw a vertical line at offset 1 in a matrix with 0 columns @ `math.mat(augment: 1)`\n"},
        // The most negative offset has no positive counterpart.
        Case{"$mat(1, augment: #(-9223372036854775807 - 1))$",
             "error: cannot draw a vertical line at offset -9223372036854775808 in a matrix with 1 columns "
             "@ `mat(1, augment: #(-9223372036854775807 - 1))`\n"},
        Case{"$mat(1, augment: #9223372036854775807)$",
             "error: cannot draw a vertical line at offset 9223372036854775807 in a matrix with 1 columns "
             "@ `mat(1, augment: #9223372036854775807)`\n"}));

TEST(Accent, DotlessAsksForTheFontFeatureOnTopAccentsOnly) {
  const auto base_features = [](std::string_view text) {
    Resolver resolver;
    auto resolved = resolver.resolve(text);
    if (!resolved) return std::string("error");
    // `std::get` throws if the payload is of another kind, so the formula must consist of the
    // accent alone. The features are read from the base's styles, as the request concerns the
    // letter under the accent and not the mark.
    const auto& accent = std::get<std::unique_ptr<ir::AccentRecord>>(resolved->item().component()->payload);
    std::string tags;
    for (const auto& [tag, value] : library::get_text_features(accent->base.component()->styles).entries) {
      tags += std::string(tag.text()) + "=" + std::to_string(value) + " ";
    }
    return tags;
  };
  EXPECT_EQ(base_features("$hat(i)$"), "dtls=1 ");
  EXPECT_EQ(base_features("$hat(i, dotless: #false)$"), "");
  // U+0332 goes below the letter, where the dot is not in the way. Even an explicit `dotless:
  // true` then leaves the base without the `dtls` feature.
  EXPECT_EQ(base_features("$accent(i, \"\\u{332}\", dotless: #true)$"), "");
}

// The cancel line is drawn in the text fill, a gradient spanning the box
// around the line rather than the line alone.
TEST(Cancel, TakesTheTextFillAsADecoration) {
  const auto paint_of = [](std::string_view text) {
    Resolver resolver;
    auto resolved = resolver.resolve(text);
    if (!resolved) return std::string("error");
    const auto& cancel = std::get<std::unique_ptr<ir::CancelRecord>>(resolved->item().component()->payload);
    const library::Paint& paint = cancel->stroke.paint;
    // A paint is a colour, a gradient or a tiling. The gradient is looked at first because its
    // frame of reference matters too; what is neither gradient nor colour is reported as a tiling.
    if (const library::Gradient* gradient = paint.gradient()) {
      return std::string(gradient->relative() == library::RelativeTo::Parent ? "gradient of the parent"
                                                                             : "gradient of the line");
    }
    return paint.color() != nullptr ? std::string("solid") : std::string("tiling");
  };
  EXPECT_EQ(paint_of("$cancel(x)$"), "solid");
  EXPECT_EQ(paint_of("{ set text(fill: gradient.linear(red, blue)); $cancel(x)$ }"), "gradient of the parent");
  // The element's own stroke colour wins over the text fill, so the gradient does not show up
  // here.
  EXPECT_EQ(paint_of("{ set text(fill: gradient.linear(red, blue)); $cancel(x, stroke: #green)$ }"), "solid");
}

// The same rule as for cells resolved directly, now through a real matrix: the break costs a
// warning and not the result, and the warning quotes just the cell's source.
TEST(Cells, LineBreaksInACellWarnAndResolve) {
  Resolver resolver;
  EXPECT_TRUE(resolver.resolve("$mat(a \\ b)$").has_value());
  EXPECT_EQ(resolver.harness.warnings(),
            "linebreaks are ignored in cells @ `a \\ b` | use commas instead to separate each line");
}

// The panic in the subscript must surface as the error of the whole formula. As the text has to
// start with "error: ", nothing of the base may come out ahead of it.
TEST(Attach, ResolutionErrorsPushNothing) {
  const std::string out = lr_dump("$x_#panic(\"no\")$");
  EXPECT_EQ(out.rfind("error: ", 0), 0u) << out;
}

// ---- Merge slots ----------------------------------------------------------------------------

TEST(MergeSlots, TakeShiftsTheOuterValuesInward) {
  // Slots form a chain from the inside out, each pointing to the next outer level, so the outer
  // ones must be declared first and outlive the inner ones. `Content::empty()` counts as a value
  // here; only `nullopt` means that a slot holds nothing.
  ir::MergeSlot outermost;
  EXPECT_FALSE(outermost.take().has_value());
  ir::MergeSlot middle{Content::empty(), &outermost};
  ir::MergeSlot inner{std::nullopt, &middle};
  // The inner level yields its own (none) and takes the middle one's.
  EXPECT_FALSE(inner.take().has_value());
  // After the first take the middle value has moved into the inner slot, and the middle one now
  // holds the outermost level's nothing. The second take hands out that value and leaves the inner
  // slot empty too.
  EXPECT_TRUE(inner.value.has_value());
  EXPECT_FALSE(middle.value.has_value());
  EXPECT_TRUE(inner.take().has_value());
  EXPECT_FALSE(inner.value.has_value());
}

// The reverse of taking: the returned value goes into the inner slot, and the one it displaces
// moves one level out into the free middle slot. The shifting stops there, so the outermost level
// is not touched.
TEST(MergeSlots, PutBackPassesDisplacedValuesOutward) {
  ir::MergeSlot outermost;
  ir::MergeSlot middle{std::nullopt, &outermost};
  ir::MergeSlot inner{Content::empty(), &middle};
  inner.put_back(Content::empty());
  EXPECT_TRUE(inner.value.has_value());
  EXPECT_TRUE(middle.value.has_value());
  EXPECT_FALSE(outermost.value.has_value());
}

// The outermost level never accepts a returned value, even while it is empty. The first check puts
// one there directly; in the second the middle slot is full, so its old value would have to move
// to the outermost level and the call throws as well.
TEST(MergeSlots, AValueDisplacedPastTheOutermostLevelIsAnInternalFault) {
  ir::MergeSlot outermost;
  EXPECT_THROW(outermost.put_back(Content::empty()), utils::InternalError);
  ir::MergeSlot middle{Content::empty(), &outermost};
  EXPECT_THROW(middle.put_back(Content::empty()), utils::InternalError);
}

}  // namespace math_items_test
}  // namespace selvo::eval::testing
