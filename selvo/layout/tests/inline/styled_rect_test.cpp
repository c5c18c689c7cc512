// Styled rectangles (the highlights' shapes): corner geometry, arcs, the
// fill outline and the stroke runs.

#include "inline/styled_rect.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace selvo::layout::inline_ {
namespace {

using library::CurveItem;
using library::LineCap;
using library::Paint;

// In points. The expected coordinates below are written to four decimals, so a thousandth absorbs
// their rounding without hiding a real shift.
constexpr double kTolerance = 1e-3;

Point pt(double x, double y) { return {Abs::pt(x), Abs::pt(y)}; }

void expect_near(Point got, Point expected) {
  EXPECT_NEAR(got.x.to_pt(), expected.x.to_pt(), kTolerance);
  EXPECT_NEAR(got.y.to_pt(), expected.y.to_pt(), kTolerance);
}

// A path as "M x,y L x,y C x,y Z" with its end points in points.
std::string describe(const Curve& curve) {
  // Only the end point of a cubic is printed, never its controls, so two curves that bulge
  // differently between the same points give the same text. Control points are checked in the Arc
  // test instead.
  std::string out;
  const auto at = [](Point p) {
    const auto round = [](Abs v) {
      double value = std::round(v.to_pt() * 1000) / 1000;
      // Minus zero compares equal to zero, so this replaces it with plain zero. Without it a
      // coordinate such as -0.0000001 rounds to minus zero and prints as "-0", which would not
      // match "0" in the table.
      if (value == 0) value = 0;
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%g", value);
      return std::string(buffer);
    };
    return round(p.x) + "," + round(p.y);
  };
  for (const CurveItem& item : curve.items) {
    if (!out.empty()) out += ' ';
    if (const auto* move = std::get_if<CurveItem::Move>(&item.v)) out += "M " + at(move->to);
    if (const auto* line = std::get_if<CurveItem::Line>(&item.v)) out += "L " + at(line->to);
    if (const auto* cubic = std::get_if<CurveItem::Cubic>(&item.v)) out += "C " + at(cubic->to);
    if (std::holds_alternative<CurveItem::Close>(item.v)) out += "Z";
  }
  return out;
}

// Leaves the dash unset, which the dash test below treats as different from a dash that is set but
// empty.
FixedStroke solid(double thickness, Paint paint = library::colors::kBlack, LineCap cap = LineCap::Butt) {
  FixedStroke out;
  out.paint = std::move(paint);
  out.thickness = Abs::pt(thickness);
  out.cap = cap;
  return out;
}

using SideStrokes = Sides<std::optional<FixedStroke>>;

Corners<Rel> radius_pt(double value) {
  return Corners<Rel>::splat(Rel::from_length(library::Length::from_abs(Abs::pt(value))));
}

TEST(CornerGeometry, ArcsOfATopLeftCornerWithUnequalStrokes) {
  // 100 pt × 40 pt, radius 10 pt, left stroke 2 pt, top stroke 6 pt.
  SideStrokes strokes;
  strokes.left = solid(2);
  strokes.top = solid(6);
  // The order is left, top, right, bottom, and each value is half the stroke's thickness. The path
  // runs along the middle of the strokes, so the outer corner lies at (-1, -3) and the inner one
  // at (1, 3).
  const Sides<std::optional<Abs>> halves{Abs::pt(1), Abs::pt(3), std::nullopt, std::nullopt};
  const CornerGeometry c = CornerGeometry::make(Corners<Abs>::splat(Abs::pt(10)), halves, {Abs::pt(100), Abs::pt(40)},
                                                strokes, RectCorner::TopLeft);
  // The radius of 10 belongs to the outer edge: less the thinner half of 1 it gives 9 on the path,
  // and less the thicker full width of 6 it gives 4 inside.
  EXPECT_NEAR(c.edge_radius().to_pt(), 9, kTolerance);
  EXPECT_NEAR(c.inner_radius().to_pt(), 4, kTolerance);
  // From the outer corner (-1, -3), 10 inward on both axes gives (9, 7); from the inner corner (1,
  // 3), 4 inward gives (5, 7). The two arcs are therefore not concentric.
  expect_near(c.outer_arc_center(), pt(9, 7));
  expect_near(c.inner_arc_center(), pt(5, 7));
  // This point lies 9 from (9, 9) on the line to the outer corner (-1, -3).
  expect_near(c.edge_arc_midpoint(), pt(3.2383, 2.0860));
  // The inner and outer midpoints share one line, from the inner centre (5, 7) to the outer corner
  // (-1, -3), so a cut between them is straight. The first is 4 from (5, 7), the second 10 from
  // (9, 7).
  expect_near(c.inner_arc_midpoint(), pt(2.9420, 3.5700));
  expect_near(c.outer_arc_midpoint(), pt(1.2260, 0.7100));
  EXPECT_TRUE(c.needs_filled_band());
  EXPECT_TRUE(c.continuous) << "solid strokes of one paint join whatever their widths";
}

struct BorrowCase {
  std::string_view name;
  double radius;
  double expected_before;
};

TEST(CornerGeometry, AnUnstrokedSideBorrowsOnlyAroundALargeRadius) {
  // The comparison is strict: at radius 5 the missing left side takes over the top's half width of
  // 1, while at radius 2, equal to the full thickness, it stays 0.
  const BorrowCase cases[] = {{"radius above the thickness", 5, 1}, {"radius equal to the thickness", 2, 0}};
  for (const BorrowCase& c : cases) {
    SCOPED_TRACE(c.name);
    SideStrokes strokes;
    strokes.top = solid(2);
    const Sides<std::optional<Abs>> halves{std::nullopt, Abs::pt(1), std::nullopt, std::nullopt};
    const CornerGeometry g = CornerGeometry::make(Corners<Abs>::splat(Abs::pt(c.radius)), halves,
                                                  {Abs::pt(100), Abs::pt(40)}, strokes, RectCorner::TopLeft);
    EXPECT_NEAR(g.width_before().to_pt(), c.expected_before, kTolerance);
    EXPECT_FALSE(g.continuous);
  }
}

TEST(CornerGeometry, ANegativeWidthMirrorsTheCorner) {
  const CornerGeometry c =
      CornerGeometry::make({}, {}, {Abs::pt(-50), Abs::pt(40)}, {}, RectCorner::TopRight);
  // The corner sits at x = -50, and inward now means towards zero, so the 7 is added to x rather
  // than taken away. At this corner the first argument runs down the right side and the second
  // along the top.
  expect_near(c.place(Abs::pt(3), Abs::pt(7)), pt(-50 + 7, 3));
}

TEST(CornerGeometry, DashedStrokesJoinOnlyWithTheSameCapAndThickness) {
  FixedStroke dashed = solid(2);
  dashed.dash = library::FixedDashPattern{{Abs::pt(3), Abs::pt(1)}, Abs::zero()};
  FixedStroke round = dashed;
  round.cap = LineCap::Round;
  FixedStroke empty = solid(2);
  empty.dash = library::FixedDashPattern{};
  const auto continuous = [](const FixedStroke& left, const FixedStroke& top) {
    SideStrokes strokes;
    strokes.left = left;
    strokes.top = top;
    return CornerGeometry::make({}, {}, {Abs::pt(10), Abs::pt(10)}, strokes, RectCorner::TopLeft).continuous;
  };
  EXPECT_TRUE(continuous(dashed, dashed));
  EXPECT_FALSE(continuous(dashed, round));
  // Caps and thickness matter only for dashed strokes; two solid ones join although both differ
  // here.
  EXPECT_TRUE(continuous(solid(2, library::colors::kBlack, LineCap::Round), solid(4)));
  EXPECT_FALSE(continuous(solid(2), empty)) << "no pattern and an empty one differ";
}

TEST(Arc, AQuarterCircleIsOneCubic) {
  Curve curve;
  arc_move(curve, pt(0, 10), pt(10, 10), pt(10, 0));
  // A move to the start, then the cubic. The assertion stops the test before items[1] is read from
  // a shorter list.
  ASSERT_EQ(curve.items.size(), 2u);
  const auto& cubic = std::get<CurveItem::Cubic>(curve.items[1].v);
  // A quarter circle's control arm is about 0.5523 of the radius, so from 10 it reaches 10 -
  // 5.5228 = 4.4772.
  expect_near(cubic.control1, pt(0, 4.4772));
  expect_near(cubic.control2, pt(4.4772, 0));
  expect_near(cubic.to, pt(10, 0));
}

struct RectCase {
  std::string_view name;
  Size size;
  Corners<Rel> radius;
  std::optional<Paint> fill;
  SideStrokes stroke;
  // Per shape: its path ("rect" for a plain rectangle), whether it is
  // filled and whether it is stroked.
  std::vector<std::tuple<std::string, bool, bool>> expected;
};

TEST(StyledRect, Table) {
  const Size wide{Abs::pt(100), Abs::pt(40)};
  const Paint black = library::colors::kBlack;
  const Paint red = library::Color(library::ProcessColor::luma(0.5));
  const SideStrokes none;
  const SideStrokes all2 = SideStrokes::splat(solid(2));
  const SideStrokes all4 = SideStrokes::splat(solid(4));
  SideStrokes top_only;
  top_only.top = solid(2);
  SideStrokes top_round;
  top_round.top = solid(2, black, LineCap::Round);
  SideStrokes top_square;
  top_square.top = solid(2, black, LineCap::Square);
  // Left and right are red, top and bottom black, so no two neighbours share a paint and the
  // outline breaks at all four corners.
  const SideStrokes mixed{solid(2, red), solid(2), solid(2, red), solid(2)};
  const Corners<Rel> half = Corners<Rel>::splat(Rel::from_ratio(library::Ratio(0.5)));

  // Bands can be checked by hand from half the thickness. With radius 3 and stroke 4 the path
  // radius is 3 - 2 = 1 and the outer edge lies at -2, while the inner radius would be negative,
  // so the inner corners are square at (2, 2). The inner edge runs against the outer one, which
  // keeps the middle unfilled. For the 50% row the limit is 40 / 2 + 1 = 21, less the half stroke
  // of 1, hence 20 on the path.
  const RectCase cases[] = {
      {"equal strokes, no rounding: one rectangle", wide, {}, black, all2, {{"rect", true, true}}},
      {"nothing at all is still one rectangle", wide, {}, std::nullopt, none, {{"rect", false, false}}},
      {"rounded fill without strokes", wide, radius_pt(5), black, none,
       {{"M 0,5 C 5,0 L 95,0 C 100,5 L 100,35 C 95,40 L 5,40 C 0,35 Z", true, false}}},
      {"a radius of 50% is clamped to half the short side plus half the stroke", wide, half, black, all2,
       {{"M 0,20 C 20,0 L 80,0 C 100,20 L 100,20 C 80,40 L 20,40 C 0,20 Z", true, false},
        {"M 20,0 L 80,0 C 100,20 L 100,20 C 80,40 L 20,40 C 0,20 L 0,20 C 20,0", false, true}}},
      {"one stroked run around, starting where the top-left arc ends, not closed", wide, radius_pt(10),
       std::nullopt, all2,
       {{"M 9,0 L 91,0 C 100,9 L 100,31 C 91,40 L 9,40 C 0,31 L 0,9 C 9,0", false, true}}},
      {"a radius below the thickness makes the run a filled band, its inner edge walked back", wide, radius_pt(3), black, all4,
       {{"M 0,1 C 1,0 L 99,0 C 100,1 L 100,39 C 99,40 L 1,40 C 0,39 Z", true, false},
        {"M 2,2 L 1,-2 L 99,-2 C 102,1 L 102,39 C 99,42 L 1,42 C -2,39 L -2,1 C 1,-2 L 2,2 L 2,38 L 98,38 L 98,2 Z",
         true, false}}},
      {"only the top stroked: a band from one corner to the next", wide, {}, std::nullopt, top_only,
       {{"M 0,1 L 0,-1 L 100,-1 L 100,1 Z", true, false}}},
      {"round caps bulge beyond both ends", wide, {}, std::nullopt, top_round,
       {{"M 0,1 C 0,-1 L 100,-1 C 100,1 Z", true, false}}},
      {"square caps reach a half width beyond both ends", wide, {}, std::nullopt, top_square,
       {{"M 0,1 L -1,1 L -1,-1 L 0,-1 L 100,-1 L 101,-1 L 101,1 L 100,1 Z", true, false}}},
      {"sides of two paints: four runs, the top first", wide, {}, std::nullopt, mixed,
       {{"M 1,1 L -1,-1 L 101,-1 L 99,1 Z", true, false},
        {"M 99,1 L 101,-1 L 101,41 L 99,39 Z", true, false},
        {"M 99,39 L 101,41 L -1,41 L 1,39 Z", true, false},
        {"M 1,39 L -1,41 L -1,-1 L 1,1 Z", true, false}}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Shape> shapes = styled_rect(c.size, c.radius, c.fill, c.stroke);
    // Must hold before the loop, which indexes the expected list by the shape's position.
    ASSERT_EQ(shapes.size(), c.expected.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      const auto& [path, filled, stroked] = c.expected[i];
      if (path == "rect") {
        EXPECT_TRUE(std::holds_alternative<library::RectGeometry>(shapes[i].geometry));
      } else {
        ASSERT_TRUE(std::holds_alternative<Curve>(shapes[i].geometry)) << i;
        EXPECT_EQ(describe(std::get<Curve>(shapes[i].geometry)), path) << i;
      }
      // A stroke drawn as a band counts as filled and not stroked, since its paint goes into the
      // fill of its own outline.
      EXPECT_EQ(shapes[i].fill.has_value(), filled) << i;
      EXPECT_EQ(shapes[i].stroke.has_value(), stroked) << i;
    }
  }
  // The bands of differently painted sides carry their own paints.
  const std::vector<Shape> runs = styled_rect(wide, {}, std::nullopt, mixed);
  // Runs come in the order top, right, bottom, left, so the first is black and the second red.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(*runs[0].fill, black);
  EXPECT_EQ(*runs[1].fill, red);
}

}  // namespace
}  // namespace selvo::layout::inline_
