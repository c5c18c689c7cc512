// The one-dimensional units of layout: the NaN-free scalar, raw units and
// their conversions, the tolerant fit tests, em and ratio resolution, the
// partial order and division of lengths and relative lengths, and the text
// forms.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/scalar.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace units_test {

// The input that the units must turn into zero wherever it would enter or arise.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

Length len(double points, double ems) { return {Abs::pt(points), Em(ems)}; }
// A length with a zero em part, and `em` below one with a zero absolute part. Comparison and
// division depend on which part is zero.
Length pt(double points) { return len(points, 0); }
Length em(double ems) { return len(0, ems); }
// The ratio is given in percent, so `rel(50, 2, 1)` is 0.5 of the whole plus 2pt plus 1em.
Rel rel(double percent, double points, double ems = 0) {
  return {Ratio(percent / 100), len(points, ems)};
}

// Uses a new hasher each time, so that two digests differ only when the scalars feed it different
// data.
utils::Hash128 hash(Scalar s) {
  utils::StableHasher hasher;
  hash_into(hasher, s);
  return hasher.finish128();
}

// Covers each way a NaN can arise: passed in directly, from infinity minus infinity, from zero
// times infinity and from zero divided by zero. All of them become 0.
TEST(Scalar, NanNeverGetsIn) {
  EXPECT_EQ(Scalar(kNan).get(), 0.0);
  EXPECT_EQ(Scalar().get(), 0.0);
  EXPECT_EQ((Scalar(kInf) - Scalar(kInf)).get(), 0.0);
  EXPECT_EQ((Scalar(0.0) * Scalar(kInf)).get(), 0.0);
  EXPECT_EQ((Scalar(0.0) / Scalar(0.0)).get(), 0.0);
  // Operators that mix a scalar with a plain double need the same rule, on either side.
  EXPECT_EQ((Scalar(1.0) * kNan).get(), 0.0);
  EXPECT_EQ((kInf - Scalar(kInf)).get(), 0.0);
  // The compound form is tested on its own, as it changes the scalar in place instead of
  // constructing a new one.
  Scalar s(kInf);
  s -= Scalar(kInf);
  EXPECT_EQ(s.get(), 0.0);
  // Infinities are values: an overflow stays infinite.
  EXPECT_EQ((Scalar(1e300) * 1e300).get(), kInf);
  EXPECT_EQ((-Scalar(kInf)).get(), -kInf);
  // Dividing a nonzero number by zero gives infinity, which is kept. Only zero by zero, a NaN,
  // becomes 0.
  EXPECT_EQ((Scalar(1.0) / 0.0).get(), kInf);
}

TEST(Scalar, OrderIsTheFloatOrder) {
  EXPECT_TRUE(Scalar(0.0) == Scalar(-0.0));
  EXPECT_TRUE(Scalar(-kInf) < Scalar(-1e300));
  EXPECT_TRUE(Scalar(1.0) < Scalar(kInf));
  // A strong ordering is possible only because NaN is kept out, so that any two scalars can be
  // compared.
  EXPECT_EQ(Scalar(2.0) <=> Scalar(1.0), std::strong_ordering::greater);
  EXPECT_EQ(Scalar(1.0).min(Scalar(2.0)).get(), 1.0);
  EXPECT_EQ(Scalar(1.0).max(Scalar(2.0)).get(), 2.0);
  EXPECT_EQ(Scalar(5.0).clamp(Scalar(0.0), Scalar(3.0)).get(), 3.0);
  EXPECT_EQ(Scalar(-5.0).clamp(Scalar(0.0), Scalar(3.0)).get(), 0.0);
  // Equal, but hashed by their bit patterns.
  EXPECT_NE(hash(Scalar(0.0)), hash(Scalar(-0.0)));
  // The NaN was already replaced by positive zero at construction, so the two hash alike.
  EXPECT_EQ(hash(Scalar(kNan)), hash(Scalar(0.0)));
}

TEST(Scalar, ComparingANanThatSlippedInIsAFault) {
  // Only a write that bypasses the constructors can get a NaN in.
  const auto nan = std::bit_cast<Scalar>(kNan);
  // Written out by hand instead of EXPECT_THROW because the message is checked too.
  try {
    (void)(nan == Scalar(1.0));
    // Reached only if the comparison returns normally, which would mean the NaN went unnoticed.
    FAIL() << "no fault";
  } catch (const utils::InternalError& e) {
    EXPECT_STREQ(e.what(), "float is NaN");
  }
  EXPECT_THROW((void)(Scalar(1.0) < nan), utils::InternalError);
}

TEST(Abs, RawUnitsOfEachUnit) {
  struct Case {
    Abs value;
    double raw;
  };
  // One point is 127 raw units and one millimetre 360, so 11pt is 1397 and 210mm is 75600. An inch
  // is 9144 both ways: 72 * 127 and 25.4 * 360. Since these are whole numbers, the conversions
  // back can be compared exactly.
  const Case cases[] = {
      {Abs::pt(1), 127},     {Abs::pt(11), 1397},    {Abs::mm(1), 360},  {Abs::mm(25), 9000},
      {Abs::mm(210), 75600}, {Abs::mm(297), 106920}, {Abs::cm(1), 3600}, {Abs::inches(1), 9144},
      {Abs::raw(5), 5},      {Abs::pt(kNan), 0},     {Abs::inf(), kInf}, {Abs::zero(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.to_raw(), c.raw);
  EXPECT_EQ(Abs::pt(72).to_inches(), 1.0);
  EXPECT_EQ(Abs::cm(1).to_mm(), 10.0);
  EXPECT_EQ(Abs::mm(10).to_cm(), 1.0);
  EXPECT_EQ(Abs::inches(1).to_pt(), 72.0);
  // Dividing two lengths gives a plain number, and zero by zero gives 0 like the scalar
  // underneath.
  EXPECT_EQ(Abs::pt(6) / Abs::pt(3), 2.0);
  EXPECT_EQ(Abs::zero() / Abs::zero(), 0.0);
  EXPECT_EQ((Abs::pt(1) + Abs::pt(2)).to_pt(), 3.0);
  EXPECT_EQ((Abs::inf() - Abs::inf()).to_raw(), 0.0);
  EXPECT_EQ((2.0 * Abs::pt(3)).to_pt(), 6.0);
  EXPECT_EQ(Abs::pt(1).max(Abs::pt(2)), Abs::pt(2));
  EXPECT_TRUE(Abs::pt(1) < Abs::mm(1));
  EXPECT_TRUE(Abs::pt(1).is_finite());
  EXPECT_FALSE(Abs::inf().is_finite());
  EXPECT_FALSE((-Abs::inf()).is_finite());
}

TEST(Abs, FitTestsForgiveTheTolerance) {
  const Abs space = Abs::pt(100);
  EXPECT_TRUE(space.has_room_for(Abs::pt(100)));
  // The tolerance is 1e-4 raw units: an excess of 0.9e-4 still fits and 1.1e-4 does not.
  EXPECT_TRUE(space.has_room_for(space + Abs::raw(0.9e-4)));
  EXPECT_FALSE(space.has_room_for(space + Abs::raw(1.1e-4)));
  // Infinite content fits only into infinite space, which the tolerance must not upset.
  EXPECT_TRUE(Abs::inf().has_room_for(Abs::inf()));
  EXPECT_FALSE(Abs::pt(1).has_room_for(Abs::inf()));
  EXPECT_TRUE(Abs::raw(0.9e-4).nearly_zero());
  EXPECT_TRUE(Abs::raw(-0.9e-4).nearly_zero());
  // The bound itself is outside: exactly 1e-4 no longer counts as nearly zero, in either
  // direction.
  EXPECT_FALSE(Abs::raw(1e-4).nearly_zero());
  EXPECT_FALSE(Abs::raw(-1e-4).nearly_zero());
  // A sum that misses by rounding noise counts as no difference.
  const Abs parts = Abs::raw(0.1) + Abs::raw(0.2);
  EXPECT_NE(parts, Abs::raw(0.3));
  EXPECT_TRUE((parts - Abs::raw(0.3)).nearly_zero());
}

TEST(Em, AtSizeIsZeroWhenNotFinite) {
  // 10 times 12pt is 120pt. The later cases are an infinite product, zero times infinity, and an
  // overflow of 1e300 * 1e300, all of which resolve to zero rather than to an infinite length.
  EXPECT_EQ(Em(10).at_size(Abs::pt(12)), Abs::pt(120));
  EXPECT_EQ(Em(0.5).at_size(Abs::pt(11)), Abs::pt(5.5));
  EXPECT_EQ(Em(1).at_size(Abs::inf()), Abs::zero());
  EXPECT_EQ(Em(0).at_size(Abs::inf()), Abs::zero());
  EXPECT_EQ(Em(1e300).at_size(Abs::raw(1e300)), Abs::zero());
  EXPECT_EQ(Em(kNan).get(), 0.0);
  EXPECT_TRUE(Em::one() > Em::zero());
  EXPECT_EQ(Em(3) / Em(2), 1.5);
}

TEST(Ratio, ApplyToIsZeroWhenNotFinite) {
  EXPECT_EQ(Ratio(0.5).apply_to(Abs::pt(100)), Abs::pt(50));
  EXPECT_EQ(Ratio::one().apply_to(Abs::mm(210)), Abs::mm(210));
  // A share of an unbounded space is zero, so a relative size cannot become infinite through its
  // ratio.
  EXPECT_EQ(Ratio(0.5).apply_to(Abs::inf()), Abs::zero());
  EXPECT_EQ(Ratio::zero().apply_to(Abs::inf()), Abs::zero());
  EXPECT_EQ(Ratio(kNan), Ratio::zero());
  EXPECT_EQ(Ratio(0.5) * Ratio(0.5), Ratio(0.25));
  EXPECT_TRUE(Ratio::one().is_one());
}

TEST(Rel, ResolvesAgainstAWholeAndAFontSize) {
  const Abs whole = Abs::pt(200);
  const Abs size = Abs::pt(10);
  // Half of 200pt is 100pt, plus 2pt, plus one em at 10pt, which makes 112pt.
  EXPECT_EQ(rel(50, 2, 1).resolve(whole, size), Abs::pt(112));
  EXPECT_EQ(rel(0, 2).resolve(whole, size), Abs::pt(2));
  EXPECT_EQ(Rel::from_ratio(Ratio(0.25)).resolve(whole, size), Abs::pt(50));
  // An unbounded whole contributes nothing; the fixed part stays.
  EXPECT_EQ(rel(50, 2).resolve(Abs::inf(), size), Abs::pt(2));
  EXPECT_EQ(len(1, 2).resolve(size), Abs::pt(21));
  EXPECT_EQ(em(1).resolve(Abs::inf()), Abs::zero());
  EXPECT_TRUE(Rel::zero().is_zero());
  // Every part has to be zero: an em part alone is enough to make it nonzero, although no font
  // size is known yet.
  EXPECT_FALSE(Rel::from_length(em(1)).is_zero());
  EXPECT_EQ(rel(25, 1) + rel(50, 2, 1), rel(75, 3, 1));
  EXPECT_EQ(-rel(10, 1), rel(-10, -1));
}

TEST(Length, PartialOrder) {
  using O = std::optional<std::strong_ordering>;
  struct Case {
    Length a;
    Length b;
    O order;
  };
  // Two lengths compare when both em parts are zero or both absolute parts are zero. With both
  // units in play the answer would depend on the font size, so there is none, not even for 1pt +
  // 1em against itself.
  const Case cases[] = {
      {pt(1), pt(2), std::strong_ordering::less},
      {pt(2), pt(2), std::strong_ordering::equal},
      {em(2), em(1), std::strong_ordering::greater},
      // Both absolute parts zero: the em parts decide.
      {pt(0), em(1), std::strong_ordering::less},
      {em(-1), pt(0), std::strong_ordering::less},
      {pt(1), em(1), std::nullopt},
      {len(1, 1), pt(2), std::nullopt},
      {len(1, 1), len(1, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare(c.a, c.b), c.order) << repr(c.a) << " <=> " << repr(c.b);
  }
}

TEST(Length, Division) {
  struct Case {
    Length a;
    Length b;
    std::optional<double> quotient;
  };
  // Follows the same split as the order: a quotient exists when both sides use one unit. Zero
  // points fit either unit, so 0pt / 4em is 0.
  const Case cases[] = {
      {pt(2), pt(1), 2.0},
      {em(2), em(1), 2.0},
      {pt(0), em(4), 0.0},
      {em(3), pt(1), std::nullopt},
      {len(1, 1), pt(1), std::nullopt},
      {pt(1), em(1), std::nullopt},
      {len(2, 0), len(1, 0), 2.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(try_div(c.a, c.b), c.quotient) << repr(c.a) << " / " << repr(c.b);
  }
}

TEST(Rel, Division) {
  struct Case {
    Rel a;
    Rel b;
    std::optional<double> quotient;
  };
  // Divides ratio by ratio when neither side has a length, and length by length when neither has a
  // ratio. Equal values such as 10% + 1pt still have no quotient, because two kinds of parts are
  // mixed.
  const Case cases[] = {
      {rel(50, 0), rel(25, 0), 2.0},
      {rel(50, 1), rel(25, 0), std::nullopt},
      {rel(0, 2), rel(0, 1), 2.0},
      {rel(0, 0, 2), rel(0, 0, 1), 2.0},
      {rel(0, 2), rel(0, 0, 1), std::nullopt},
      {rel(10, 1), rel(10, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(try_div(c.a, c.b), c.quotient) << repr(c.a) << " / " << repr(c.b);
  }
}

TEST(Angle, DegreesAndRadians) {
  // Exact, since it repeats the same multiplication. The comparison with pi allows for a few units
  // in the last place.
  EXPECT_EQ(Angle::deg(180).to_rad(), 180 * 0.017453292519943295);
  EXPECT_DOUBLE_EQ(Angle::deg(180).to_rad(), std::numbers::pi);
  EXPECT_DOUBLE_EQ(Angle::rad(std::numbers::pi / 2).to_deg(), 90.0);
  EXPECT_EQ(Angle::deg(45).to_deg(), 45.0);
  EXPECT_DOUBLE_EQ(Angle::deg(90).sin(), 1.0);
  // Needs an absolute tolerance: the cosine comes out as a tiny nonzero number, and a comparison
  // relative to zero would reject it.
  EXPECT_NEAR(Angle::deg(90).cos(), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(Angle::deg(45).tan(), 1.0);
  EXPECT_EQ(Angle::rad(kNan), Angle::zero());
  EXPECT_EQ(Angle::deg(90) / Angle::deg(45), 2.0);
}

TEST(Units, Representations) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Numbers are rounded to two decimals: 1mm is 360 / 127 = 2.8346pt and prints as 2.83pt. A
  // length drops a zero part, but prints `0pt` when both are zero, also when negated. A relative
  // length keeps both parts, as in `50% + 0pt`.
  const Case cases[] = {
      {repr(Length::from_abs(Abs::inches(1) + Abs::pt(1))), "73pt"},
      {repr(Length::from_abs(Abs::inches(1))), "72pt"},
      {repr(Length::from_abs(Abs::mm(1))), "2.83pt"},
      {repr(Length::from_abs(Abs::cm(1))), "28.35pt"},
      {repr(pt(1) / 3), "0.33pt"},
      {repr(pt(0)), "0pt"},
      {repr(em(0)), "0pt"},
      {repr(-Length()), "0pt"},
      {repr(em(1.5)), "1.5em"},
      {repr(len(2, 1)), "2pt + 1em"},
      {repr(len(2, 1) - pt(2)), "1em"},
      {repr(len(-2, -1)), "-2pt + -1em"},
      {repr(Length::from_abs(Abs::inf())), "float.inf * 1pt"},
      {repr(Ratio(0.5)), "50%"},
      {repr(Ratio(1.0 / 3)), "33.33%"},
      {repr(Rel::from_ratio(Ratio(0.5))), "50% + 0pt"},
      {repr(Rel::from_length(pt(1))), "0% + 1pt"},
      {repr(rel(50, 1)), "50% + 1pt"},
      {repr(rel(50, 2, 1)), "50% + 2pt + 1em"},
      {repr(Fr(1)), "1fr"},
      {repr(Fr(1.0 / 3)), "0.33fr"},
      {repr(Angle::deg(45)), "45deg"},
      {repr(Angle::rad(std::numbers::pi / 4)), "45deg"},
      {repr(Angle::rad(1)), "57.3deg"},
      {repr(Angle::deg(-90)), "-90deg"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Units, DebugTexts) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // Debug texts differ from the representations above: numbers keep their full precision and a
  // decimal, and a relative length leaves out its zero parts, so 0% + 2pt is just `2.0pt`.
  const Case cases[] = {
      {debug(Abs::pt(12)), "12.0pt"},
      {debug(Abs::mm(1)), "2.8346456692913384pt"},
      {debug(Em(1.5)), "1.5em"},
      {debug(Ratio(0.5)), "50.0%"},
      {debug(Angle::deg(45)), "45.0deg"},
      {debug(Fr(2)), "2.0fr"},
      {debug(Length()), "0.0pt"},
      {debug(-Length()), "0.0pt"},
      {debug(pt(2)), "2.0pt"},
      {debug(em(1)), "1.0em"},
      {debug(len(2, 1.5)), "2.0pt + 1.5em"},
      {debug(Rel::zero()), "0.0pt"},
      {debug(rel(0, 2)), "2.0pt"},
      {debug(rel(50, 0)), "50.0%"},
      {debug(rel(50, 2, 1)), "50.0% + 2.0pt + 1.0em"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace units_test
}  // namespace selvo::library
