// Equations written in markup, evaluated and resolved into math items: the
// item trees are compared with golden dumps (PILVAR_UPDATE_GOLDEN=1
// rewrites them), and the left/right, stretch and depth rules are checked
// on the trees directly.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "golden_file.hpp"
#include "harness.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/stretch_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/ir/resolve.hpp"

namespace selvo::eval::testing {
namespace math_items_test {

using library::math::EquationElem;
namespace ir = library::math::ir;

// Resolves the equation that `text` (code) evaluates to, with the styles
// its own show-set rule gives it, and hands the tree to `check`.
struct Resolver {
  Harness harness;
  TracedSpan traced;
  Engine engine{&harness.routines,
                Tracked<World>(harness.world),
                Tracked<Introspector>(harness.introspector),
                Tracked<TracedSpan>(traced),
                TrackedMut<Sink>(harness.sink),
                Route()};
  Content equation;
  // Set rules in force around the equation, then its own show-set styles.
  Styles outer;
  StyleChain outer_chain;
  Styles shown;

  DiagResult<ir::ResolvedMath> resolve_content(Content content) {
    equation = std::move(content);
    shown = EquationElem::show_set(equation, StyleChain());
    outer_chain = StyleChain(outer);
    return ir::resolve_equation(equation, engine, Locator(1), std::make_shared<library::Arenas>(),
                                outer_chain.chain(shown));
  }

  DiagResult<ir::ResolvedMath> resolve(std::string_view text) {
    SELVO_TRY(Value value, harness.run(text));
    if (!value.is_content()) utils::fault("the text is no equation");
    return resolve_content(value.as_content());
  }

  std::string dump(std::string_view text) {
    auto resolved = resolve(text);
    if (!resolved) return "error: " + harness.describe(resolved.error()) + "\n";
    return ir::dump(resolved->item());
  }
};

struct Formula {
  const char* name;
  const char* text;
};

std::ostream& operator<<(std::ostream& out, const Formula& f) { return out << f.name; }

class Golden : public ::testing::TestWithParam<Formula> {};

TEST_P(Golden, ItemTreeMatchesItsDump) {
  Resolver resolver;
  const Formula& formula = GetParam();
  library::testing::expect_golden_file(
      std::string(PILVAR_TEST_DATA) + "/math_items/" + formula.name + ".txt",
      std::string("formula: ") + formula.text + "\n" + resolver.dump(formula.text));
}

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
        Formula{"matrix", "$mat(1, 2; 3)$"}));

// ---- Left/right groups ----------------------------------------------------------------------

std::string lr_dump(std::string_view text, Styles outer = {}) {
  Resolver resolver;
  resolver.outer = std::move(outer);
  return resolver.dump(text);
}

TEST(LeftRight, EmptyGroupIsOneEmptyFencedComponent) {
  EXPECT_EQ(lr_dump("$lr()$"),
            "Fenced axis_relative [Text]\n"
            "  body: Group [Text]\n");
}

TEST(LeftRight, ParenthesesBecomeFencesWithVerticalRequests) {
  const std::string out = lr_dump("$lr((x))$");
  EXPECT_NE(out.find("open: Glyph \"(\" own=Opening v{Direct target=100%+0pt short_fall=0.1} [Text Opening]"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("close: Glyph \")\" own=Closing v{Direct target=100%+0pt short_fall=0.1} [Text Closing]"),
            std::string::npos)
      << out;
}

TEST(LeftRight, BarsBecomeOpeningAndClosing) {
  const std::string out = lr_dump("$lr(|x|)$");
  EXPECT_NE(out.find("open: Glyph \"|\" own=Fence v{"), std::string::npos) << out;
  EXPECT_NE(out.find("[Text Opening]"), std::string::npos) << out;
  EXPECT_NE(out.find("[Text Closing]"), std::string::npos) << out;
}

TEST(LeftRight, ALetterFirstStaysInTheBody) {
  EXPECT_EQ(lr_dump("$lr(a x \\))$"),
            "Fenced axis_relative [Text]\n"
            "  body: Group [Text]\n"
            "    Glyph \"𝑎\" own=Alphabetic [Text Alphabetic]\n"
            "    Glyph \"𝑥\" own=Alphabetic [Text Alphabetic]\n"
            "  close: Glyph \")\" own=Closing v{Direct target=100%+0pt short_fall=0.1} [Text Closing]\n");
}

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

TEST(LeftRight, PunctuationBeforeTheClosingFenceKeepsItsThinSpace) {
  const std::string text = lr_dump("$lr((a,))$");
  EXPECT_NE(text.find("Glyph \",\" own=Punctuation [Text Punctuation trailing=0.1667]"), std::string::npos) << text;
  const std::string script = lr_dump("$script(lr((a,)))$");
  EXPECT_NE(script.find("Glyph \",\" own=Punctuation [Script Punctuation cramped]"), std::string::npos) << script;
}

TEST(LeftRight, ASingleGlyphGrowsOnlyByAnAbsoluteSize) {
  EXPECT_EQ(lr_dump("$lr(|, size: #3em)$"),
            "Glyph \"|\" own=Fence v{Direct target=0%+33pt size=0%+0pt+3em short_fall=0.1} [Text Fence]\n");
  EXPECT_EQ(lr_dump("$lr(|, size: #200%)$"),
            "Glyph \"|\" own=Fence v{Direct target=0%+0pt size=200%+0pt+0em short_fall=0.1} [Text Fence]\n");
}

TEST(LeftRight, MiddleDelimitersAreClaimedOnlyDirectlyInTheRun) {
  const std::string out = lr_dump("$lr(( a mid(|) b frac(mid(|), 2) ))$");
  EXPECT_NE(out.find("own=Fence mid=claimed v{Direct target=100%+0pt short_fall=0.1} [Text Relation"),
            std::string::npos)
      << out;
}

TEST(LeftRight, ASingleItemThatIsNoComponentIsLeftAlone) {
  EXPECT_EQ(lr_dump("$lr(#h(1em))$"), "Spacing 0pt+1em\n");
  EXPECT_EQ(lr_dump("$lr(\\ )$"), "Group [Text]\n");
}

TEST(LeftRight, AMiddleDelimiterWaitsOutsideAGroup) {
  EXPECT_EQ(lr_dump("$mid(|)$"), "Glyph \"|\" own=Fence mid=waiting [Text Relation]\n");
}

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
  EXPECT_EQ(lr_dump("$lr(\\( a \\ )$").find("Multiline"), std::string::npos);
}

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
  EXPECT_EQ(lr_dump("$stretch(\"ab\")$"), lr_dump("$\"ab\"$"));
}

TEST(Stretch, DefaultSizeAsksForTheGlyphsOwnExtent) {
  EXPECT_EQ(lr_dump("$stretch(=)$"),
            "Glyph \"=\" own=Relation h{Direct target=100%+0pt short_fall=0} "
            "v{Direct target=100%+0pt short_fall=0} [Text Relation limits=Always]\n");
}

TEST(Stretch, EmSizesResolveAtTheFontSize) {
  Styles outer;
  library::text::TextElem::set_size(outer, library::TextSize{Length::from_abs(Abs::pt(10))});
  const std::string out = lr_dump("$stretch(=, size: #2em)$", std::move(outer));
  EXPECT_NE(out.find("v{Direct target=0%+20pt size=0%+0pt+2em"), std::string::npos) << out;
}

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

TEST(Stretch, AFenceReplacesAnEarlierVerticalRequest) {
  EXPECT_NE(lr_dump("$lr(stretch(\\(, size: #300%) x))$").find("v{Direct target=100%+0pt short_fall=0.1}"),
            std::string::npos);
}

// ---- Cells of matrix-like constructs ----------------------------------------------------------

TEST(Cells, ResolveAtTheNumeratorSizeAndAlignColumnsAcrossRows) {
  Resolver resolver;
  auto value = resolver.harness.run("($a & = b$.body, $c$.body, $x \\ y$.body, $1$.body)");
  ASSERT_TRUE(value.has_value());
  std::vector<Content> cells;
  for (const Value& item : value->as_array()) cells.push_back(item.as_content());
  library::Arenas arena;
  ir::ResolveContext context{Locator(1).split(), resolver.engine, arena, {}, 0};
  Styles display;
  EquationElem::set_internal_6(display, library::MathSize::Display);
  ir::CellGrid grid;
  grid.rows = {{&cells[0], &cells[1]}, {&cells[2], &cells[3]}};
  grid.name = "cells";
  auto table = ir::resolve_cells(context, StyleChain(display), std::move(grid));
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(ir::dump(*table),
            "Table align=1 alternation=2 [Display]\n"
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
  EXPECT_EQ(resolver.harness.warnings(),
            "linebreaks are ignored in cells @ `$x \\ y$.body` | use commas instead to separate each line");
}

// ---- Nesting --------------------------------------------------------------------------------

TEST(Depth, DeeplyNestedBodiesEndInTheDepthError) {
  Content body = Content::pack(library::foundations::SymbolElem{Str("x")});
  for (int i = 0; i < 500; ++i) body = Content::pack(library::math::LrElem{{}, std::move(body)});
  Resolver resolver;
  auto resolved = resolver.resolve_content(Content::pack(EquationElem{.body = std::move(body)}));
  ASSERT_FALSE(resolved.has_value());
  EXPECT_EQ(resolved.error().front().message.str(), "maximum layout depth exceeded");
}

TEST(Depth, NestedParenthesesFromMarkupEndInAClearError) {
  std::string text = "$";
  for (int i = 0; i < 200; ++i) text += "(";
  text += "x";
  for (int i = 0; i < 200; ++i) text += ")";
  text += "$";
  Resolver resolver;
  const std::string out = resolver.dump(text);
  EXPECT_EQ(out.rfind("error: maximum layout depth exceeded @ `(", 0), 0u) << out.substr(0, 300);
  EXPECT_NE(out.find("| try to reduce the amount of nesting in your layout"), std::string::npos);
}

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

TEST_P(MatrixCall, GivesItsOutcome) {
  Harness harness;
  EXPECT_EQ(harness.outcome(harness.run(GetParam().text)), GetParam().outcome);
}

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

}  // namespace math_items_test
}  // namespace selvo::eval::testing
