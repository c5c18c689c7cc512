// The math constructs laid out on the formula font and compared with
// golden dumps: fractions and stacks, scripts, limits and primes, radicals,
// accents, tables and cancel lines; and the faults a document can provoke
// (an empty cancelled body, an angle function that answers no angle, an
// unbounded number of primes).

#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "math/constructs.hpp"
#include "math/math_fixture.hpp"
#include "selvo/library/elements/math/accent_elem.hpp"
#include "selvo/library/elements/math/binom_elem.hpp"
#include "selvo/library/elements/math/cancel_elem.hpp"
#include "selvo/library/elements/math/cases_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/math/overbrace_elem.hpp"
#include "selvo/library/elements/math/overparen_elem.hpp"
#include "selvo/library/elements/math/underbrace_elem.hpp"
#include "selvo/library/elements/math/undershell_elem.hpp"
#include "selvo/library/elements/math/primes_elem.hpp"
#include "selvo/library/elements/math/root_elem.hpp"
#include "selvo/library/elements/math/vec_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/func.hpp"

namespace selvo::layout::testing {
namespace math_constructs_test {

using namespace math_fixture;
using library::Angle;
using library::Args;
using library::Context;
using library::Func;
using library::NativeFuncData;
using library::Value;

// ---- Builders ----------------------------------------------------------------------------

struct Attachments {
  // A case names just the slots it needs, as in {.tr = txt("2")}; the others stay empty and are
  // not passed on to the element.
  std::optional<Content> t, b, tl, bl, tr, br;
};

// Takes its parts by value and moves them into the element. A slot without content is never
// assigned, so the element keeps its own default there.
Content attach(Content base, Attachments a) {
  lm::AttachElem elem{};
  elem.base = std::move(base);
  if (a.t) elem.t = std::optional<Content>(std::move(*a.t));
  if (a.b) elem.b = std::optional<Content>(std::move(*a.b));
  if (a.tl) elem.tl = std::optional<Content>(std::move(*a.tl));
  if (a.bl) elem.bl = std::optional<Content>(std::move(*a.bl));
  if (a.tr) elem.tr = std::optional<Content>(std::move(*a.tr));
  if (a.br) elem.br = std::optional<Content>(std::move(*a.br));
  return Content::pack(std::move(elem));
}

// Accepts any count. The upper bound is enforced during layout, which lets the fault test build an
// element with one prime too many.
Content primes(std::uint64_t count) {
  lm::PrimesElem elem{};
  elem.count = count;
  return Content::pack(std::move(elem));
}

Content skewed(Content num, Content denom) {
  lm::FracElem elem{};
  elem.num = std::move(num);
  elem.denom = std::move(denom);
  // The style is what asks for the slash form; numerator and denominator are given as for a
  // fraction with a rule.
  elem.style = library::FracStyle::Skewed;
  return Content::pack(std::move(elem));
}

Content binom(Content upper, Content lower) {
  lm::BinomElem elem{};
  elem.upper = std::move(upper);
  // The lower part is a list in the element; these tests use a single entry.
  elem.lower = {std::move(lower)};
  return Content::pack(std::move(elem));
}

Content root(std::optional<Content> index, Content radicand) {
  lm::RootElem elem{};
  // Without an index the field stays unset, which gives a plain square root.
  if (index) elem.index = std::move(index);
  elem.radicand = std::move(radicand);
  return Content::pack(std::move(elem));
}

// The mark alone decides the accent and the side it goes on: U+0302 sits above the base, U+0332
// hangs below it.
Content accent(Content base, char32_t mark) {
  lm::AccentElem elem{};
  elem.base = std::move(base);
  elem.accent = library::Accent{mark};
  return Content::pack(std::move(elem));
}

// One of the under/over family around a body.
template <class E>
Content under_over(Content body) {
  // Works for elements that have a body field, so braces, parentheses and shells on either side
  // share one builder.
  E elem{};
  elem.body = std::move(body);
  return Content::pack(std::move(elem));
}

Content overbrace(Content body) { return under_over<lm::OverbraceElem>(std::move(body)); }

struct CancelSetup {
  // Left empty, the element's own default angle applies. Otherwise it holds a fixed angle or a
  // function that computes one.
  std::optional<library::Smart<library::CancelAngle>> angle;
  bool cross = false;
  bool inverted = false;
};

Content cancel(Content body, CancelSetup setup = {}) {
  lm::CancelElem elem{};
  elem.body = std::move(body);
  // Assigned only when given. The two flags after it can be copied as they are, since false stands
  // for a single line that is not inverted.
  if (setup.angle) elem.angle = *setup.angle;
  elem.cross = setup.cross;
  elem.inverted = setup.inverted;
  return Content::pack(std::move(elem));
}

// Rows are lists of cells from top to bottom, and an empty list is allowed: it lays out as an
// empty box. Without an augment the element's field is left alone.
Content mat(std::vector<std::vector<Content>> rows, std::optional<library::Augment> augment = std::nullopt) {
  lm::MatElem elem{};
  elem.rows = std::move(rows);
  if (augment) elem.augment = std::optional<library::Augment>(std::move(augment));
  return Content::pack(std::move(elem));
}

// Offsets say after how many rows or columns a line is drawn. 0 is the edge before the first and
// the full count the edge after the last; negative ones count from the end, so -1 among three
// columns means the same as 2.
library::Augment augment(std::vector<std::int64_t> hline, std::vector<std::int64_t> vline) {
  library::Augment a;
  a.hline = library::AugmentOffsets(std::move(hline));
  a.vline = library::AugmentOffsets(std::move(vline));
  return a;
}

// Each entry is one branch. A branch may hold an alignment point, which lines its condition up
// with those of the other branches.
Content case_distinction(std::vector<Content> branches) {
  lm::CasesElem elem{};
  elem.children = std::move(branches);
  return Content::pack(std::move(elem));
}

// Angle functions: one that halves the default angle, one that answers a
// string instead of an angle.
DiagResult<Value> half_angle(library::Engine&, const Context&, Args& args) {
  SELVO_TRY(Angle angle, args.expect<Angle>("angle"));
  // Receives the angle the layout would have used and returns half of it, so the golden line is
  // visibly different from the default diagonal.
  return Value::from_angle(Angle::rad(angle.to_rad() / 2.0));
}
DiagResult<Value> not_an_angle(library::Engine&, const Context&, Args& args) {
  // Takes its argument like a well-behaved function, so that the call itself succeeds and the
  // wrong type of the answer is the only fault.
  SELVO_TRY(Angle angle, args.expect<Angle>("angle"));
  (void)angle;
  return Value::from_str(library::Str("steep"));
}
// With constinit the compiler refuses an initialiser that would need to run at start-up, so both
// records are complete before any test uses them.
constinit const NativeFuncData kHalfAngle{.call = &half_angle, .name = "half-angle"};
constinit const NativeFuncData kNotAnAngle{.call = &not_an_angle, .name = "not-an-angle"};

// A stroke on text changes how the rules of a formula are drawn: the fraction's rule becomes an
// outlined rectangle and the radical's bar an open outline. Two golden cases wrap their equation
// in these styles.
Styles text_stroke() {
  Styles s;
  tx::TextElem::set_stroke(s, library::Stroke<Length>::with_thickness(Length::from_abs(Abs::pt(0.5))));
  return s;
}

// ---- Golden formulas ---------------------------------------------------------------------

TEST(MathConstructsGolden, FractionsScriptsAndRadicals) {
  MathFixture fixture;
  // Passing false as the second argument of equation sets it inline. Several formulas appear both
  // ways, because display size changes the shifts of a fraction and turns a sum's scripts into
  // limits.
  const std::vector<FormulaCase> cases = {
      {"a fraction in display size: the rule on the axis", equation({frac(txt("a"), txt("b"))})},
      {"an inline fraction uses the plain shifts", equation({frac(txt("a"), txt("b"))}, false)},
      {"a deep numerator pushes the rule down", equation({frac(txt("y"), txt("b"))})},
      {"a nested fraction shrinks to script size", equation({frac(frac(txt("a"), txt("b")), txt("c"))})},
      {"a binomial is a stack without a rule inside parentheses", equation({binom(txt("n"), txt("k"))})},
      {"a skewed fraction puts the slash between the parts", equation({skewed(txt("a"), txt("b"))})},
      {"a skewed fraction of tall parts stretches the slash", equation({skewed(tall_rect(20), tall_rect(20))})},
      {"a superscript with a prime", equation({attach(txt("x"), {.tr = txt("2")}), primes(1)})},
      {"sub- and superscript on one side keep the minimum gap",
       equation({attach(txt("x"), {.tr = txt("2"), .br = txt("i")})})},
      {"scripts on all four corners", equation({attach(txt("X"), {.tl = txt("a"), .bl = txt("b"), .tr = txt("c"),
                                                                  .br = txt("d")})})},
      {"nested scripts shrink twice", equation({attach(txt("e"), {.tr = attach(txt("x"), {.tr = txt("2")})})})},
      {"five primes overlap by half a glyph", equation({txt("f"), primes(5)})},
      {"a sum with limits in display size",
       equation({with_limits(sym("∑"), seq({txt("i"), sym("="), txt("1")}), txt("n")), txt("i")})},
      {"a sum with limits inline takes them as scripts",
       equation({with_limits(sym("∑"), seq({txt("i"), sym("="), txt("1")}), txt("n")), txt("i")}, false)},
      {"an integral's limits move apart by its italic correction",
       equation({with_limits(sym("∫"), txt("0"), txt("1")), txt("x")})},
      {"a square root stretches its sign over the radicand", equation({root(std::nullopt, txt("x"))})},
      {"a root of a fraction takes a taller sign", equation({root(std::nullopt, frac(txt("a"), txt("b")))})},
      {"a cube root tucks its index into the crook", equation({root(txt("3"), txt("x"))})},
      {"a tall index raises the radical", equation({root(frac(txt("a"), txt("b")), txt("x"))})},
      {"under a text stroke the fraction rule is an outlined rectangle centred like the line",
       styled(equation({frac(txt("a"), txt("b"))}), text_stroke())},
      {"under a text stroke the radical bar is open towards the sign",
       styled(equation({root(std::nullopt, txt("x"))}), text_stroke())},
      {"limits over a primed sum with nested scripts",
       equation({with_limits(attach(sym("∑"), {.tr = primes(2)}), txt("k"), attach(txt("n"), {.tr = txt("2")})),
                 attach(txt("a"), {.br = attach(txt("k"), {.br = txt("j")})})})},
      {"a dotless i in a cramped subscript", equation({attach(txt("x"), {.br = txt("ı")})})},
  };
  // The whole table becomes one text compared with one golden file, so adding, renaming or moving
  // a case means that file has to change too.
  expect_golden("math_constructs.txt", run_cases(fixture, cases));
}

TEST(MathConstructsGolden, AccentsTablesAndCancel) {
  MathFixture fixture;
  // Wraps the native function in the value a document would pass, so the case below goes through
  // the same path as a user's angle function.
  const Func half(kHalfAngle);
  // In the 2 by 2 matrix with all its lines, the horizontal offsets 0, 1 and 2 are the top edge,
  // the gap between the rows and the bottom edge; the vertical 0 and 2 are the two outer edges.
  const std::vector<FormulaCase> cases = {
      {"a hat over a low letter is lowered onto it", equation({accent(txt("x"), U'\u0302')})},
      {"a hat over a tall capital takes the flattened form", equation({accent(txt("A"), U'\u0302')})},
      {"a wide hat stretches over several letters", equation({accent(txt("xyz"), U'\u0302')})},
      {"a wide tilde over a long base", equation({accent(txt("abcdef"), U'\u0303')})},
      {"an accented letter takes scripts as the letter would",
       equation({attach(accent(txt("f"), U'\u0307'), {.tr = txt("2")})})},
      {"a brace over a group widens to its own width", equation({overbrace(txt("ab"))})},
      {"a bottom accent hangs below the base", equation({accent(txt("x"), U'\u0332')})},
      {"a 2 by 2 matrix", equation({mat({{txt("a"), txt("b")}, {txt("c"), txt("d")}})})},
      {"a matrix with a vertical augmentation line",
       equation({mat({{txt("a"), txt("b"), txt("c")}, {txt("d"), txt("e"), txt("f")}}, augment({}, {-1}))})},
      {"a matrix with lines at the top, between rows and at both outer edges",
       equation({mat({{txt("a"), txt("b")}, {txt("c"), txt("d")}}, augment({0, 1, 2}, {0, 2}))})},
      {"matrix cells align at their alignment points",
       equation({mat({{seq({txt("x"), align_point(), sym("="), txt("1")})},
                      {seq({txt("xxx"), align_point(), sym("="), txt("22")})}})})},
      {"an empty matrix is an empty box", equation({mat({})})},
      {"cases align their branches at the start",
       equation({txt("f"), sym("="), case_distinction({seq({txt("1"), space(), txt("if x")}), txt("0")})})},
      {"the conditions of cases line up after values of different widths",
       equation({case_distinction({seq({txt("x"), sym("+"), txt("1"), align_point(), txt("if x")}),
                                   seq({txt("0"), align_point(), txt("otherwise")})})})},
      {"a cancel line along the diagonal", equation({cancel(txt("x"))})},
      {"an inverted cancel line", equation({cancel(txt("x"), {.inverted = true})})},
      {"a crossed cancel", equation({cancel(txt("xy"), {.cross = true})})},
      {"a cancel line at an explicit angle",
       equation({cancel(txt("x"), {.angle = library::CancelAngle(Angle::deg(30))})})},
      {"a cancel line at an angle a function computes",
       equation({cancel(txt("x"), {.angle = library::CancelAngle(half)})})},
      {"a cancel of an empty body draws an upright line", equation({cancel(seq({}))})},
  };
  // Kept in a variable because two checks read it: the search for NaN and the golden comparison.
  const std::string dump = run_cases(fixture, cases);
  // An empty body has no diagonal: no length or transform may be NaN.
  EXPECT_EQ(dump.find("nan"), std::string::npos);
  // The check above doesn't depend on the golden file, so a NaN is reported even if the stored
  // text were to contain one.
  expect_golden("math_constructs_more.txt", dump);
}

// ---- Forms that must lay out alike ------------------------------------------------------

struct SameLayoutCase {
  const char* name;
  Content a;
  Content b;
};

// Two rows of three cells, built afresh on each call because mat consumes its rows. The uneven
// counts keep the directions apart: -1 stands for 2 among the columns but for 1 among the rows.
std::vector<std::vector<Content>> three_by_two() {
  return {{txt("a"), txt("b"), txt("c")}, {txt("d"), txt("e"), txt("f")}};
}

TEST(MathConstructs, EquivalentFormsLayOutAlike) {
  MathFixture fixture;
  // The explicit angle, atan2(5.0, 4.5) or about 48 degrees, has to equal the one the layout
  // derives for "x" itself. It is tied to the size of that letter in the test font, so a different
  // font or text size needs other numbers.
  const std::vector<SameLayoutCase> cases = {
      {"a vertical line counted from the end", equation({mat(three_by_two(), augment({}, {-1}))}),
       equation({mat(three_by_two(), augment({}, {2}))})},
      {"a horizontal line counted from the end", equation({mat(three_by_two(), augment({-1}, {}))}),
       equation({mat(three_by_two(), augment({1}, {}))})},
      {"an explicit angle equal to the default", equation({cancel(txt("x"), {.angle = library::CancelAngle(
                                                                           Angle::rad(std::atan2(5.0, 4.5)))})}),
       equation({cancel(txt("x"))})},
  };
  for (const SameLayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each form gets a region list of its own with equal sizes, so neither layout can be affected
    // by what the other did with its regions.
    RegionList first(300, {400});
    RegionList second(300, {400});
    const std::string a = numbered_locations(describe(fixture.layout(c.a, first.regions)));
    const std::string b = numbered_locations(describe(fixture.layout(c.b, second.regions)));
    EXPECT_EQ(a, b);
  }
}

// ---- Faults a document can provoke -----------------------------------------------------

struct FaultCase {
  const char* name;
  Content content;
  // Only a part of the message: the test searches for it inside the first error, so wording around
  // it may change.
  const char* error;
};

// The height and baseline of the first region's frame, from its dump.
std::pair<double, double> frame_height_and_baseline(MathFixture& fixture, const Content& content) {
  RegionList regions(300, {400});
  // The dump has to be a named variable, because the match results refer to positions inside it
  // and are read after the search.
  const std::string dump = describe(fixture.layout(content, regions.regions));
  // Reads a text such as "frame 300 x 12.5, baseline 9" and captures 12.5 and 9, skipping the
  // width. The pattern is static so that it is compiled once for the many calls.
  static const std::regex kFrame("frame [0-9.]+ x ([0-9.]+), baseline ([0-9.]+)");
  std::smatch found;
  // No frame in the dump, as after a failed layout, gives zeros. A case with such a result then
  // fails the height check below, which asks for more than the body's height plus 1.
  if (!std::regex_search(dump, found, kFrame)) return {0, 0};
  return {std::stod(found[1]), std::stod(found[2])};
}

// A short brace, parenthesis or shell is the font's own glyph, drawn on
// either side of its baseline: over its body it adds room above the body,
// under it room below, and never draws through it.
TEST(MathConstructs, ShortUnderOverMarksStandClearOfTheirBody) {
  MathFixture fixture;
  struct Case {
    const char* name;
    Content content;
    // Tells which way the frame must grow. The baseline is measured from the top, so only a mark
    // over the body moves it.
    bool over;
  };
  const Case cases[] = {
      {"a brace over a letter", equation({overbrace(txt("x"))}), true},
      {"a parenthesis over a letter", equation({under_over<lm::OverparenElem>(txt("x"))}), true},
      {"a brace over two letters", equation({overbrace(txt("ab"))}), true},
      {"a brace under a letter", equation({under_over<lm::UnderbraceElem>(txt("x"))}), false},
      {"a shell under a letter", equation({under_over<lm::UndershellElem>(txt("x"))}), false},
  };
  // The bodies are laid out alone first; each case is judged by what its mark adds to these.
  const auto [plain_height, plain_baseline] = frame_height_and_baseline(fixture, equation({txt("x")}));
  const auto [pair_height, pair_baseline] = frame_height_and_baseline(fixture, equation({txt("ab")}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The body to compare with is chosen by the word "two" in the case's name, so renaming a case
    // can change which measurement it is held against.
    const bool pair = std::string(c.name).find("two") != std::string::npos;
    const double body_height = pair ? pair_height : plain_height;
    const double body_baseline = pair ? pair_baseline : plain_baseline;
    const auto [height, baseline] = frame_height_and_baseline(fixture, c.content);
    // Asking for more than 1 beyond the body rules out a mark that merely overlaps it, as well as
    // rounding in the dump.
    EXPECT_GT(height, body_height + 1);
    if (c.over) {
      EXPECT_GT(baseline, body_baseline + 1);
    } else {
      // A mark below leaves the baseline where it was, so the added height must all lie
      // underneath. The tolerance covers decimals rounded in the dump.
      EXPECT_NEAR(baseline, body_baseline, 0.01);
    }
  }
}

// Math takes its glyphs from the text's families and then from the math
// fallback families: a formula whose font list names no font of the book
// is set in the default math font.
TEST(MathConstructs, MathFallsBackToTheMathFamilies) {
  MathFixture fixture;
  RegionList regions(300, {400});
  const Content formula = equation({txt("x"), sym("+"), txt("y")});
  // The font list is replaced by one name the book doesn't have, so any glyph in the result must
  // come from the math fallback families.
  const DiagResult<Fragment> fallen = fixture.layout(shown(formula, math_font({"No Such Family"})), regions.regions);
  ASSERT_TRUE(fallen.has_value()) << fallen.error().front().message.str();
  // A text item that begins with x shows that the formula was really set and not left out.
  EXPECT_NE(describe(fallen).find("Text(x"), std::string::npos);
  // The fixture is new in this test, so an empty sink means the unknown family raised no warning
  // in this layout.
  EXPECT_TRUE(fixture.sink().warnings().empty());
}

TEST(MathConstructs, DocumentFaultsAreErrors) {
  MathFixture fixture;
  const Func wrong(kNotAnAngle);
  // The first case fails after a call that succeeded, on the type of its answer; the second by
  // exceeding the largest count by exactly one.
  const std::vector<FaultCase> cases = {
      {"an angle function answering a string",
       equation({cancel(txt("x"), {.angle = library::CancelAngle(wrong)})}), "expected angle, found string"},
      {"more primes than can be drawn", equation({txt("f"), primes(selvo::layout::math::kMaxPrimes + 1)}), "too many primes"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    RegionList regions(300, {400});
    const DiagResult<Fragment> result = fixture.layout(c.content, regions.regions);
    // Has to be an assertion that stops the test, because error() is read next and exists only for
    // a failed result. The one after it protects front() from an empty list in the same way.
    ASSERT_FALSE(result.has_value());
    ASSERT_FALSE(result.error().empty());
    EXPECT_NE(result.error().front().message.str().find(c.error), std::string::npos)
        << result.error().front().message.str();
  }
}

}  // namespace math_constructs_test
}  // namespace selvo::layout::testing
