/*
 * Pushes tables of cases through the casts from Value to layout types and through the helpers that
 * resolve sides, scale amounts and alignments. The cast tests reduce a success or a failure to one
 * string with outcome<T>, so both kinds share a table. The helper tests call grow_by_sides,
 * resolve_scale and resolve_placement directly and, where a case expects an error, check its
 * message and go on to the next case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/containers.hpp"
#include "selvo/library/layout/placement.hpp"
#include "selvo/library/layout/scale.hpp"
#include "selvo/library/layout/spacing.hpp"

namespace selvo::library {
namespace element_values_test {

Value pt(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }
Value em(double value) { return Value::from_length(Length::from_em(Em(value))); }
// Takes whole percent: percent(50) is Ratio(0.5).
Value percent(double value) { return Value::from_ratio(Ratio(value / 100.0)); }
Value fr(double value) { return Value::from_fr(Fr(value)); }
Value text(std::string_view value) { return Value::from_str(Str(value)); }
Value dict(std::vector<std::pair<std::string_view, Value>> pairs) {
  Dict out;
  for (auto& [key, value] : pairs) out.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(out));
}
Rel rel_pt(double points) { return Rel::from_length(Length::from_abs(Abs::pt(points))); }
Rel rel_percent(double value) { return Rel::from_ratio(Ratio(value / 100.0)); }
Value alignment(Alignment align) { return align.into_value(); }

// Turns the cast result back into a Value before printing it, so the text shows the form T gives
// back: pt(2) reads "2pt" through Spacing but "0% + 2pt" through Sizing. The "error: " prefix
// keeps a message from passing for a printed value.
template <class T>
std::string outcome(const Value& value) {
  auto cast = FromValue<T>::cast(value);
  if (!cast.has_value()) return "error: " + cast.error().message;
  return repr(into_value(cast.value()));
}

struct CastCase {
  const char* name;
  Value given;
  std::string expected;
};

// A relative length keeps both parts while its ratio counts, as in "50% + 1pt"; with a ratio of
// zero just the length is left, and 0% + 3pt prints as "3pt".
TEST(Spacing, CastsAndReducesItsValue) {
  const CastCase cases[] = {
      {"length", pt(2), "2pt"},
      {"em", em(2), "2em"},
      {"ratio", percent(50), "50%"},
      {"relative", Value::from_rel(Rel{Ratio(0.5), Length::from_abs(Abs::pt(1))}), "50% + 1pt"},
      {"relative without ratio reduces", Value::from_rel(rel_pt(3)), "3pt"},
      {"fraction", fr(1), "1fr"},
      {"auto", Value::auto_(), "error: expected relative length or fraction, found auto"},
  };
  for (const CastCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome<Spacing>(c.given), c.expected);
  }
}

// The part that is not given is filled in as zero and stays visible. Auto is accepted here, while
// Spacing refuses it.
TEST(Sizing, CastsWithoutReducing) {
  const CastCase cases[] = {
      {"auto", Value::auto_(), "auto"},
      {"length stays relative", pt(2), "0% + 2pt"},
      {"ratio stays relative", percent(50), "50% + 0pt"},
      {"fraction", fr(2), "2fr"},
      {"string", text("a"),
       "error: expected auto, relative length, or fraction, found string"},
  };
  for (const CastCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome<Sizing>(c.given), c.expected);
  }
}

// A missing key stays unset and is not printed, hence "(:)" for the empty dictionary, while a zero
// shift is a value and is printed. With both a bad at and an unknown key the message is about at,
// so at is cast before leftover keys are reported.
TEST(BaselinePos, Casts) {
  const CastCase cases[] = {
      {"auto", Value::auto_(), "(at: auto)"},
      {"empty dictionary", dict({}), "(:)"},
      {"at auto", dict({{"at", Value::auto_()}}), "(at: auto)"},
      {"zero shift", pt(0), "(shift: 0% + 0pt)"},
      {"top", alignment(VAlignment::Top), "(at: top)"},
      {"at and shift", dict({{"at", alignment(VAlignment::Top)}, {"shift", pt(2)}}),
       "(at: top, shift: 0% + 2pt)"},
      {"a horizontal alignment", alignment(HAlignment::Left),
       "error: expected `top`, `horizon`, or `bottom`, found left"},
      {"a bad at comes before unexpected keys",
       dict({{"at", alignment(HAlignment::Left)}, {"foo", Value::from_int(1)}}),
       "error: expected `top`, `horizon`, or `bottom`, found left"},
      {"a bad shift", dict({{"shift", text("a")}}),
       "error: expected relative length, found string"},
      {"an unexpected key", dict({{"foo", Value::from_int(1)}}),
       "error: unexpected key \"foo\", valid keys are \"at\" and \"shift\""},
      {"a string", text("a"),
       "error: expected alignment, auto, relative length, or dictionary, found string"},
  };
  for (const CastCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome<BaselinePos>(c.given), c.expected);
  }
  // Sets both keys, unlike a cast from auto, which sets at alone.
  EXPECT_EQ(repr(into_value(BaselinePos::standard())), "(at: auto, shift: 0% + 0pt)");
}

// The relative length is refused although its ratio and its length would each be accepted alone.
TEST(ScaleAmount, TakesRatiosAndLengthsOnly) {
  const CastCase cases[] = {
      {"ratio", percent(50), "50%"},
      {"length", pt(20), "20pt"},
      {"relative", Value::from_rel(Rel{Ratio(0.5), Length::from_abs(Abs::pt(1))}),
       "error: expected ratio or length, found relative length"},
  };
  for (const CastCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome<ScaleAmount>(c.given), c.expected);
  }
}

struct GrowCase {
  const char* name;
  Sides<Rel> sides;
  Size grown;
  Point offset;
  // When set, grown and offset are left empty and are not compared.
  std::optional<std::string> error;
};

// The sides are shares of the grown size, not of the body, so the size is solved for: 80pt with
// 10% on both sides is 80 / (1 - 0.2) = 100pt, and the offset is 10% of that, 10pt. The height
// goes from 40pt to 50pt in the same way. At 50% + 50% the divisor would be zero and at 70% + 40%
// negative, so these cases must fail.
TEST(GrowBySides, RelativeSidesAreSharesOfTheResult) {
  Size body{Abs::pt(80), Abs::pt(40)};
  const GrowCase cases[] = {
      {"ten percent inset", Sides<Rel>::splat(rel_percent(10)), {Abs::pt(100), Abs::pt(50)},
       {Abs::pt(10), Abs::pt(5)}, {}},
      {"absolute inset", Sides<Rel>::splat(rel_pt(10)), {Abs::pt(100), Abs::pt(60)},
       {Abs::pt(10), Abs::pt(10)}, {}},
      {"em inset at 10pt", Sides<Rel>::splat(Rel::from_length(Length::from_em(Em(1)))),
       {Abs::pt(100), Abs::pt(60)}, {Abs::pt(10), Abs::pt(10)}, {}},
      {"fifty percent on both sides", {rel_percent(50), rel_pt(0), rel_percent(50), rel_pt(0)},
       {}, {}, "relative inset of the left and right sides must sum to less than 100%"},
      {"more than all of the height", {rel_pt(0), rel_percent(70), rel_pt(0), rel_percent(40)},
       {}, {}, "relative inset of the top and bottom sides must sum to less than 100%"},
  };
  for (const GrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The 10pt is the font size for em sides: 1em on both sides adds 20pt, so 80 x 40 becomes 100
    // x 60.
    auto grown = grow_by_sides(body, c.sides, Abs::pt(10), "inset");
    if (c.error) {
      ASSERT_FALSE(grown.has_value());
      EXPECT_EQ(grown.error().message, *c.error);
      continue;
    }
    ASSERT_TRUE(grown.has_value());
    EXPECT_NEAR(grown.value().size.x.to_pt(), c.grown.x.to_pt(), 1e-9);
    EXPECT_NEAR(grown.value().size.y.to_pt(), c.grown.y.to_pt(), 1e-9);
    EXPECT_NEAR(grown.value().offset.x.to_pt(), c.offset.x.to_pt(), 1e-9);
    EXPECT_NEAR(grown.value().offset.y.to_pt(), c.offset.y.to_pt(), 1e-9);
    EXPECT_TRUE(grown.value().size.x.is_finite());
  }
}

struct ScaleCase {
  const char* name;
  std::optional<ScaleAmount> x;
  std::optional<ScaleAmount> y;
  Size natural;
  std::optional<Axes<Ratio>> factors;
  std::string error;
};

// A length is divided by the natural size: 2cm over a 1cm width gives 2. An auto axis takes the
// factor of the other one, which is why both cannot be auto. With zero height a length has nothing
// to divide by and fails, while a ratio is used as it is and works.
TEST(ResolveScale, FactorsAndTheirErrors) {
  Length two_cm = Length::from_abs(Abs::cm(2));
  Size body{Abs::cm(1), Abs::cm(3)};
  Size flat{Abs::cm(1), Abs::zero()};
  const ScaleCase cases[] = {
      {"ratios", Ratio(0.5), Ratio(2), body, Axes<Ratio>{Ratio(0.5), Ratio(2)}, ""},
      {"length and auto", two_cm, std::nullopt, body, Axes<Ratio>{Ratio(2), Ratio(2)}, ""},
      {"auto and ratio", std::nullopt, Ratio(3), body, Axes<Ratio>{Ratio(3), Ratio(3)}, ""},
      {"both auto", std::nullopt, std::nullopt, body, std::nullopt, "x and y cannot both be auto"},
      {"length of a zero-height body", std::nullopt, two_cm, flat, std::nullopt,
       "cannot scale a body of zero height to a length"},
      {"ratio of a zero-height body", Ratio(2), Ratio(2), flat, Axes<Ratio>{Ratio(2), Ratio(2)},
       ""},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto factors = resolve_scale(c.x, c.y, c.natural, Abs::pt(10));
    if (!c.factors) {
      ASSERT_FALSE(factors.has_value());
      EXPECT_EQ(factors.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(factors.has_value()) << factors.error().message;
    EXPECT_NEAR(factors.value().x.get(), c.factors->x.get(), 1e-12);
    EXPECT_NEAR(factors.value().y.get(), c.factors->y.get(), 1e-12);
  }
}

struct PlaceCase {
  const char* name;
  std::optional<Alignment> alignment;
  PlacementScope scope;
  bool floating;
  Dir dir;
  std::string error;  // empty when valid
  SettledAlignment x = SettledAlignment::Start;
};

TEST(Placement, AlignmentAndFloatRules) {
  using S = SettledAlignment;
  const Alignment top_right = Alignment::both(HAlignment::Right, VAlignment::Top);
  const char* no_auto = "automatic positioning is only available for floating placement";
  const char* vertical = "vertical floating placement must be `auto`, `top`, or `bottom`";
  const char* parent = "parent-scoped positioning is currently only available for floating placement";
  // A given alignment with no horizontal part settles at Start, but floating auto settles at
  // Center. HAlignment::Start follows the text direction, so in right-to-left text it ends up as
  // End.
  const PlaceCase cases[] = {
      {"fixed top + right", top_right, PlacementScope::Column, false, Dir::LTR, "", S::End},
      {"fixed auto", std::nullopt, PlacementScope::Column, false, Dir::LTR, no_auto},
      {"floating horizon", Alignment(VAlignment::Horizon), PlacementScope::Column, true, Dir::LTR,
       vertical},
      {"floating without a vertical part", Alignment(HAlignment::Left), PlacementScope::Column,
       true, Dir::LTR, vertical},
      {"floating auto centres", std::nullopt, PlacementScope::Column, true, Dir::LTR, "",
       S::Center},
      {"floating bottom", Alignment(VAlignment::Bottom), PlacementScope::Column, true, Dir::LTR,
       "", S::Start},
      {"fixed parent", Alignment(VAlignment::Top), PlacementScope::Parent, false, Dir::LTR,
       parent},
      {"floating parent", Alignment(VAlignment::Top), PlacementScope::Parent, true, Dir::LTR, ""},
      {"start in right-to-left text", Alignment(HAlignment::Start), PlacementScope::Column, false,
       Dir::RTL, "", S::End},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto placement = resolve_placement(c.alignment, c.scope, c.floating, c.dir);
    if (!c.error.empty()) {
      ASSERT_FALSE(placement.has_value());
      EXPECT_EQ(placement.error().message, c.error);
      // The vertical message comes without a hint and the other two with exactly one. c.error is a
      // std::string, so this compares the text, not the pointers.
      bool hinted = c.error != vertical;
      EXPECT_EQ(placement.error().hints.size(), hinted ? 1u : 0u);
      continue;
    }
    ASSERT_TRUE(placement.has_value()) << placement.error().message;
    EXPECT_EQ(placement.value().x, c.x);
  }
}

}  // namespace element_values_test
}  // namespace selvo::library
