// Equations laid out on the formula font through the paged rules and the
// real paragraph layout, compared with golden dumps: rows and alignment
// points, numbers, region splits, stretched delimiters and glyphs, and the
// shaping edge cases (notdef glyphs, a second family, dotless letters).

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "math/math_fixture.hpp"

namespace selvo::layout::testing {
namespace math_test {

using namespace math_fixture;

// ---- Golden formulas ---------------------------------------------------------------------

TEST(MathGolden, Formulas) {
  // One fixture serves the whole table; run_cases separates the warnings, and each layout gets its
  // own locator, so a case does not depend on its neighbours.
  MathFixture fixture;
  // Cases are dumped in the order written, so inserting or moving one changes the golden file.
  // Most use the default single 300 by 400pt region. The split cases end with their own width and
  // heights: with {12, 2, 12} the 2pt region can hold no row, so the second row moves on to the
  // third region. The same rows without breakable() stay together even when the region is too
  // short.
  const std::vector<FormulaCase> cases = {
      {"letters, a binary operator and a relation", equation({txt("x"), sym("+"), txt("y"), sym("="), txt("z")})},
      {"a number keeps its digits in one text-like box", equation({txt("3.14"), sym("+"), txt("2")})},
      {"a large operator in display size is centred on the axis", equation({sym("∑"), txt("x")})},
      {"a sum with limits above and below",
       equation({with_limits(sym("∑"), seq({txt("i"), sym("="), txt("1")}), txt("n")), txt("i")})},
      {"a fraction stacks its parts about the rule", equation({frac(txt("a"), txt("b"))})},
      {"parentheses grow around tall content, centred on the axis",
       equation({lr({sym("("), tall_rect(30), sym(")")}), sym("="), txt("c")})},
      {"a bar in the middle grows with its group",
       equation({lr({sym("{"), txt("x"), sym("|"), tall_rect(20), sym("}")})})},
      {"three aligned rows line up at their relations",
       equation({txt("x"), align_point(), sym("="), txt("y"), linebreak(), txt("xxx"), align_point(), sym("="),
                 txt("z"), linebreak(), txt("w")})},
      {"rows without alignment points are centred", equation({txt("a"), linebreak(), txt("bbbb")})},
      {"a numbered equation has its number at the end, on the baseline", numbered({txt("x"), sym("="), txt("1")})},
      {"a number on the left of a left-aligned equation shifts the body",
       shown(numbered({txt("x")}, Alignment::both(HAlignment::Left, VAlignment::Horizon)), left_aligned())},
      {"a number on the right of a left-aligned equation leaves the body", shown(numbered({txt("x")}), left_aligned())},
      {"a number at the top of two rows stays with the first row",
       numbered({txt("a"), linebreak(), txt("b")}, Alignment::both(HAlignment::End, VAlignment::Top))},
      {"a number at the bottom of two rows stays with the last row",
       numbered({txt("a"), linebreak(), txt("b")}, Alignment::both(HAlignment::End, VAlignment::Bottom))},
      {"a centred number on two rows meets the frame's middle",
       numbered({txt("a"), linebreak(), txt("b")}, Alignment(VAlignment::Horizon))},
      {"an empty numbered equation still carries its number", numbered({})},
      {"right-to-left text puts the default number on the left", styled(numbered({txt("x")}), [] {
         // The lambda is called on the spot to give a style map within the initializer. It goes
         // through styled, not shown, so the language holds around the equation as well as inside
         // it. No alignment is passed to numbered, so the side follows from the text direction.
         Styles s;
         // Dereferences the optional directly, which is valid only as long as the code is one that
         // from_code accepts.
         tx::TextElem::set_lang(s, *library::Lang::from_code("ar"));
         return s;
       }())},
      {"a breakable equation splits its rows over regions",
       shown(equation({txt("a"), linebreak(), txt("b"), linebreak(), txt("c")}), breakable()), 300, {12, 12, 12}},
      {"a numbered split equation numbers every region",
       shown(numbered({txt("a"), linebreak(), txt("b")}), breakable()), 300, {12, 12}},
      {"a region too short for any row stays empty and unnumbered",
       shown(numbered({txt("a"), linebreak(), txt("b")}), breakable()), 300, {12, 2, 12}},
      {"an unbreakable equation taller than its region overflows it",
       equation({txt("a"), linebreak(), txt("b"), linebreak(), txt("c")}), 300, {12}},
      {"a dotless i takes the font's dotless form", equation({txt("ı"), sym("+"), txt("ȷ")})},
      {"a text run in math stays one frame", equation({txt("if and only if")})},
  };
  expect_golden("math_formulas.txt", run_cases(fixture, cases));
}

TEST(MathGolden, StretchedGlyphs) {
  // The sizes are percentages of the glyph's own size, chosen to step through the font's ways of
  // growing: 100 keeps the glyph, 200 asks for double, and 600 or 1000 go beyond what single
  // variants cover. The arrow is the one case that grows in width.
  MathFixture fixture;
  // The font's variants serve the smaller sizes, an assembly of parts the
  // larger ones; a brace and an arrow grow the same way horizontally too.
  const std::vector<FormulaCase> cases = {
      {"a parenthesis at its own size", equation({stretched("(", 100)})},
      {"a parenthesis at twice its size takes a variant", equation({stretched("(", 200)})},
      {"a parenthesis at ten times its size is assembled", equation({stretched("(", 1000)})},
      {"a brace at six times its size is assembled with a middle piece", equation({stretched("{", 600)})},
      {"an arrow at four times its width", equation({stretched("→", 400)})},
  };
  // A changed dump here can come from the font file as well as from the layout code, since the
  // variants and assembly parts are read from the font.
  expect_golden("math_stretch.txt", run_cases(fixture, cases));
}

TEST(MathGolden, ShapingEdgeCases) {
  MathFixture fixture;
  // The first case turns fallback off outside the equation. The fixture's equation rule sets only
  // the font family, so the setting still holds inside, and no other font is searched for the
  // character. The second case replaces that rule's family with a list of two, and the order
  // decides the outcome: with the formula font first, the letter would come from it too and the
  // switch between fonts would go untested.
  const std::vector<FormulaCase> cases = {
      {"a character no font has becomes a notdef glyph of the formula font",
       styled(equation({txt("日")}), no_fallback())},
      // The text font first, for the letters; the formula font for the
      // integral it does not have.
      {"a character the first family lacks comes from the second",
       shown(equation({txt("a"), sym("∫")}), math_font({"Source Serif 4", "STIX Math"}))},
  };
  // Any warnings raised while choosing fonts are part of the dump as well, so the golden file
  // fixes them along with the glyphs.
  expect_golden("math_shaping.txt", run_cases(fixture, cases));
}

}  // namespace math_test
}  // namespace selvo::layout::testing
