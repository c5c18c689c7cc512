// Shape geometry: the rectangle and ellipse paths, translation, and the
// boxes of paths with and without a stroke (joins, caps, dashes), against
// values worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/visualize/shape.hpp"

namespace selvo::library {
namespace geometry_test {

Point pt(double x, double y) { return {Abs::pt(x), Abs::pt(y)}; }

const double kRoot5 = std::sqrt(5.0);

struct Box {
  double x0, y0, x1, y1;  // in points
};

void expect_box(const Rect& rect, Box box) {
  // A thousandth of a point: far above the flattening tolerance, far below
  // what any case tells apart.
  constexpr double kEps = 1e-3;
  EXPECT_NEAR(rect.min.x.to_pt(), box.x0, kEps);
  EXPECT_NEAR(rect.min.y.to_pt(), box.y0, kEps);
  EXPECT_NEAR(rect.max.x.to_pt(), box.x1, kEps);
  EXPECT_NEAR(rect.max.y.to_pt(), box.y1, kEps);
}

Curve polyline(std::vector<Point> points, bool closed = false) {
  Curve curve;
  curve.move_to(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) curve.line_to(points[i]);
  if (closed) curve.close();
  return curve;
}

FixedStroke stroke(double thickness, LineJoin join = LineJoin::Miter, LineCap cap = LineCap::Butt,
                   double miter_limit = 4) {
  FixedStroke out;
  out.thickness = Abs::pt(thickness);
  out.join = join;
  out.cap = cap;
  out.miter_limit = miter_limit;
  return out;
}

FixedDashPattern dashes(std::vector<double> lengths, double phase) {
  FixedDashPattern pattern;
  for (double l : lengths) pattern.array.push_back(Abs::pt(l));
  pattern.phase = Abs::pt(phase);
  return pattern;
}

TEST(CurvePaths, Rectangle) {
  const Curve empty = Curve::rect({});
  ASSERT_EQ(empty.items.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(empty.items[i].v.index() == 0 ? std::get<CurveItem::Move>(empty.items[i].v).to
                                            : std::get<CurveItem::Line>(empty.items[i].v).to,
              Point::zero());
  }
  EXPECT_TRUE(std::holds_alternative<CurveItem::Close>(empty.items[4].v));

  const Curve rect = Curve::rect({Abs::pt(20), Abs::pt(10)});
  EXPECT_EQ(rect, polyline({pt(0, 0), pt(20, 0), pt(20, 10), pt(0, 10)}, true));
}

TEST(CurvePaths, EllipseOfHundredByFifty) {
  const Curve ellipse = Curve::ellipse({Abs::pt(100), Abs::pt(50)});
  ASSERT_EQ(ellipse.items.size(), 5u);
  EXPECT_EQ(std::get<CurveItem::Move>(ellipse.items[0].v).to, pt(0, 25));
  const double k = 0.551784;
  const CurveItem::Cubic* first = std::get_if<CurveItem::Cubic>(&ellipse.items[1].v);
  ASSERT_NE(first, nullptr);
  EXPECT_NEAR(first->control1.x.to_pt(), 0, 1e-9);
  EXPECT_NEAR(first->control1.y.to_pt(), 25 - k * 25, 1e-9);
  EXPECT_NEAR(first->control2.x.to_pt(), 50 - k * 50, 1e-9);
  EXPECT_NEAR(first->control2.y.to_pt(), 0, 1e-9);
  const Point ends[] = {pt(50, 0), pt(100, 25), pt(50, 50), pt(0, 25)};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* cubic = std::get_if<CurveItem::Cubic>(&ellipse.items[i + 1].v);
    ASSERT_NE(cubic, nullptr) << i;
    EXPECT_NEAR(cubic->to.x.to_pt(), ends[i].x.to_pt(), 1e-9) << i;
    EXPECT_NEAR(cubic->to.y.to_pt(), ends[i].y.to_pt(), 1e-9) << i;
  }
  // The box is the ellipse's own, without its control points' overshoot.
  expect_box(ellipse.bbox(), {0, 0, 100, 50});
}

TEST(CurvePaths, Translate) {
  Curve curve;
  curve.move_to(pt(1, 1));
  curve.line_to(pt(2, 3));
  curve.cubic_to(pt(4, 5), pt(6, 7), pt(8, 9));
  curve.close();
  Curve same = curve;
  same.translate(Point::zero());
  EXPECT_EQ(same, curve);

  curve.translate(pt(1, 2));
  Curve moved;
  moved.move_to(pt(2, 3));
  moved.line_to(pt(3, 5));
  moved.cubic_to(pt(5, 7), pt(7, 9), pt(9, 11));
  moved.close();
  EXPECT_EQ(curve, moved);
}

TEST(PathBoxes, WithoutStroke) {
  Curve cubic;
  cubic.move_to(pt(0, 0));
  cubic.cubic_to(pt(0, 100), pt(100, 100), pt(100, 0));
  Curve only_move;
  only_move.move_to(pt(5, 5));
  // Moves between subpaths paint nothing.
  Curve two = polyline({pt(1, 1), pt(2, 2)});
  two.move_to(pt(-50, -50));
  two.move_to(pt(3, 0));
  two.line_to(pt(4, 1));
  struct Case {
    const char* label;
    Geometry geometry;
    Box box;
  } cases[] = {
      {"line", LineGeometry{pt(-10, 5)}, {-10, 0, 0, 5}},
      {"rect", RectGeometry{{Abs::pt(20), Abs::pt(-10)}}, {0, -10, 20, 0}},
      {"cubic's extreme, not its controls", cubic, {0, 0, 100, 75}},
      {"empty curve", Curve{}, {0, 0, 0, 0}},
      {"only a move", only_move, {0, 0, 0, 0}},
      {"moves between subpaths", two, {1, 0, 4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_box(bbox(c.geometry), c.box);
  }
}

TEST(PathBoxes, LinesAndRectanglesWithStroke) {
  const double n = 1 / kRoot5;  // the segment's normal is (n, 2n)
  struct Case {
    const char* label;
    Geometry geometry;
    FixedStroke pen;
    Box box;
  } cases[] = {
      {"butt", LineGeometry{pt(-10, 5)}, stroke(2), {-10 - n, -2 * n, n, 5 + 2 * n}},
      // Each end reaches 1pt further along the segment, (-2n, n).
      {"square", LineGeometry{pt(-10, 5)}, stroke(2, LineJoin::Miter, LineCap::Square),
       {-10 - 3 * n, -3 * n, 3 * n, 5 + 3 * n}},
      {"round", LineGeometry{pt(-10, 5)}, stroke(2, LineJoin::Miter, LineCap::Round), {-11, -1, 1, 6}},
      // A line's own dash and join do not count.
      {"dash ignored", LineGeometry{pt(-10, 5)},
       [] {
         FixedStroke s = stroke(2);
         s.dash = dashes({1, 100}, 0);
         return s;
       }(),
       {-10 - n, -2 * n, n, 5 + 2 * n}},
      {"zero length", LineGeometry{Point::zero()}, stroke(2, LineJoin::Miter, LineCap::Round), {0, 0, 0, 0}},
      {"rect", RectGeometry{{Abs::pt(20), Abs::pt(-10)}}, stroke(2), {-1, -11, 21, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_box(bbox(c.geometry, &c.pen), c.box);
  }
}

// A thick stroke of 10pt along (0, 0) → (100, 0) → (0, 50): the corner at
// (100, 0) turns back sharply. The second segment runs along (-2, 1)/√5, so
// its outer side lies √5 beyond it along (1, 2)/√5; the miter's tip lies
// where that side meets y = -5, at x = 100 + 5(2 + √5), and is
// 1/sin(atan(1/2)/2) ≈ 4.35 times as long as the stroke is wide.
TEST(PathBoxes, JoinsAndCaps) {
  const Curve sharp = polyline({pt(0, 0), pt(100, 0), pt(0, 50)});
  const double tip = 100 + 5 * (2 + kRoot5);
  const double bevel = 100 + kRoot5;
  struct Case {
    const char* label;
    FixedStroke pen;
    Box box;
  } cases[] = {
      {"miter within the limit", stroke(10, LineJoin::Miter, LineCap::Butt, 10), {-kRoot5, -5, tip, 50 + 2 * kRoot5}},
      {"miter over the limit bevels", stroke(10, LineJoin::Miter), {-kRoot5, -5, bevel, 50 + 2 * kRoot5}},
      {"bevel", stroke(10, LineJoin::Bevel, LineCap::Butt, 10), {-kRoot5, -5, bevel, 50 + 2 * kRoot5}},
      // The arc from straight up over straight right to the second side.
      {"round join", stroke(10, LineJoin::Round), {-kRoot5, -5, 105, 50 + 2 * kRoot5}},
      // The start reaches to x = -5; the end 5pt further along (-2, 1)/√5.
      {"square caps", stroke(10, LineJoin::Bevel, LineCap::Square), {-3 * kRoot5, -5, bevel, 50 + 3 * kRoot5}},
      // Half discs: left of the start, left of and below the end.
      {"round caps", stroke(10, LineJoin::Bevel, LineCap::Round), {-5, -5, bevel, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_box(sharp.bbox(&c.pen), c.box);
  }

  // A closed subpath joins at its start instead of capping it.
  const Curve square = polyline({pt(0, 0), pt(100, 0), pt(100, 100), pt(0, 100)}, true);
  const FixedStroke round_caps = stroke(10, LineJoin::Bevel, LineCap::Round);
  expect_box(square.bbox(&round_caps), {-5, -5, 105, 105});
  const FixedStroke miter = stroke(10, LineJoin::Miter);
  expect_box(square.bbox(&miter), {-5, -5, 105, 105});
}

TEST(PathBoxes, Curves) {
  // The pen sweeps the cubic: its extreme y (75) plus half the width.
  Curve cubic;
  cubic.move_to(pt(0, 0));
  cubic.cubic_to(pt(0, 100), pt(100, 100), pt(100, 0));
  const FixedStroke butt = stroke(10);
  expect_box(cubic.bbox(&butt), {-5, 0, 105, 80});
  // A circle of radius 50 stroked 10pt wide: 5pt beyond the circle, within
  // the small error of the four-segment approximation.
  const Curve circle = Curve::ellipse({Abs::pt(100), Abs::pt(100)});
  const Rect box = circle.bbox(&butt);
  EXPECT_NEAR(box.min.x.to_pt(), -5, 0.05);
  EXPECT_NEAR(box.max.y.to_pt(), 105, 0.05);
}

TEST(PathBoxes, Dashes) {
  const Curve line = polyline({pt(0, 0), pt(100, 0)});
  auto dashed = [](LineCap cap, FixedDashPattern pattern) {
    FixedStroke s = stroke(2, LineJoin::Miter, cap);
    s.dash = std::move(pattern);
    return s;
  };
  struct Case {
    const char* label;
    FixedStroke pen;
    Box box;
  } cases[] = {
      // Dashes on [0, 10], [20, 30], ... [80, 90].
      {"butt", dashed(LineCap::Butt, dashes({10, 10}, 0)), {0, -1, 90, 1}},
      {"square", dashed(LineCap::Square, dashes({10, 10}, 0)), {-1, -1, 91, 1}},
      // The phase shifts the dashes to [0, 5], [15, 25], ... [95, 100].
      {"phase", dashed(LineCap::Butt, dashes({10, 10}, 5)), {0, -1, 100, 1}},
      // An odd array repeats with dashes and gaps swapped: dash 10, gap 50,
      // dash 30, gap 10.
      {"odd array", dashed(LineCap::Butt, dashes({10, 50, 30}, 0)), {0, -1, 90, 1}},
      // Dashes of no length are dots where a cap paints, one every 10pt
      // from 0 to 100.
      {"round dots", dashed(LineCap::Round, dashes({0, 10}, 0)), {-1, -1, 101, 1}},
      {"butt dots paint nothing", dashed(LineCap::Butt, dashes({0, 10}, 0)), {0, 0, 0, 0}},
      // A pattern without length draws solid, as the PDF writer draws it.
      {"all zero", dashed(LineCap::Butt, dashes({0, 0}, 0)), {0, -1, 100, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expect_box(line.bbox(&c.pen), c.box);
  }

  // Around a closed triangle whose start is the sharp corner of the
  // joins test: the last dash (the pattern is on at the end) runs over the
  // start into the first one, so the corner gets its miter, not two caps.
  const Curve triangle = polyline({pt(100, 0), pt(0, 50), pt(0, 0)}, true);
  FixedStroke pen = stroke(10, LineJoin::Miter, LineCap::Butt, 10);
  pen.dash = dashes({30, 10}, 5);
  EXPECT_NEAR(triangle.bbox(&pen).max.x.to_pt(), 100 + 5 * (2 + kRoot5), 1e-3);
}

// A pattern far finer than its path ends after a bounded walk, with a box
// that holds every dash the path could carry.
TEST(PathBoxes, TooManyDashes) {
  const Curve line = polyline({pt(0, 0), pt(100000, 0)});
  FixedStroke pen = stroke(2, LineJoin::Miter, LineCap::Square);
  pen.dash = dashes({1e-6, 1e-6}, 0);
  const Rect box = line.bbox(&pen);
  EXPECT_LE(box.min.x.to_pt(), -1);
  EXPECT_GE(box.max.x.to_pt(), 100001);
  EXPECT_LE(box.min.y.to_pt(), -1);
  EXPECT_GE(box.max.y.to_pt(), 1);
}

TEST(Shapes, DebugForm) {
  Shape shape{RectGeometry{{Abs::pt(2), Abs::pt(1)}}, std::nullopt, FillRule::EvenOdd, std::nullopt};
  EXPECT_EQ(debug(shape), "Shape { geometry: Rect(Size(2.0pt, 1.0pt)), fill: None, fill_rule: EvenOdd, stroke: None }");
  Curve curve = polyline({pt(0, 0), pt(1, 0)}, true);
  EXPECT_EQ(debug(curve), "Curve [Move(Point(0.0pt, 0.0pt)), Line(Point(1.0pt, 0.0pt)), Close]");
  FixedStroke pen;
  pen.dash = dashes({1}, 0);
  EXPECT_EQ(debug(pen).find("thickness: 1.0pt, cap: Butt, join: Miter, dash: Some(DashPattern { array: [1.0pt], "
                            "phase: 0.0pt }), miter_limit: 4.0 }"),
            debug(pen).find("thickness"));
}

}  // namespace geometry_test
}  // namespace selvo::library
