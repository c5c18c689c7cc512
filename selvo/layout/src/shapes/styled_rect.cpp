// Styled rectangles: corner geometry, arcs, stroke runs and backgrounds.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "finite.hpp"
#include "selvo/layout/shapes.hpp"
#include "selvo/library/layout/payload.hpp"

namespace selvo::layout {

using library::Curve;
using library::FixedStroke;
using library::LineCap;
using library::Point;
using library::Shape;

namespace {

Point sum(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point diff(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point scaled(Point p, double f) { return {p.x * f, p.y * f}; }
double dot(Point a, Point b) { return a.x.to_raw() * b.x.to_raw() + a.y.to_raw() * b.y.to_raw(); }
double length(Point p) { return std::sqrt(dot(p, p)); }
// The unit vector of `p`; the zero vector stays zero.
Point unit(Point p) {
  const double len = length(p);
  return len > 0 ? scaled(p, 1.0 / len) : Point::zero();
}

// The arc's cubic after the current point `start`.
void arc_cubic(Curve& curve, Point start, Point centre, Point end) {
  const Point a = diff(start, centre);
  const Point b = diff(end, centre);
  const double q1 = dot(a, a);
  const double q2 = q1 + dot(a, b);
  const double cross = a.x.to_raw() * b.y.to_raw() - a.y.to_raw() * b.x.to_raw();
  const double k = nan_to_zero(4.0 / 3.0 * (std::sqrt(2.0 * q1 * q2) - q2) / cross);
  const double kk = finite_or_zero(k);
  curve.cubic_to(sum(start, scaled(Point{-a.y, a.x}, kk)), sum(end, scaled(Point{b.y, -b.x}, kk)), end);
}

// The sides after and before each corner, clockwise from the top-left.
template <class T>
const T& side_after(const library::Sides<T>& sides, RectCorner corner) {
  switch (corner) {
    case RectCorner::TopLeft: return sides.top;
    case RectCorner::TopRight: return sides.right;
    case RectCorner::BottomRight: return sides.bottom;
    case RectCorner::BottomLeft: return sides.left;
  }
  return sides.top;
}
template <class T>
const T& side_before(const library::Sides<T>& sides, RectCorner corner) {
  switch (corner) {
    case RectCorner::TopLeft: return sides.left;
    case RectCorner::TopRight: return sides.top;
    case RectCorner::BottomRight: return sides.right;
    case RectCorner::BottomLeft: return sides.bottom;
  }
  return sides.left;
}

Abs corner_radius(const library::Corners<Abs>& radii, RectCorner corner) {
  switch (corner) {
    case RectCorner::TopLeft: return radii.top_left;
    case RectCorner::TopRight: return radii.top_right;
    case RectCorner::BottomRight: return radii.bottom_right;
    case RectCorner::BottomLeft: return radii.bottom_left;
  }
  return radii.top_left;
}

RectCorner next(RectCorner corner) {
  return static_cast<RectCorner>((static_cast<int>(corner) + 1) % 4);
}

// Whether one run can carry the strokes of the sides before and after a
// corner: solid strokes need equal paints; dashed ones also equal dashes,
// caps and thicknesses.
bool strokes_continue(const std::optional<FixedStroke>& before, const std::optional<FixedStroke>& after) {
  if (!before && !after) return true;
  if (!before || !after) return false;
  if (!(before->paint == after->paint) || before->dash != after->dash) return false;
  const bool solid = !before->dash || before->dash->array.empty();
  return solid || (before->cap == after->cap && before->thickness == after->thickness);
}

// A corner's outer and inner radius and effective half widths after and
// before it.
struct CornerMeasures {
  Abs r;
  Abs i;
  Abs a;
  Abs b;
};
CornerMeasures measures(const CornerGeometry& g) {
  return {g.outer_radius(), g.inner_radius(), g.width_after(), g.width_before()};
}

bool is_solid(const FixedStroke& stroke) { return !stroke.dash || stroke.dash->array.empty(); }

// A cap from `from` to `to` (the two ends of a cut across the band), bulging
// away from the run by the half width `s`.
void cap(Curve& curve, LineCap kind, Point from, Point to, Abs s) {
  const Point d = diff(to, from);
  const Point n = unit(Point{d.y, -d.x});
  if (kind == LineCap::Square) {
    curve.line_to(sum(from, scaled(n, s.to_raw())));
    curve.line_to(sum(to, scaled(n, s.to_raw())));
    curve.line_to(to);
    return;
  }
  // Round: a half circle about the cut's midpoint moved one raw unit
  // towards the run, which keeps the arc formula's sense defined.
  const Point centre = diff(scaled(sum(from, to), 0.5), n);
  arc_cubic(curve, from, centre, to);
}

}  // namespace

HalfWidths half_widths(const FixedSideStrokes& strokes) {
  return strokes.map([](const std::optional<FixedStroke>& stroke) -> std::optional<Abs> {
    if (!stroke) return std::nullopt;
    return stroke->thickness / 2.0;
  });
}

void arc_line(Curve& curve, Point start, Point centre, Point end) {
  curve.line_to(start);
  arc_cubic(curve, start, centre, end);
}

void arc_move(Curve& curve, Point start, Point centre, Point end) {
  curve.move_to(start);
  arc_cubic(curve, start, centre, end);
}

CornerGeometry CornerGeometry::make(const library::Corners<Abs>& radii, const HalfWidths& halves,
                                    Size size, const FixedSideStrokes& strokes, RectCorner corner) {
  CornerGeometry out;
  out.half_after_ = side_after(halves, corner);
  out.half_before_ = side_before(halves, corner);
  out.outer_radius_ = corner_radius(radii, corner);
  out.rect_size_ = size;
  out.continuous_ = strokes_continue(side_before(strokes, corner), side_after(strokes, corner));
  out.position_ = corner;
  return out;
}

Point CornerGeometry::place(Abs u, Abs v) const {
  const double sx = rect_size_.x.to_raw() >= 0 ? 1.0 : -1.0;
  const double sy = rect_size_.y.to_raw() >= 0 ? 1.0 : -1.0;
  const Abs w = rect_size_.x;
  const Abs h = rect_size_.y;
  switch (position_) {
    case RectCorner::TopLeft: return {u * sx, v * sy};
    case RectCorner::TopRight: return {w - v * sx, u * sy};
    case RectCorner::BottomRight: return {w - u * sx, h - v * sy};
    case RectCorner::BottomLeft: return {v * sx, h - u * sy};
  }
  return {u, v};
}

Abs CornerGeometry::width_after() const {
  if (half_after_) return *half_after_;
  if (half_before_ && outer_radius_ > *half_before_ * 2.0) return *half_before_;
  return Abs::zero();
}

Abs CornerGeometry::width_before() const {
  if (half_before_) return *half_before_;
  if (half_after_ && outer_radius_ > *half_after_ * 2.0) return *half_after_;
  return Abs::zero();
}

Abs CornerGeometry::edge_radius() const {
  return (outer_radius_ - width_after().min(width_before())).max(Abs::zero());
}

Abs CornerGeometry::inner_radius() const {
  return (outer_radius_ - width_after().max(width_before()) * 2.0).max(Abs::zero());
}

Point CornerGeometry::outer_arc_center() const {
  return place(outer_radius_ - width_before(), outer_radius_ - width_after());
}

Point CornerGeometry::inner_arc_center() const {
  const Abs i = inner_radius();
  return place(i + width_before(), i + width_after());
}

Point CornerGeometry::edge_arc_center() const { return place(edge_radius(), edge_radius()); }

Point CornerGeometry::edge_arc_midpoint() const {
  const Point outer = place(-width_before(), -width_after());
  const Point centre = edge_arc_center();
  return sum(centre, scaled(unit(diff(outer, centre)), edge_radius().to_raw()));
}

Point CornerGeometry::inner_arc_midpoint() const {
  const Point outer = place(-width_before(), -width_after());
  const Point centre = inner_arc_center();
  return sum(centre, scaled(unit(diff(outer, centre)), inner_radius().to_raw()));
}

Point CornerGeometry::outer_arc_midpoint() const {
  const Point inner = inner_arc_center();
  const Point d = diff(place(-width_before(), -width_after()), inner);
  const Point e = diff(inner, outer_arc_center());
  const double r = outer_radius_.to_raw();
  const double a = dot(d, d);
  const double b = 2.0 * dot(d, e);
  const double c = dot(e, e) - r * r;
  const double t = nan_to_zero((-b + std::sqrt(std::max(0.0, b * b - 4.0 * a * c))) / (2.0 * a));
  return sum(inner, scaled(d, finite_or_zero(t)));
}

bool CornerGeometry::needs_filled_band() const {
  if (!half_after_ && !half_before_) return false;
  if (!half_after_ || !half_before_) return true;
  if (*half_after_ != *half_before_) return true;
  return *half_after_ > edge_radius();
}

library::Corners<Abs> clamp_radii(const ResolvedCorners& radius, Size size,
                                  const FixedSideStrokes& strokes) {
  const Abs half_side = Abs::raw(std::min(std::abs(size.x.to_raw()), std::abs(size.y.to_raw())) / 2.0);
  auto one = [&](const RatioAbs& r, const std::optional<FixedStroke>& a,
                 const std::optional<FixedStroke>& b) {
    Abs base = half_side;
    if (a && b) base = base + (a->thickness / 2.0).min(b->thickness / 2.0);
    return r.of(base * 2.0).min(base);
  };
  return {one(radius.top_left, strokes.left, strokes.top),
          one(radius.top_right, strokes.top, strokes.right),
          one(radius.bottom_right, strokes.right, strokes.bottom),
          one(radius.bottom_left, strokes.bottom, strokes.left)};
}

std::pair<Shape, bool> styled_rect_run(RectCorner start, RectCorner end, LineCap start_cap,
                                       LineCap end_cap, const std::array<CornerGeometry, 4>& corners,
                                       const FixedStroke& stroke) {
  const bool whole = start == end;
  std::vector<RectCorner> between;
  for (RectCorner c = next(start); c != end; c = next(c)) between.push_back(c);
  if (whole) between = {next(start), next(next(start)), next(next(next(start)))};
  auto at = [&](RectCorner c) -> const CornerGeometry& { return corners[static_cast<std::size_t>(c)]; };

  bool band = false;
  if (is_solid(stroke)) {
    band = at(start).needs_filled_band() || at(end).needs_filled_band() ||
           std::any_of(between.begin(), between.end(), [&](RectCorner c) { return at(c).needs_filled_band(); });
  }

  Curve curve;
  if (!band) {
    const CornerGeometry& s = at(start);
    const Abs m0 = s.edge_radius();
    if (whole || m0 <= Abs::zero()) {
      curve.move_to(s.place(m0, Abs::zero()));
    } else {
      arc_move(curve, s.edge_arc_midpoint(), s.edge_arc_center(), s.place(m0, Abs::zero()));
    }
    for (RectCorner c : between) {
      const CornerGeometry& g = at(c);
      const Abs m = g.edge_radius();
      if (m > Abs::zero()) {
        arc_line(curve, g.place(Abs::zero(), m), g.edge_arc_center(), g.place(m, Abs::zero()));
      } else {
        curve.line_to(g.place(m, m));
      }
    }
    const CornerGeometry& e = at(end);
    const Abs m1 = e.edge_radius();
    if (m1 > Abs::zero()) {
      arc_line(curve, e.place(Abs::zero(), m1), e.edge_arc_center(),
               whole ? e.place(m1, Abs::zero()) : e.edge_arc_midpoint());
    } else {
      curve.line_to(e.place(Abs::zero(), m1));
    }
    return {Shape{std::move(curve), std::nullopt, library::FillRule::NonZero, stroke}, false};
  }

  // The band: forward along the outer edge, back along the inner edge.
  auto outer_turn = [&](const CornerGeometry& g) {
    const Abs r = g.outer_radius();
    const Abs a = g.width_after();
    const Abs b = g.width_before();
    if (r > Abs::zero()) {
      arc_line(curve, g.place(-b, r - a), g.outer_arc_center(), g.place(r - b, -a));
    } else {
      curve.line_to(g.place(-b, -a));
    }
  };
  auto inner_turn = [&](const CornerGeometry& g) {
    const Abs i = g.inner_radius();
    if (i > Abs::zero()) {
      arc_line(curve, g.place(i + g.width_before(), g.width_after()), g.inner_arc_center(),
               g.place(g.width_before(), i + g.width_after()));
    } else {
      curve.line_to(g.inner_arc_center());
    }
  };

  const CornerGeometry& s = at(start);
  {
    const auto [r, i, a, b] = measures(s);
    if (whole) {
      curve.move_to(s.place(i + b, a));
      curve.line_to(s.place(r - b, -a));
    } else {
      if (i > Abs::zero()) {
        arc_move(curve, s.place(i + b, a), s.inner_arc_center(), s.inner_arc_midpoint());
      } else {
        curve.move_to(s.place(b, a));
      }
      const Abs after = s.half_after().value_or(Abs::zero());
      if (start_cap != LineCap::Butt && !s.half_before() && (r.is_zero() || r > after * 2.0)) {
        cap(curve, start_cap, s.inner_arc_midpoint(), s.outer_arc_midpoint(), after);
      } else {
        curve.line_to(s.outer_arc_midpoint());
      }
      if (r > Abs::zero()) {
        arc_line(curve, s.outer_arc_midpoint(), s.outer_arc_center(), s.place(r - b, -a));
      }
    }
  }
  for (RectCorner c : between) outer_turn(at(c));
  const CornerGeometry& e = at(end);
  {
    const auto [r, i, a, b] = measures(e);
    if (whole) {
      if (r > Abs::zero()) {
        arc_line(curve, e.place(-b, r - a), e.outer_arc_center(), e.place(r - b, -a));
      } else {
        curve.line_to(e.place(-b, -a));
        curve.line_to(e.place(r - b, -a));
      }
      inner_turn(e);
    } else {
      if (r > Abs::zero()) {
        arc_line(curve, e.place(-b, r - a), e.outer_arc_center(), e.outer_arc_midpoint());
      } else {
        curve.line_to(e.place(-b, -a));
      }
      const std::optional<Abs> before = e.half_before();
      if (end_cap != LineCap::Butt && !e.half_after() &&
          (r.is_zero() || (before && r > *before * 2.0))) {
        cap(curve, end_cap, e.outer_arc_midpoint(), e.inner_arc_midpoint(), before.value_or(Abs::zero()));
      } else {
        curve.line_to(e.inner_arc_midpoint());
      }
      if (i > Abs::zero()) {
        arc_line(curve, e.inner_arc_midpoint(), e.inner_arc_center(), e.place(b, i + a));
      }
    }
  }
  for (auto c = between.rbegin(); c != between.rend(); ++c) inner_turn(at(*c));
  curve.close();
  return {Shape{std::move(curve), stroke.paint, library::FillRule::NonZero, std::nullopt}, true};
}

std::vector<Shape> styled_rect(Size size, const ResolvedCorners& radius,
                               const std::optional<library::Paint>& fill,
                               const FixedSideStrokes& strokes) {
  const bool unrounded = radius.top_left.is_zero() && radius.top_right.is_zero() &&
                         radius.bottom_right.is_zero() && radius.bottom_left.is_zero();
  if (strokes.all_equal() && unrounded) {
    return {Shape{library::RectGeometry{size}, fill, library::FillRule::NonZero, strokes.top}};
  }
  const HalfWidths halves = half_widths(strokes);
  const library::Corners<Abs> radii = clamp_radii(radius, size, strokes);
  std::array<CornerGeometry, 4> corners;
  for (int k = 0; k < 4; ++k) {
    corners[static_cast<std::size_t>(k)] =
        CornerGeometry::make(radii, halves, size, strokes, static_cast<RectCorner>(k));
  }

  std::vector<Shape> out;
  if (fill) {
    Curve outline;
    for (const CornerGeometry& g : corners) {
      const Abs m = g.edge_radius();
      const bool first = g.position() == RectCorner::TopLeft;
      if (m > Abs::zero()) {
        (first ? arc_move : arc_line)(outline, g.place(Abs::zero(), m), g.edge_arc_center(),
                                      g.place(m, Abs::zero()));
      } else if (first) {
        outline.move_to(g.place(Abs::zero(), Abs::zero()));
      } else {
        outline.line_to(g.place(Abs::zero(), Abs::zero()));
      }
    }
    outline.close();
    out.push_back(Shape{std::move(outline), fill, library::FillRule::NonZero, std::nullopt});
  }
  std::size_t insert_at = out.size();

  const auto cut = std::find_if(corners.begin(), corners.end(),
                                [](const CornerGeometry& g) { return !g.continuous(); });
  if (cut == corners.end()) {
    if (strokes.top) {
      out.push_back(styled_rect_run(RectCorner::TopLeft, RectCorner::TopLeft, strokes.top->cap,
                                    strokes.top->cap, corners, *strokes.top)
                        .first);
    }
    return out;
  }
  const RectCorner first_cut = cut->position();
  RectCorner last = first_cut;
  for (int step = 1; step <= 4; ++step) {
    const RectCorner current = static_cast<RectCorner>((static_cast<int>(first_cut) + step) % 4);
    if (corners[static_cast<std::size_t>(current)].continuous()) continue;
    if (const std::optional<FixedStroke>& stroke = side_after(strokes, last)) {
      const std::optional<FixedStroke>& last_side = side_before(strokes, current);
      const LineCap end_cap = last_side ? last_side->cap : stroke->cap;
      auto [shape, on_top] = styled_rect_run(last, current, stroke->cap, end_cap, corners, *stroke);
      if (on_top) {
        out.push_back(std::move(shape));
      } else {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert_at++), std::move(shape));
      }
    }
    last = current;
  }
  return out;
}

void fill_and_stroke(Frame& frame, const std::optional<library::Paint>& fill,
                     const FixedSideStrokes& strokes, const ResolvedSides& outset,
                     const ResolvedCorners& radius, library::Span span) {
  const Size size = frame.size();
  const Abs left = outset.left.of(size.x);
  const Abs top = outset.top.of(size.y);
  const Size grown{size.x + left + outset.right.of(size.x), size.y + top + outset.bottom.of(size.y)};
  std::size_t layer = 0;
  for (Shape& shape : styled_rect(grown, radius, fill, strokes)) {
    frame.insert(layer++, Point{-left, -top}, library::shape_item(std::move(shape), span));
  }
}

}  // namespace selvo::layout
