// Styled rectangles: the geometry of one corner, arcs as cubic segments, and
// the shapes a rectangle with fill, side strokes and radii is drawn with.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "selvo/layout/shapes.hpp"
#include "selvo/library/layout/payload.hpp"
#include "support/golden.hpp"

namespace selvo::layout {
namespace shapes_test {

using library::Corners;
using library::Curve;
using library::CurveItem;
using library::FixedStroke;
using library::LineCap;
using library::Point;
using library::Shape;

// Checks rounded-rectangle geometry against fixed numbers: the radii, centres and arc midpoints of
// one corner, then the shapes built from them, then a background added to a frame. Side strokes
// are listed left, top, right, bottom, and corner geometry is built from radii, half widths, size
// and strokes together. The corner table is compared with a golden file, while shape lists are
// compared as short strings of path letters.
Abs pt(double value) { return Abs::pt(value); }

void expect_point(Point actual, double x, double y, const std::string& what) {
  EXPECT_NEAR(actual.x.to_pt(), x, 1e-3) << what;
  EXPECT_NEAR(actual.y.to_pt(), y, 1e-3) << what;
}

FixedStroke stroke(double thickness, LineCap cap = LineCap::Butt) {
  FixedStroke out;
  out.thickness = pt(thickness);
  out.cap = cap;
  return out;
}

TEST(CornerGeometry, QuarterArcControlPoints) {
  Curve curve;
  // A quarter circle of radius 10 from (0, 10) around (10, 10) to (10, 0). The handles are about
  // 0.5523 of the radius long, so the first control point has y = 10 - 5.5228 = 4.4772.
  arc_move(curve, {pt(0), pt(10)}, {pt(10), pt(10)}, {pt(10), pt(0)});
  ASSERT_EQ(curve.items.size(), 2u);
  const auto& cubic = std::get<CurveItem::Cubic>(curve.items[1].v);
  expect_point(cubic.control1, 0, 4.4772, "first control");
  expect_point(cubic.control2, 4.4772, 0, "second control");
}

TEST(CornerGeometry, StrokesOfDifferentWidthsAtARoundedCorner) {
  // The left side is 2pt and the top 6pt, so the half widths are 1 and 3 and the outer edges meet
  // at (-1, -3).
  const FixedSideStrokes strokes{stroke(2), stroke(6), std::nullopt, std::nullopt};
  const Corners<Abs> radii{pt(10), pt(0), pt(0), pt(0)};
  const CornerGeometry g = CornerGeometry::make(radii, half_widths(strokes), {pt(100), pt(40)}, strokes,
                                                RectCorner::TopLeft);
  // The given radius 10 belongs to the outer edge. The centre line loses the smaller half width,
  // 10 - 1 = 9, and the inner edge loses twice the larger one, 10 - 6 = 4.
  EXPECT_EQ(g.edge_radius(), pt(9));
  EXPECT_EQ(g.inner_radius(), pt(4));
  // Each centre lies one radius in from its own edges: outer (-1 + 10, -3 + 10), centre line (0 +
  // 9, 0 + 9), inner (1 + 4, 3 + 4).
  expect_point(g.outer_arc_center(), 9, 7, "outer centre");
  expect_point(g.edge_arc_center(), 9, 9, "edge centre");
  expect_point(g.inner_arc_center(), 5, 7, "inner centre");
  // This midpoint and the inner one lie on the line from their own centre to the outer corner (-1,
  // -3). Here the direction is (-10, -12), and 9pt along it from (9, 9) gives (3.2383, 2.0860).
  expect_point(g.edge_arc_midpoint(), 3.2383, 2.0860, "edge midpoint");
  expect_point(g.inner_arc_midpoint(), 2.9420, 3.5700, "inner midpoint");
  // The outer midpoint is where the line from the inner centre (5, 7) to the corner (-1, -3)
  // crosses the outer arc; the outer arc's own centre is not on that line.
  expect_point(g.outer_arc_midpoint(), 1.2260, 0.7100, "outer midpoint");
  EXPECT_TRUE(g.needs_filled_band());
}

TEST(CornerGeometry, BorrowedWidthsBandsAndMirroring) {
  struct Case {
    std::string name;
    FixedSideStrokes strokes;
    double radius;
    double width;
    RectCorner corner;
    double before;  // the effective half width of the side before
    bool band;
  };
  // A missing stroke takes its neighbour's half width only if the radius exceeds the neighbour's
  // thickness: 5 > 2 borrows 1, a radius of 2 leaves 0. The first row expects a band although both
  // widths are then 1. With 3pt halves the centre line's radius decides: 5 - 3 = 2 is below 3, 6 -
  // 3 = 3 is not.
  const std::vector<Case> cases = {
      {"an unstroked side borrows below a larger radius", {std::nullopt, stroke(2), std::nullopt, std::nullopt},
       5, 100, RectCorner::TopLeft, 1, true},
      {"not when the radius is only the thickness", {std::nullopt, stroke(2), std::nullopt, std::nullopt},
       2, 100, RectCorner::TopLeft, 0, true},
      {"equal 3pt halves with radius 5: a band", {stroke(6), stroke(6), std::nullopt, std::nullopt}, 5, 100,
       RectCorner::TopLeft, 3, true},
      {"equal 3pt halves with radius 6: a path", {stroke(6), stroke(6), std::nullopt, std::nullopt}, 6, 100,
       RectCorner::TopLeft, 3, false},
      {"no strokes: no band", {}, 6, 100, RectCorner::TopLeft, 0, false},
  };
  for (const Case& c : cases) {
    const Corners<Abs> radii{pt(c.radius), pt(c.radius), pt(c.radius), pt(c.radius)};
    const CornerGeometry g =
        CornerGeometry::make(radii, half_widths(c.strokes), {pt(c.width), pt(40)}, c.strokes, c.corner);
    EXPECT_EQ(g.width_before(), pt(c.before)) << c.name;
    EXPECT_EQ(g.needs_filled_band(), c.band) << c.name;
  }
  // A negative width mirrors the top-right corner to the left.
  const CornerGeometry mirrored = CornerGeometry::make({}, {}, {pt(-50), pt(40)}, {}, RectCorner::TopRight);
  // The corner sits at x = -50. The second argument runs along the top edge back towards the
  // origin, -50 + 4 = -46, and the first becomes the distance down.
  expect_point(mirrored.place(pt(3), pt(4)), -46, 3, "mirrored");
}

TEST(CornerGeometry, WhichStrokesContinueThroughACorner) {
  FixedStroke dashed = stroke(2);
  dashed.dash = library::FixedDashPattern{{pt(1), pt(1)}, pt(0)};
  FixedStroke dashed_round = dashed;
  dashed_round.cap = LineCap::Round;
  FixedStroke empty_dash = stroke(2);
  // A dash that is present but has no lengths, which the corner must not treat as equal to having
  // no dash.
  empty_dash.dash = library::FixedDashPattern{};
  struct Case {
    std::string name;
    std::optional<FixedStroke> before;
    std::optional<FixedStroke> after;
    bool continuous;
  };
  // Solid strokes may differ in thickness and cap, but the cap counts once both are dashed. Two
  // absent strokes are continuous too, so that answer alone does not mean anything is drawn.
  const std::vector<Case> cases = {
      {"solid strokes of different thickness and cap", stroke(2), stroke(4, LineCap::Round), true},
      {"dashed strokes differing in cap", dashed, dashed_round, false},
      {"no dash against an empty dash array", stroke(2), empty_dash, false},
      {"one side unstroked", std::nullopt, stroke(2), false},
      {"both unstroked", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const FixedSideStrokes strokes{c.before, c.after, std::nullopt, std::nullopt};
    const CornerGeometry g =
        CornerGeometry::make({}, half_widths(strokes), {pt(100), pt(40)}, strokes, RectCorner::TopLeft);
    EXPECT_EQ(g.continuous(), c.continuous) << c.name;
  }
}

// Every corner of a 100 x 40 rectangle for equal and unequal side strokes:
// the radii of the outer edge, the centre line and the inner edge, their
// centres, the effective half widths, whether the strokes run on through
// the corner, and whether a solid run there must be a filled band.
TEST(CornerGeometry, TableOfEqualAndUnequalStrokes) {
  FixedStroke dashed = stroke(2);
  dashed.dash = library::FixedDashPattern{{pt(1), pt(1)}, pt(0)};
  FixedStroke red = stroke(2);
  red.paint = library::Color(library::ProcessColor::rgb(1, 0, 0));
  struct Case {
    std::string name;
    FixedSideStrokes strokes;
    double radius;
  };
  const auto all = [](const FixedStroke& s) { return FixedSideStrokes{s, s, s, s}; };
  const std::vector<Case> cases = {
      {"equal 2pt strokes, radius 10", all(stroke(2)), 10},
      {"equal 2pt strokes, no radius", all(stroke(2)), 0},
      {"2pt left and right, 6pt top and bottom, radius 10",
       {stroke(2), stroke(6), stroke(2), stroke(6)}, 10},
      {"only the top stroked (4pt), radius 6", {std::nullopt, stroke(4), std::nullopt, std::nullopt}, 6},
      {"a red top between black sides, radius 5", {stroke(2), red, stroke(2), stroke(2)}, 5},
      {"a dashed left beside solid sides, radius 5", {dashed, stroke(2), stroke(2), stroke(2)}, 5},
      {"a 12pt stroke around a radius of 4", all(stroke(12)), 4},
  };
  const auto number = [](Abs value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", value.to_pt());
    return std::string(buffer);
  };
  const auto point = [&](Point p) { return "(" + number(p.x) + ", " + number(p.y) + ")"; };
  // The order must match the values of RectCorner, since k both indexes this array and is cast to
  // the enum.
  static const char* const kNames[] = {"top-left", "top-right", "bottom-right", "bottom-left"};
  std::string out;
  for (const Case& c : cases) {
    const Size size{pt(100), pt(40)};
    const RatioAbs r{library::Ratio(0), pt(c.radius)};
    const Corners<Abs> radii = clamp_radii({r, r, r, r}, size, c.strokes);
    out += "## " + c.name + "\n";
    for (int k = 0; k < 4; ++k) {
      const CornerGeometry g =
          CornerGeometry::make(radii, half_widths(c.strokes), size, c.strokes, static_cast<RectCorner>(k));
      out += std::string(kNames[k]) + ": radii " + number(g.outer_radius()) + " / " + number(g.edge_radius()) +
             " / " + number(g.inner_radius()) + ", centres " + point(g.outer_arc_center()) + " " +
             point(g.edge_arc_center()) + " " + point(g.inner_arc_center()) + ", widths " +
             number(g.width_before()) + " " + number(g.width_after()) +
             (g.continuous() ? ", continuous" : ", cut") + (g.needs_filled_band() ? ", band" : "") + "\n";
    }
  }
  // All rows form one text, so adding or reordering a case changes the golden file even if the
  // geometry stays the same.
  testing::expect_golden("corner_geometry.txt", out);
}

// Each shape as "rect", "fill:<items>" or "band:<items>"/"path:<items>"
// where items count the path's moves (M), lines (L), cubics (C) and closes.
std::string describe(const std::vector<Shape>& shapes) {
  std::string out;
  for (const Shape& shape : shapes) {
    if (!out.empty()) out += " ";
    // A rectangle is reported by kind alone, so the "rect" rows do not check its fill or stroke.
    if (std::holds_alternative<library::RectGeometry>(shape.geometry)) {
      out += "rect";
      continue;
    }
    // Bands are filled areas too, so only the paint tells them from the background: strokes keep
    // their default black and the cases fill with red. A case with a black fill would be labelled
    // as a band.
    out += shape.stroke ? "path:" : (shape.fill && shape.fill->color() &&
                                             *shape.fill->color() == library::Color(library::colors::kBlack)
                                         ? "band:"
                                         : "fill:");
    for (const CurveItem& item : std::get<Curve>(shape.geometry).items) {
      // The variant index picks the letter, so the string must follow the order of the
      // alternatives.
      out += "MLCZ"[item.v.index()];
    }
  }
  return out;
}

TEST(StyledRect, ShapesPerStrokesAndRadii) {
  const library::Paint red = library::Color(library::ProcessColor::rgb(1, 0, 0));
  auto all = [](double points) {
    const RatioAbs r{library::Ratio(0), pt(points)};
    return ResolvedCorners{r, r, r, r};
  };
  auto sides = [](std::optional<FixedStroke> s) { return FixedSideStrokes{s, s, s, s}; };
  // The same 4pt width and 3pt radius as the band row, so the dash is what turns the band into a
  // path.
  FixedStroke dashed = stroke(4);
  dashed.dash = library::FixedDashPattern{{pt(1), pt(1)}, pt(0)};
  struct Case {
    std::string name;
    std::optional<library::Paint> fill;
    FixedSideStrokes strokes;
    ResolvedCorners radius;
    std::string expected;
  };
  // In the rounded band row the inner edge has no radius left, as 3 - 4 is below zero, so the four
  // cubics are the outer corners and the inner outline is lines only.
  const std::vector<Case> cases = {
      {"four equal strokes, no radius: one rectangle", red, sides(stroke(2)), all(0), "rect"},
      {"nothing at all: still one rectangle", std::nullopt, {}, all(0), "rect"},
      {"a fill with radius 5: the outline only", red, {}, all(5), "fill:MCLCLCLCZ"},
      {"one stroke around with radius 10: the fill, then one open path", red, sides(stroke(2)), all(10),
       "fill:MCLCLCLCZ path:MLCLCLCLC"},
      {"a 4pt stroke around a 3pt radius: a band on top", red, sides(stroke(4)), all(3),
       "fill:MCLCLCLCZ band:MLLCLCLCLCLLLLZ"},
      {"a dashed stroke never makes a band", std::nullopt, sides(dashed), all(3), "path:MLCLCLCLC"},
      {"only the top stroked, no radius: one band", std::nullopt,
       {std::nullopt, stroke(2), std::nullopt, std::nullopt}, all(0), "band:MLLLZ"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(styled_rect({pt(100), pt(40)}, c.radius, c.fill, c.strokes)), c.expected) << c.name;
  }
}

TEST(StyledRect, OnlyTheTopStrokedIsTheBandAlongTheTop) {
  const FixedSideStrokes strokes{std::nullopt, stroke(2), std::nullopt, std::nullopt};
  const std::vector<Shape> shapes = styled_rect({pt(100), pt(40)}, {}, std::nullopt, strokes);
  ASSERT_EQ(shapes.size(), 1u);
  const Curve& curve = std::get<Curve>(shapes[0].geometry);
  // A 2pt stroke is centred on the edge y = 0, so it covers -1 to 1 over the full width of 100.
  // The fifth item closes the path and is left out of the loop.
  const std::vector<std::pair<double, double>> points{{0, 1}, {0, -1}, {100, -1}, {100, 1}};
  ASSERT_EQ(curve.items.size(), 5u);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Point to = std::visit(
        [](const auto& item) -> Point {
          // Items without an end point give the origin. No expected point is the origin, so such
          // an item in the wrong place fails the comparison.
          if constexpr (requires { item.to; }) {
            return item.to;
          } else {
            return Point::zero();
          }
        },
        curve.items[i].v);
    expect_point(to, points[i].first, points[i].second, "point " + std::to_string(i));
  }
}

TEST(StyledRect, RadiiAreClampedToHalfTheSmallerSide) {
  const FixedSideStrokes strokes{stroke(2), stroke(2), stroke(2), stroke(2)};
  const RatioAbs half{library::Ratio(0.5), Abs::zero()};
  const RatioAbs big{library::Ratio(0), pt(30)};
  // The limit is 40 / 2 = 20 plus the 1pt half width, because the radius is that of the outer
  // edge, which lies 1pt outside the rectangle. The ratio and the fixed 30pt both end at 21.
  EXPECT_EQ(clamp_radii({half, half, half, half}, {pt(100), pt(40)}, strokes).top_left, pt(21));
  EXPECT_EQ(clamp_radii({big, big, big, big}, {pt(100), pt(40)}, strokes).bottom_right, pt(21));
}

TEST(StyledRect, BackgroundGrowsByTheOutsetBeneathTheContents) {
  Frame frame = Frame::soft({pt(50), pt(20)});
  frame.push({}, library::shape_item(Shape{library::LineGeometry{{pt(1), pt(1)}}, std::nullopt,
                                           library::FillRule::NonZero, stroke(1)}));
  const RatioAbs two{library::Ratio(0), pt(2)};
  fill_and_stroke(frame, library::Paint(library::Color(library::colors::kBlack)), {}, {two, two, two, two}, {},
                  library::Span::detached());
  ASSERT_EQ(frame.item_count(), 2u);
  // An outset of 2pt on each side moves the background to (-2, -2) and makes it 50 + 4 by 20 + 4.
  // It must come first, ahead of the line pushed earlier, because later items are painted over
  // earlier ones.
  expect_point(frame.items()[0].first, -2, -2, "background origin");
  const auto* shape = library::payload_as<Shape>(get<library::ShapeItem>(frame.items()[0].second.v).shape);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(std::get<library::RectGeometry>(shape->geometry).size, (Size{pt(54), pt(24)}));
  EXPECT_TRUE(std::holds_alternative<library::LineGeometry>(
      library::payload_as<Shape>(get<library::ShapeItem>(frame.items()[1].second.v).shape)->geometry));
}

}  // namespace shapes_test
}  // namespace selvo::layout
