// Styled rectangles: the fill outline along the rectangle's edge, and the
// stroke runs cut at the corners where adjacent strokes cannot join.

#include "inline/styled_rect.hpp"

#include <algorithm>
#include <cmath>

namespace selvo::layout::inline_ {

using library::LineCap;

namespace {

// Vectors in raw units, for the geometry of one corner.
struct Vec {
  double x = 0;
  double y = 0;
  friend Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec operator*(Vec a, double f) { return {a.x * f, a.y * f}; }
  double dot(Vec o) const { return x * o.x + y * o.y; }
};

Vec vec(Point p) { return {p.x.to_raw(), p.y.to_raw()}; }
Point point(Vec v) { return {Abs::raw(v.x), Abs::raw(v.y)}; }

// The unit vector; a zero vector stays zero.
Vec unit(Vec v) {
  const double length = std::sqrt(v.dot(v));
  return length > 0 ? v * (1 / length) : Vec{};
}

// Catches the NaN or infinity that a degenerate division, or an infinite size times a zero ratio,
// would otherwise carry into the coordinates.
double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// Relies on the enumerators counting clockwise from TopLeft = 0. The radius array in `make` and
// the loop that builds the four corners use the same order.
std::size_t index(RectCorner corner) { return static_cast<std::size_t>(corner); }
RectCorner next(RectCorner corner) { return static_cast<RectCorner>((index(corner) + 1) % 4); }

// The sides in the order left, top, right, bottom.
template <class T>
const T& side(const Sides<T>& sides, std::size_t i) {
  switch (i) {
    case 0: return sides.left;
    case 1: return sides.top;
    case 2: return sides.right;
    default: return sides.bottom;
  }
}
// Sides and corners are both numbered clockwise, so the side before a corner shares its index.
// BottomLeft (3) has the bottom (3) before it and the left (0) after it.
std::size_t side_after(RectCorner corner) { return (index(corner) + 1) % 4; }
std::size_t side_before(RectCorner corner) { return index(corner); }

bool is_solid(const FixedStroke& stroke) { return !stroke.dash || stroke.dash->array.empty(); }

// Two absent sides count as continuous, so no run is cut between them. Solid strokes may differ in
// cap and thickness because a filled band can change width at a corner; a dashed run is stroked
// with one thickness and one cap, so those must match.
bool strokes_continue(const std::optional<FixedStroke>& before, const std::optional<FixedStroke>& after) {
  if (!before && !after) return true;
  if (!before || !after) return false;
  return before->paint == after->paint && before->dash == after->dash &&
         (is_solid(*before) || (before->cap == after->cap && before->thickness == after->thickness));
}

// The corner's geometry in its own frame, in raw units.
struct CornerFrame {
  // Held by reference, so a frame must not outlive its corner.
  const CornerGeometry& c;
  // The widths act crosswise: the side after the corner runs along u, so its half thickness `a`
  // shifts v, while `b` shifts u. The outer corner of the band is therefore at (-b, -a), and the
  // inner corner, when it is not rounded, at (b, a).
  double a = c.width_after().to_raw();
  double b = c.width_before().to_raw();
  double r = c.outer_radius.to_raw();
  double m = c.edge_radius().to_raw();
  double i = c.inner_radius().to_raw();

  Point at(double u, double v) const { return c.place(Abs::raw(u), Abs::raw(v)); }
};

// Replaces the straight cut from the current point `from` to `to` across a
// band end by a cap reaching `s` beyond the cut, away from the run.
void cap(Curve& curve, Point from, Point to, LineCap kind, Abs s) {
  const Vec d = vec(to) - vec(from);
  // Points to the outside only if the band end is walked in outline order: inner to outer at the
  // start of a run, outer to inner at its end.
  const Vec n = unit(Vec{d.y, -d.x});
  if (kind == LineCap::Square) {
    curve.line_to(point(vec(from) + n * s.to_raw()));
    curve.line_to(point(vec(to) + n * s.to_raw()));
    curve.line_to(to);
    return;
  }
  // The centre lies one raw unit inside the run, so the arc bulges outward.
  const Point center = point((vec(from) + vec(to)) * 0.5 - n);
  // Only the cubic is kept, since the curve already stands at `from`. Half the cut is the arc's
  // radius, so `s` matters for square caps alone. With an exact half circle the cross product in
  // `arc_move` would be zero and the arc would collapse to a line.
  Curve arc;
  arc_move(arc, from, center, to);
  curve.items.push_back(arc.items.back());
}

}  // namespace

CornerGeometry CornerGeometry::make(const Corners<Abs>& radii, const Sides<std::optional<Abs>>& halves, Size size,
                                    const Sides<std::optional<FixedStroke>>& strokes, RectCorner corner) {
  const std::array<Abs, 4> radius{radii.top_left, radii.top_right, radii.bottom_right, radii.bottom_left};
  CornerGeometry out;
  out.half_after = side(halves, side_after(corner));
  out.half_before = side(halves, side_before(corner));
  out.outer_radius = radius[index(corner)];
  out.rect_size = size;
  out.continuous = strokes_continue(side(strokes, side_before(corner)), side(strokes, side_after(corner)));
  out.position = corner;
  return out;
}

// Maps corner coordinates to the rectangle: u runs along the side after the corner and v along the
// side before it, both away from the corner. This lets the rest of the geometry be written once,
// as if for the top left.
Point CornerGeometry::place(Abs u, Abs v) const {
  const Abs w = rect_size.x;
  const Abs h = rect_size.y;
  // A negative size flips the axis so that offsets still point into the rectangle: with w = -40, v
  // = 5 at the top right gives x = -35.
  const double sx = w.to_raw() >= 0 ? 1.0 : -1.0;
  const double sy = h.to_raw() >= 0 ? 1.0 : -1.0;
  switch (position) {
    case RectCorner::TopLeft: return {u * sx, v * sy};
    case RectCorner::TopRight: return {w - v * sx, u * sy};
    case RectCorner::BottomRight: return {w - u * sx, h - v * sy};
    default: return {v * sx, h - u * sy};
  }
}

// A missing side borrows its neighbour's half width if the radius exceeds the full thickness, so
// the band keeps its width around the curve. With a neighbour half of 3, radius 8 gives 3, but
// radius 6 gives 0 and the band narrows towards the missing side.
Abs CornerGeometry::width_after() const {
  if (half_after) return *half_after;
  if (half_before && outer_radius > *half_before * 2.0) return *half_before;
  return Abs::zero();
}

Abs CornerGeometry::width_before() const {
  if (half_before) return *half_before;
  if (half_after && outer_radius > *half_after * 2.0) return *half_after;
  return Abs::zero();
}

// Radius of the arc on the rectangle's own edge. With half widths 2 and 5 and an outer radius of
// 12, this is 10 and the inner radius is 2.
Abs CornerGeometry::edge_radius() const {
  return std::max(Abs::zero(), outer_radius - std::min(width_after(), width_before()));
}

Abs CornerGeometry::inner_radius() const {
  return std::max(Abs::zero(), outer_radius - std::max(width_after(), width_before()) * 2.0);
}

Point CornerGeometry::outer_arc_center() const {
  const CornerFrame f{*this};
  return f.at(f.r - f.b, f.r - f.a);
}

Point CornerGeometry::inner_arc_center() const {
  const CornerFrame f{*this};
  return f.at(f.i + f.b, f.i + f.a);
}

// Where two stroked runs meet: the point of the edge arc in the direction of the band's outer
// corner.
Point CornerGeometry::edge_arc_midpoint() const {
  const CornerFrame f{*this};
  const Vec center{f.m, f.m};
  const Vec mid = center + unit(Vec{-f.b, -f.a} - center) * f.m;
  return f.at(mid.x, mid.y);
}

Point CornerGeometry::inner_arc_midpoint() const {
  const CornerFrame f{*this};
  const Vec center{f.i + f.b, f.i + f.a};
  const Vec mid = center + unit(Vec{-f.b, -f.a} - center) * f.i;
  return f.at(mid.x, mid.y);
}

// Intersects the line from the inner arc's centre to the outer corner with the outer circle. The
// inner midpoint lies on the same line, so neighbouring runs share one straight cut. At radius 0
// this gives t = 1, the outer corner itself.
Point CornerGeometry::outer_arc_midpoint() const {
  const CornerFrame f{*this};
  const Vec inner{f.i + f.b, f.i + f.a};
  const Vec d = Vec{-f.b, -f.a} - inner;
  const Vec e = inner - Vec{f.r - f.b, f.r - f.a};
  const double qa = d.dot(d);
  const double qb = 2 * d.dot(e);
  const double qc = e.dot(e) - f.r * f.r;
  // The larger root is the crossing on the outer corner's side. If both widths and the inner
  // radius are zero, `qa` is zero and t falls back to 0.
  const double t = finite_or_zero((-qb + std::sqrt(std::max(0.0, qb * qb - 4 * qa * qc))) / (2 * qa));
  const Vec mid = inner + d * t;
  return f.at(mid.x, mid.y);
}

// A plain stroke has one width and cannot follow a corner where the widths differ or one side is
// absent. It also fails when the half width exceeds the edge radius: with halves of 2, radius 3
// leaves an edge radius of 1 and needs a band, while radius 4 leaves 2 and does not.
bool CornerGeometry::needs_filled_band() const {
  if (half_after.has_value() != half_before.has_value()) return true;
  if (!half_after) return false;
  if (*half_after != *half_before) return true;
  return *half_after > edge_radius();
}

// Approximates the arc by one cubic; start and end must be equally far from the center. For a
// quarter circle k is about 0.552. If the two radii are collinear the division fails and k = 0
// gives a straight segment.
void arc_move(Curve& curve, Point start, Point center, Point end) {
  curve.move_to(start);
  const Vec a = vec(start) - vec(center);
  const Vec b = vec(end) - vec(center);
  const double q1 = a.dot(a);
  const double q2 = q1 + a.dot(b);
  const double k = finite_or_zero((4.0 / 3.0) * (std::sqrt(2 * q1 * q2) - q2) / (a.x * b.y - a.y * b.x));
  curve.cubic_to(point(vec(start) + Vec{-a.y, a.x} * k), point(vec(end) + Vec{b.y, -b.x} * k), end);
}

// Appends to an open curve, so the arc's own move is dropped; keeping it would split the outline
// into separate subpaths.
void arc_line(Curve& curve, Point start, Point center, Point end) {
  Curve arc;
  arc_move(arc, start, center, end);
  curve.line_to(start);
  curve.items.push_back(arc.items.back());
}

// Builds the run clockwise from `start` to `end`; equal corners mean the whole outline. The flag
// is true for a filled band and false for a stroked path.
std::pair<Shape, bool> styled_rect_run(RectCorner start, RectCorner end, LineCap start_cap, LineCap end_cap,
                                       const std::array<CornerGeometry, 4>& corners, const FixedStroke& stroke) {
  const bool whole = start == end;
  std::vector<RectCorner> between;
  // Up to the end, or round to the start itself for the whole outline.
  for (RectCorner c = next(start); c != end; c = next(c)) between.push_back(c);

  bool band = false;
  // A fill cannot carry a dash pattern, so dashed runs stay stroked. For solid ones, a single
  // corner that needs a band turns the whole run into one.
  if (is_solid(stroke)) {
    band = corners[index(start)].needs_filled_band() || corners[index(end)].needs_filled_band();
    for (RectCorner c : between) band = band || corners[index(c)].needs_filled_band();
  }

  Curve curve;
  if (!band) {
    {
      const CornerFrame f{corners[index(start)]};
      // A cut run begins halfway round its first corner, leaving the other half of the arc to the
      // run before it. A whole outline begins after the arc, which the end step then draws in
      // full.
      if (whole || f.m <= 0) {
        curve.move_to(f.at(f.m, 0));
      } else {
        arc_move(curve, f.c.edge_arc_midpoint(), f.at(f.m, f.m), f.at(f.m, 0));
      }
    }
    for (RectCorner c : between) {
      const CornerFrame f{corners[index(c)]};
      if (f.m > 0) {
        arc_line(curve, f.at(0, f.m), f.at(f.m, f.m), f.at(f.m, 0));
      } else {
        curve.line_to(f.at(f.m, f.m));
      }
    }
    const CornerFrame f{corners[index(end)]};
    if (f.m > 0) {
      arc_line(curve, f.at(0, f.m), f.at(f.m, f.m), whole ? f.at(f.m, 0) : f.c.edge_arc_midpoint());
    } else {
      curve.line_to(f.at(0, f.m));
    }
    return {Shape{std::move(curve), std::nullopt, library::FillRule::NonZero, stroke}, false};
  }

  {
    const CornerFrame f{corners[index(start)]};
    if (whole) {
      // The band is traced along the outer edge clockwise and back along the inner edge. The
      // opposite directions cancel under the non-zero rule and leave the middle empty; this line
      // across the band is retraced at the end.
      curve.move_to(f.at(f.i + f.b, f.a));
      curve.line_to(f.at(f.r - f.b, -f.a));
    } else {
      const Point mi = f.c.inner_arc_midpoint();
      const Point mo = f.c.outer_arc_midpoint();
      if (f.i > 0) {
        arc_move(curve, f.at(f.i + f.b, f.a), f.c.inner_arc_center(), mi);
      } else {
        curve.move_to(f.at(f.b, f.a));
      }
      const Abs s = f.c.half_after.value_or(Abs::zero());
      // A cap is drawn only where no stroke adjoins, and only if the cut spans the full thickness.
      // That holds for a sharp corner or a radius above the thickness; in between, the band has
      // already narrowed.
      if (start_cap != LineCap::Butt && !f.c.half_before && (f.r == 0 || f.r > s.to_raw() * 2)) {
        cap(curve, mi, mo, start_cap, s);
      } else {
        curve.line_to(mo);
      }
      if (f.r > 0) arc_line(curve, mo, f.c.outer_arc_center(), f.at(f.r - f.b, -f.a));
    }
  }
  for (RectCorner c : between) {
    const CornerFrame f{corners[index(c)]};
    if (f.r > 0) {
      arc_line(curve, f.at(-f.b, f.r - f.a), f.c.outer_arc_center(), f.at(f.r - f.b, -f.a));
    } else {
      curve.line_to(f.at(-f.b, -f.a));
    }
  }
  {
    const CornerFrame f{corners[index(end)]};
    if (whole) {
      if (f.r > 0) {
        arc_line(curve, f.at(-f.b, f.r - f.a), f.c.outer_arc_center(), f.at(f.r - f.b, -f.a));
      } else {
        curve.line_to(f.at(-f.b, -f.a));
        curve.line_to(f.at(f.r - f.b, -f.a));
      }
      if (f.i > 0) {
        arc_line(curve, f.at(f.i + f.b, f.a), f.c.inner_arc_center(), f.at(f.b, f.i + f.a));
      } else {
        curve.line_to(f.c.inner_arc_center());
      }
    } else {
      const Point mi = f.c.inner_arc_midpoint();
      const Point mo = f.c.outer_arc_midpoint();
      if (f.r > 0) {
        arc_line(curve, f.at(-f.b, f.r - f.a), f.c.outer_arc_center(), mo);
      } else {
        curve.line_to(f.at(-f.b, -f.a));
      }
      const std::optional<Abs> s = f.c.half_before;
      if (end_cap != LineCap::Butt && !f.c.half_after && (f.r == 0 || (s && f.r > s->to_raw() * 2))) {
        cap(curve, mo, mi, end_cap, s.value_or(Abs::zero()));
      } else {
        curve.line_to(mi);
      }
      // With no inner radius, `mi` already is the inner corner, so no arc is needed.
      if (f.i > 0) arc_line(curve, mi, f.c.inner_arc_center(), f.at(f.b, f.i + f.a));
    }
  }
  for (auto c = between.rbegin(); c != between.rend(); ++c) {
    const CornerFrame f{corners[index(*c)]};
    if (f.i > 0) {
      arc_line(curve, f.at(f.i + f.b, f.a), f.c.inner_arc_center(), f.at(f.b, f.i + f.a));
    } else {
      curve.line_to(f.c.inner_arc_center());
    }
  }
  curve.close();
  return {Shape{std::move(curve), stroke.paint, library::FillRule::NonZero, std::nullopt}, true};
}

std::vector<Shape> styled_rect(Size size, const Corners<Rel>& radius, const std::optional<library::Paint>& fill,
                               const Sides<std::optional<FixedStroke>>& stroke) {
  const auto unrounded = [](const Rel& r) { return r.rel.get() == 0 && r.abs.is_zero(); };
  // Equal strokes on a plain rectangle need no corner work, so one shape carries both fill and
  // stroke.
  if (stroke.all_equal() && unrounded(radius.top_left) && unrounded(radius.top_right) &&
      unrounded(radius.bottom_right) && unrounded(radius.bottom_left)) {
    return {Shape{library::RectGeometry{size}, fill, library::FillRule::NonZero, stroke.top}};
  }
  const Sides<std::optional<Abs>> halves = stroke.map([](const std::optional<FixedStroke>& s) {
    return s ? std::optional<Abs>(s->thickness / 2.0) : std::nullopt;
  });
  const Abs half_side = Abs::raw(std::min(std::abs(size.x.to_raw()), std::abs(size.y.to_raw())) / 2);
  const auto clamp = [&](const Rel& r, const std::optional<Abs>& one, const std::optional<Abs>& other) {
    // The limit is for the outer radius, so it includes the stroke's half width. For 100 by 60
    // with halves of 4 the base is 34: a ratio of 25% gives 17, and 50% gives 34, which leaves an
    // edge radius of 30, half the short side.
    const Abs base = half_side + (one && other ? std::min(*one, *other) : Abs::zero());
    const Abs share = Abs::raw(finite_or_zero(r.rel.get() * (base * 2.0).to_raw()));
    return std::min(share + r.abs.abs, base);
  };
  const Corners<Abs> radii{clamp(radius.top_left, halves.left, halves.top),
                           clamp(radius.top_right, halves.top, halves.right),
                           clamp(radius.bottom_right, halves.right, halves.bottom),
                           clamp(radius.bottom_left, halves.bottom, halves.left)};
  std::array<CornerGeometry, 4> corners;
  for (std::size_t k = 0; k < 4; ++k) {
    corners[k] = CornerGeometry::make(radii, halves, size, stroke, static_cast<RectCorner>(k));
  }

  std::vector<Shape> out;
  std::size_t insert_at = 0;
  if (fill) {
    Curve outline;
    // The fill follows the edge radius, so it ends on the rectangle's edge, under the middle of
    // the strokes.
    for (const CornerGeometry& corner : corners) {
      const CornerFrame f{corner};
      const bool first = corner.position == RectCorner::TopLeft;
      if (f.m > 0) {
        (first ? arc_move : arc_line)(outline, f.at(0, f.m), f.at(f.m, f.m), f.at(f.m, 0));
      } else if (first) {
        outline.move_to(f.at(0, 0));
      } else {
        outline.line_to(f.at(0, 0));
      }
    }
    outline.close();
    out.push_back(Shape{std::move(outline), fill, library::FillRule::NonZero, std::nullopt});
    insert_at = 1;
  }

  const auto cut = std::find_if(corners.begin(), corners.end(), [](const CornerGeometry& c) { return !c.continuous; });
  if (cut == corners.end()) {
    if (stroke.top) {
      out.push_back(
          styled_rect_run(RectCorner::TopLeft, RectCorner::TopLeft, stroke.top->cap, stroke.top->cap, corners,
                          *stroke.top)
              .first);
    }
    return out;
  }
  RectCorner last = cut->position;
  // Starts at a cut corner and goes once round, back to that corner at step 4, so that no run is
  // split at the top left merely because counting begins there.
  for (std::size_t step = 1; step <= 4; ++step) {
    const RectCorner current = static_cast<RectCorner>((index(cut->position) + step) % 4);
    if (corners[index(current)].continuous) continue;
    if (const std::optional<FixedStroke>& first = side(stroke, side_after(last))) {
      const std::optional<FixedStroke>& final_side = side(stroke, side_before(current));
      // Solid sides joined in one run may have different caps, so the end takes the cap of its
      // last side.
      const LineCap end_cap = final_side ? final_side->cap : first->cap;
      auto [shape, on_top] = styled_rect_run(last, current, first->cap, end_cap, corners, *first);
      if (on_top) {
        out.push_back(std::move(shape));
      } else {
        // Stroked runs go behind the filled bands but above the fill, and keep their own order:
        // with fill, S1 and a band present, S2 lands right after S1.
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert_at++), std::move(shape));
      }
    }
    last = current;
  }
  return out;
}

}  // namespace selvo::layout::inline_
