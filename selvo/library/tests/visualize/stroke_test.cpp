// Paints and strokes: predefined dash patterns, the checks on written
// values, resolution, completion from a default, folding and hashing.

#include "selvo/library/visualize/stroke.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvo::library {
namespace stroke_test {

Length pt(double points) { return Length::from_abs(Abs::pt(points)); }
Length em(double ems) { return Length::from_em(Em(ems)); }

// The expected names stand in table order, so a reordered table fails here as much as a renamed
// entry does.
TEST(DashPatterns, Named) {
  const std::vector<std::string_view> names = {
      "solid", "dotted", "densely-dotted", "loosely-dotted", "dashed", "densely-dashed",
      "loosely-dashed", "dash-dotted", "densely-dash-dotted", "loosely-dash-dotted"};
  // The loop below indexes the table by the length of the expected list, so a shorter table has to
  // stop the test here instead of being read past its end.
  ASSERT_EQ(named_dash_patterns().size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(named_dash_patterns()[i].name, names[i]);
    EXPECT_EQ(named_dash_patterns()[i].pattern.phase, Length::zero());
  }
  // "solid" is a pattern that exists and has an empty array, unlike an unknown name, for which the
  // lookup gives nothing. The lookup is case-sensitive, as "Dotted" shows.
  EXPECT_TRUE(named_dash_pattern("solid")->array.empty());
  EXPECT_EQ(named_dash_pattern("dotted")->array,
            (std::vector<DashLength<Length>>{LineWidth{}, pt(2)}));
  EXPECT_EQ(named_dash_pattern("dash-dotted")->array,
            (std::vector<DashLength<Length>>{pt(3), pt(2), LineWidth{}, pt(2)}));
  EXPECT_FALSE(named_dash_pattern("Dotted"));
  EXPECT_EQ(kLineCapNames[2].name, "square");
  EXPECT_EQ(kLineJoinNames[0].name, "miter");
}

TEST(DashPatterns, Checks) {
  struct Case {
    std::vector<DashLength<Length>> array;
    const char* message;  // null: accepted
  };
  // Signs are judged without a font size, so one negative em length is refused by itself. A single
  // entry that isn't zero is enough to accept the array, and a line-width entry counts as one even
  // next to 0pt.
  const std::vector<Case> cases = {
      {{}, nullptr},  // the solid pattern
      {{pt(0), pt(0)}, "dash array must contain a non-zero length"},
      {{pt(3), pt(-1)}, "dash lengths must not be negative"},
      {{em(-1)}, "dash lengths must not be negative"},
      {{pt(0), LineWidth{}}, nullptr},
      {{pt(3), pt(0)}, nullptr},
      {{em(1), pt(2)}, nullptr},
  };
  for (const Case& c : cases) {
    auto checked = check_dash_array(c.array);
    if (c.message == nullptr) {
      EXPECT_TRUE(checked);
    } else {
      // Stops before `error()` is read from a result that holds no error.
      ASSERT_FALSE(checked) << c.message;
      EXPECT_EQ(checked.error().message, c.message);
    }
  }
  EXPECT_TRUE(check_thickness(pt(0.5)));
  EXPECT_TRUE(check_thickness(em(0.1)));
  // The last value is refused although it would come to 1pt at a 10pt font size (2pt - 0.1 ×
  // 10pt): a negative em part fails whatever the absolute part is.
  for (Length bad : {pt(0), pt(-1), em(-1), Length{Abs::pt(2), Em(-0.1)}}) {
    EXPECT_EQ(check_thickness(bad).error().message, "stroke thickness must be positive");
  }
}

// The dash has two levels: the outer one tells whether it was set at all, the inner one whether
// there is a pattern. Wrapping the pattern in an optional fills both.
Stroke<Abs> dotted(std::optional<Abs> thickness) {
  Stroke<Abs> stroke;
  stroke.thickness = thickness;
  stroke.dash = std::optional<AbsDashPattern>(AbsDashPattern{{LineWidth{}, Abs::pt(3)}, Abs::zero()});
  return stroke;
}

TEST(Stroke, UnwrapOr) {
  FixedStroke fallback;
  // A line-width dash becomes the thickness of the finished stroke: 2pt when the stroke sets it,
  // and the fallback's 1pt when it doesn't. The thickness must therefore be settled before the
  // dash array.
  EXPECT_EQ(unwrap_or(dotted(Abs::pt(2)), fallback).dash->array,
            (std::vector<Abs>{Abs::pt(2), Abs::pt(3)}));
  EXPECT_EQ(unwrap_or(dotted(std::nullopt), fallback).dash->array,
            (std::vector<Abs>{Abs::pt(1), Abs::pt(3)}));
  EXPECT_EQ(unwrap_or(Stroke<Abs>{}, fallback), fallback);

  FixedStroke patterned;
  patterned.dash = FixedDashPattern{{Abs::pt(1)}, Abs::zero()};
  EXPECT_EQ(unwrap_or(Stroke<Abs>{}, patterned).dash, patterned.dash);
  Stroke<Abs> solid;
  // Set, but to no pattern. This overrides the fallback's dash, whereas the unset dash above takes
  // it over.
  solid.dash = std::optional<AbsDashPattern>();
  EXPECT_FALSE(unwrap_or(solid, patterned).dash);

  Stroke<Abs> red;
  red.paint = Paint(colors::kRed);
  red.miter_limit = 2.0;
  FixedStroke fixed = unwrap_or(red, fallback);
  EXPECT_EQ(fixed.paint, Paint(colors::kRed));
  EXPECT_EQ(fixed.miter_limit, 2.0);
  EXPECT_EQ(fixed.thickness, Abs::pt(1));
  EXPECT_EQ(fallback.paint, Paint(colors::kBlack));
}

TEST(Stroke, ResolveAndFold) {
  Stroke<Length> stroke;
  stroke.thickness = em(0.1);
  stroke.dash = std::optional<LengthDashPattern>(LengthDashPattern{{em(1), pt(2), LineWidth{}}, em(0.5)});
  // Em lengths are multiplied by the 10pt font size: 0.1em gives 1pt, 1em gives 10pt and the phase
  // of 0.5em gives 5pt. The line-width entry stays symbolic, since only `unwrap_or` replaces it
  // with a length.
  Stroke<Abs> resolved = resolve(stroke, Abs::pt(10));
  EXPECT_EQ(resolved.thickness, Abs::pt(1));
  EXPECT_EQ((*resolved.dash)->array,
            (std::vector<DashLength<Abs>>{Abs::pt(10), Abs::pt(2), LineWidth{}}));
  EXPECT_EQ((*resolved.dash)->phase, Abs::pt(5));

  Stroke<Length> inner;
  inner.paint = Paint(colors::kRed);
  Stroke<Length> outer;
  outer.paint = Paint(colors::kBlue);
  outer.thickness = pt(3);
  // The stroke that `fold` is called on wins where it has a value, so red stays, and the outer
  // stroke fills the gap with its 3pt.
  Stroke<Length> folded = inner.fold(outer);
  EXPECT_EQ(folded.paint, Paint(colors::kRed));
  EXPECT_EQ(folded.thickness, pt(3));
}

TEST(Stroke, EqualityAndHash) {
  Stroke<Length> a;
  a.paint = Paint(colors::kRed);
  a.thickness = pt(2);
  Stroke<Length> b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(utils::hash128(a), utils::hash128(b));
  // No dash and the solid pattern, whose array is empty, are different values, so both equality
  // and the hash must tell them apart.
  Stroke<Length> none = a;
  none.dash = std::optional<LengthDashPattern>();
  Stroke<Length> solid = a;
  solid.dash = named_dash_pattern("solid");
  EXPECT_NE(none, solid);
  EXPECT_NE(utils::hash128(none), utils::hash128(solid));
  EXPECT_NE(utils::hash128(a), utils::hash128(Stroke<Length>{}));
  EXPECT_NE(Paint(colors::kRed), Paint(colors::kBlue));
}

}  // namespace stroke_test
}  // namespace selvo::library
