// The text size fold, the font size and text direction in force, and what
// resolves against them.

#include "selvo/library/style/resolve.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace resolve_test {

constexpr double kInf = std::numeric_limits<double>::infinity();

Length pt(double points) { return Length::from_abs(Abs::pt(points)); }
Length em(double ems) { return Length::from_em(Em(ems)); }
// Gives a length in the internal unit of Abs, of which 127 make one point: 24pt is raw(3048). It
// lets the tables state results that have no round number of points.
Length raw(double units) { return Length::from_abs(Abs::raw(units)); }

std::string show(const Length& length) { return debug(length); }

TEST(TextSizeFold, Table) {
  struct Case {
    // The size given by the newer rule; outer is the size it is folded over.
    Length inner;
    Length outer;
    Length expected;
  };
  // The fold is inner.abs + inner.em * outer, where the factor multiplies both parts of the outer
  // size. So 1.2em over 20pt is 24pt, or raw(3048), and 2em over 4pt + 0.5em is 8pt + 1em. The
  // product is set to zero before the sum is made: in 3pt + 1e300em the overflowing part vanishes
  // and the 3pt remain. An infinite factor over zero would be NaN and gives 0 as well.
  const std::vector<Case> cases = {
      {em(1.2), pt(20), raw(3048)},
      {em(1.2), kDefaultTextSize, raw(1676.4)},
      {pt(20), pt(30), pt(20)},
      {pt(2) + em(1), pt(10), pt(12)},
      // An em size inside an em size multiplies both factors.
      {em(2), em(0.5), em(1)},
      {em(2), pt(4) + em(0.5), pt(8) + em(1)},
      // A product or sum that is not finite becomes 0.
      {em(1e300), raw(1e300), Length::zero()},
      {pt(3) + em(1e300), raw(1e300), pt(3)},
      {em(kInf), Length::zero(), Length::zero()},
      {em(kInf), em(2), Length::zero()},
      {Length::from_abs(Abs::inf()), pt(10), Length::zero()},
      {Length::from_abs(Abs::inf()) + em(-1), Length::from_abs(Abs::inf()), Length::zero()},
      // A negative size becomes 0.
      {em(-2), pt(10), Length::zero()},
      {pt(-30), pt(10), Length::zero()},
      {pt(5) + em(-1), pt(3), pt(2)},
  };
  for (const Case& c : cases) {
    const Length folded = fold_text_size(c.inner, c.outer);
    SCOPED_TRACE(show(c.inner) + " over " + show(c.outer));
    // Compared with a small tolerance, since products such as 1.2 * 2540 are rounded.
    EXPECT_DOUBLE_EQ(folded.abs.to_raw(), c.expected.abs.to_raw());
    EXPECT_DOUBLE_EQ(folded.em.get(), c.expected.em.get());
    // Checked apart from the expected values as a rule for each row: the absolute part of a folded
    // size is finite and not negative.
    EXPECT_TRUE(folded.abs.is_finite());
    EXPECT_GE(folded.abs.to_raw(), 0.0);
  }
}

// The text size rules of a chain folded as the text size field folds them.
Length folded_size(const StyleChain& chain) {
  // The default size is the outermost one, so a relative size with no other rule around it still
  // becomes absolute.
  return chain.get_folded(text::TextElem::elem(), text::TextElem::kSize, kDefaultTextSize, &fold_text_size);
}

Styles size_rule(Length size) {
  Styles styles;
  // The stored type must be Length, as that is what the fold reads back from the block.
  styles.set(Property(text::TextElem::elem(), text::TextElem::kSize, Block::make(size)));
  return styles;
}

TEST(TextSizeFold, AlongAChain) {
  const Styles outer = size_rule(pt(20));
  const Styles middle = size_rule(em(0.5));
  const Styles inner = size_rule(em(2));
  const StyleChain a(outer);
  const StyleChain b = a.chain(middle);
  const StyleChain c = b.chain(inner);
  EXPECT_EQ(folded_size(StyleChain()), pt(11));
  // Folds from the outside in: 20pt, then 0.5em gives 10pt, then 2em gives 20pt again, which is
  // raw(2540).
  EXPECT_EQ(folded_size(c), raw(2540));
  EXPECT_EQ(folded_size(StyleChain(inner)), pt(22));
  // Without the 20pt rule the default takes its place: 11pt * 0.5 * 2 is 11pt.
  EXPECT_EQ(folded_size(StyleChain(middle).chain(inner)), pt(11));
  // The temporary styles live until the end of this statement, long enough for the chain built on
  // them.
  EXPECT_EQ(folded_size(a.chain(size_rule(em(1.2)))), raw(3048));
  EXPECT_TRUE(folded_size(c).em.is_zero());
}

TEST(FontSize, ScriptLevels) {
  struct Case {
    MathSize level;
    ScriptScale scale;
    Abs size;
    Abs expected;
  };
  const ScriptScale standard;
  // The scale holds percentages, the first for Script and the second for ScriptScript; Display and
  // Text are not scaled. Both apply to the base size and not to each other: {80, 60} at 10pt gives
  // 6pt for ScriptScript, not 60% of 8pt. An infinite size becomes zero even at the Text level.
  const std::vector<Case> cases = {
      {MathSize::Display, standard, Abs::pt(10), Abs::pt(10)},
      {MathSize::Text, standard, Abs::pt(10), Abs::pt(10)},
      {MathSize::Script, standard, Abs::pt(10), Abs::pt(7)},
      {MathSize::ScriptScript, standard, Abs::pt(10), Abs::pt(5)},
      {MathSize::Script, {80, 60}, Abs::pt(10), Abs::pt(8)},
      {MathSize::ScriptScript, {80, 60}, Abs::pt(10), Abs::pt(6)},
      // Never negative, never infinite.
      {MathSize::Script, {-80, 60}, Abs::pt(10), Abs::zero()},
      {MathSize::ScriptScript, {80, -1}, Abs::pt(10), Abs::zero()},
      {MathSize::Script, standard, Abs::inf(), Abs::zero()},
      {MathSize::Text, standard, Abs::inf(), Abs::zero()},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(scale_font_size(c.size, c.level, c.scale).to_raw(), c.expected.to_raw())
        << debug(c.level);
  }
}

Styles equation_rules(std::optional<MathSize> level, std::optional<ScriptScale> scale) {
  Styles styles;
  const Element equation = math::EquationElem::elem();
  // A value left out adds no rule, so the lookup falls back to its default instead of seeing an
  // explicit one.
  if (level) styles.set(Property(equation, kEquationMathSizeField, Block::make(*level)));
  if (scale) styles.set(Property(equation, kEquationScriptScaleField, Block::make(*scale)));
  return styles;
}

TEST(FontSize, InForce) {
  struct Case {
    std::optional<MathSize> level;
    std::optional<ScriptScale> scale;
    Abs expected;
  };
  // The base is the default 11pt. A scale without a script level changes nothing, and a script
  // level without a scale uses the standard one, so Script gives 11 * 0.7.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, Abs::pt(11)},
      {std::nullopt, ScriptScale{80, 60}, Abs::pt(11)},
      {MathSize::Display, std::nullopt, Abs::pt(11)},
      {MathSize::Text, ScriptScale{80, 60}, Abs::pt(11)},
      {MathSize::Script, std::nullopt, Abs::pt(11 * 0.7)},
      {MathSize::ScriptScript, std::nullopt, Abs::pt(5.5)},
      {MathSize::Script, ScriptScale{80, 60}, Abs::pt(8.8)},
      {MathSize::ScriptScript, ScriptScale{80, 60}, Abs::pt(6.6)},
  };
  for (const Case& c : cases) {
    const Styles styles = equation_rules(c.level, c.scale);
    EXPECT_DOUBLE_EQ(resolve_font_size(StyleChain(styles)).to_raw(), c.expected.to_raw());
  }
  // The newest level counts.
  const Styles outer = equation_rules(MathSize::Script, std::nullopt);
  // Chained both ways round below: the innermost level replaces the outer one rather than
  // combining with it, giving 11pt for Display inside Script and 7.7pt for the reverse.
  const Styles inner = equation_rules(MathSize::Display, std::nullopt);
  EXPECT_EQ(resolve_font_size(StyleChain(outer).chain(inner)), Abs::pt(11));
  EXPECT_DOUBLE_EQ(resolve_font_size(StyleChain(inner).chain(outer)).to_raw(), Abs::pt(7.7).to_raw());
}

TEST(FontSize, AWrongLevelTypeIsAnInternalFault) {
  Styles styles;
  // Puts a bool where a MathSize is read. The mismatch must be raised as an internal error, not
  // read as some level.
  styles.set(Property(math::EquationElem::elem(), kEquationMathSizeField, Block::make<bool>(true)));
  EXPECT_THROW(resolve_font_size(StyleChain(styles)), utils::InternalError);
}

TEST(TextDir, NoRulesIsLeftToRight) {
  EXPECT_EQ(resolve_text_dir(StyleChain()), Dir::LTR);
  EXPECT_EQ(text_size_in(StyleChain()), pt(11));
}

TEST(EmResolve, AgainstTheFontSize) {
  // At this level the font size is 5.5pt, half of the default 11pt.
  const Styles script = equation_rules(MathSize::ScriptScript, std::nullopt);
  struct Case {
    Length length;
    const Styles* styles;
    Abs expected;
  };
  const Styles none;
  // Em parts are measured against the scaled font size, so 2em is 22pt normally and 11pt under the
  // script rules. The absolute part is not scaled: 3pt stays 3pt there.
  const std::vector<Case> cases = {
      {em(0), &none, Abs::zero()},
      {em(2), &none, Abs::pt(22)},
      {pt(1) + em(2), &none, Abs::pt(23)},
      {em(2), &script, Abs::pt(11)},
      {pt(3), &script, Abs::pt(3)},
      // An em part whose product is not finite counts as zero.
      {pt(3) + em(kInf), &none, Abs::pt(3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.length, StyleChain(*c.styles)), c.expected) << show(c.length);
    // Resolving the em part alone must give the rest of the length: for 1pt + 2em that is 23pt -
    // 1pt, or 22pt.
    EXPECT_EQ(resolve(c.length.em, StyleChain(*c.styles)), c.expected - c.length.abs) << show(c.length);
  }
}

TEST(AlignmentResolve, ThroughTheChain) {
  using S = SettledAlignment;
  struct Case {
    Alignment align;
    S x;
    S y;
  };
  // With no rules the direction is left to right, so Start settles as Start and Right as End. An
  // axis that the alignment does not mention settles as Start: Bottom alone gives Start across and
  // End down.
  const std::vector<Case> cases = {
      {HAlignment::Start, S::Start, S::Start},
      {HAlignment::End, S::End, S::Start},
      {HAlignment::Center, S::Center, S::Start},
      {VAlignment::Bottom, S::Start, S::End},
      {Alignment::both(HAlignment::Right, VAlignment::Horizon), S::End, S::Center},
  };
  for (const Case& c : cases) {
    const Axes<S> settled = resolve(c.align, StyleChain());
    EXPECT_EQ(settled.x, c.x) << c.align.repr();
    EXPECT_EQ(settled.y, c.y) << c.align.repr();
  }
}

}  // namespace resolve_test
}  // namespace selvo::library
