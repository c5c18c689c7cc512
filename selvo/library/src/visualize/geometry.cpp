// Paths of the basic shapes, translation, and the boxes of paths with and
// without their stroke.
//
// The stroked box is the box of the area that PDF stroking paints: every
// segment swept by a pen of the stroke's width held across it, the joins
// between segments, the caps at the open ends, and with a dash pattern only
// the dashes, each capped. Cubic segments are split where they turn back in
// x or y (so that their extremes are vertices) and flattened to within
// kTolerance; the vertices inside a curve join round, which is what the pen
// sweeping along the curve paints there. Everything is computed in raw
// units.

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/visualize/shape.hpp"

namespace selvo::library {

namespace {

// How far a flattened curve may stray from the true one, in raw units.
constexpr double kTolerance = 0.01;
// Halvings of one cubic before it counts as flat whatever its shape: 2^16
// pieces is far below the tolerance for any curve a page can hold.
constexpr int kMaxFlattenDepth = 16;
// The most vertices that the cubics of one curve flatten into; past it, a
// cubic stands as its control polygon, which holds the curve.
constexpr std::size_t kMaxFlattenPoints = std::size_t{1} << 20;

struct Vec {
  double x = 0;
  double y = 0;

  friend Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec operator*(Vec a, double f) { return {a.x * f, a.y * f}; }
  friend bool operator==(Vec, Vec) = default;
};

double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double length(Vec a) { return std::hypot(a.x, a.y); }
Vec unit(Vec a) {
  const double l = length(a);
  return l > 0 ? a * (1 / l) : Vec{};
}
// A quarter turn.
Vec perp(Vec a) { return {-a.y, a.x}; }

Vec vec(Point p) { return {p.x.to_raw(), p.y.to_raw()}; }

struct Box {
  double x0 = std::numeric_limits<double>::infinity();
  double y0 = std::numeric_limits<double>::infinity();
  double x1 = -std::numeric_limits<double>::infinity();
  double y1 = -std::numeric_limits<double>::infinity();

  bool empty() const { return !(x0 <= x1 && y0 <= y1); }
  void add(Vec p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  void add(const Box& other) {
    if (other.empty()) return;
    add(Vec{other.x0, other.y0});
    add(Vec{other.x1, other.y1});
  }
  Rect rect() const {
    if (empty()) return {};
    return {{Abs::raw(x0), Abs::raw(y0)}, {Abs::raw(x1), Abs::raw(y1)}};
  }
};

// ---- Paths as polylines -------------------------------------------------------

// One flattened subpath: its vertices; per vertex whether it lies inside a
// curve (where the pen turns smoothly) rather than between two segments; and
// per piece between two vertices the true directions of the path where the
// piece starts and ends (zero where the chord's direction is the path's).
struct Polyline {
  std::vector<Vec> points;
  std::vector<bool> smooth;
  std::vector<Vec> starts;
  std::vector<Vec> ends;
  bool closed = false;

  void push(Vec p, bool inside_curve, Vec start = {}, Vec end = {}) {
    if (!points.empty()) {
      starts.push_back(start);
      ends.push_back(end);
    }
    points.push_back(p);
    smooth.push_back(inside_curve);
  }
};

struct Cubic {
  Vec p0, c1, c2, p1;

  Vec at(double t) const {
    const double u = 1 - t;
    return p0 * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + p1 * (t * t * t);
  }
  // The two halves at t.
  std::pair<Cubic, Cubic> split(double t) const {
    const auto lerp = [t](Vec a, Vec b) { return a + (b - a) * t; };
    const Vec a = lerp(p0, c1), b = lerp(c1, c2), c = lerp(c2, p1);
    const Vec d = lerp(a, b), e = lerp(b, c);
    const Vec m = lerp(d, e);
    return {{p0, a, d, m}, {m, e, c, p1}};
  }
  // Whether both control points lie within the tolerance of the chord.
  bool flat() const {
    const Vec chord = p1 - p0;
    const double l = length(chord);
    if (l == 0) return length(c1 - p0) <= kTolerance && length(c2 - p0) <= kTolerance;
    return std::fabs(cross(chord, c1 - p0)) / l <= kTolerance &&
           std::fabs(cross(chord, c2 - p0)) / l <= kTolerance &&
           dot(c1 - p0, chord) >= -kTolerance * l && dot(c2 - p1, chord) <= kTolerance * l;
  }
};

// The parameters in (0, 1) where one coordinate of the cubic turns back: the
// roots of the derivative of a t^3 polynomial with Bernstein points a..d.
void turning_points(double a, double b, double c, double d, std::vector<double>& out) {
  const double qa = -a + 3 * b - 3 * c + d;
  const double qb = 2 * (a - 2 * b + c);
  const double qc = b - a;
  auto keep = [&](double t) {
    if (t > 0 && t < 1) out.push_back(t);
  };
  if (std::fabs(qa) < 1e-12 * (std::fabs(qb) + std::fabs(qc) + 1e-300)) {
    if (qb != 0) keep(-qc / qb);
    return;
  }
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return;
  const double root = std::sqrt(disc);
  keep((-qb + root) / (2 * qa));
  keep((-qb - root) / (2 * qa));
}

// The first of the vectors that is not zero.
Vec first_direction(std::initializer_list<Vec> candidates) {
  for (Vec v : candidates) {
    if (!(v == Vec{})) return v;
  }
  return {};
}

void flatten(const Cubic& cubic, int depth, Polyline& out, std::size_t& budget) {
  const bool finite = std::isfinite(cubic.p0.x + cubic.p0.y + cubic.c1.x + cubic.c1.y + cubic.c2.x +
                                    cubic.c2.y + cubic.p1.x + cubic.p1.y);
  if (budget < 3 || !finite) {
    out.push(cubic.c1, true);
    out.push(cubic.c2, true);
    out.push(cubic.p1, true);
    return;
  }
  if (depth >= kMaxFlattenDepth || cubic.flat()) {
    --budget;
    const Cubic& c = cubic;
    out.push(c.p1, true, first_direction({c.c1 - c.p0, c.c2 - c.p0, c.p1 - c.p0}),
             first_direction({c.p1 - c.c2, c.p1 - c.c1, c.p1 - c.p0}));
    return;
  }
  auto [first, second] = cubic.split(0.5);
  flatten(first, depth + 1, out, budget);
  flatten(second, depth + 1, out, budget);
}

// Appends the cubic from the polyline's last point: split at its turning
// points, so that its extremes in x and y are vertices, then flattened.
void push_cubic(const Cubic& cubic, Polyline& out, std::size_t& budget) {
  std::vector<double> ts;
  turning_points(cubic.p0.x, cubic.c1.x, cubic.c2.x, cubic.p1.x, ts);
  turning_points(cubic.p0.y, cubic.c1.y, cubic.c2.y, cubic.p1.y, ts);
  std::sort(ts.begin(), ts.end());
  Cubic rest = cubic;
  double done = 0;
  for (double t : ts) {
    if (t <= done) continue;
    auto [head, tail] = rest.split((t - done) / (1 - done));
    flatten(head, 0, out, budget);
    rest = tail;
    done = t;
  }
  flatten(rest, 0, out, budget);
  // The end of the cubic is where it meets the next segment.
  out.smooth.back() = false;
}

// The subpaths of a curve. A path that does not start with a move starts at
// the origin; after a close the pen is back at the subpath's start.
std::vector<Polyline> polylines(const Curve& curve) {
  std::vector<Polyline> out;
  Polyline current;
  Vec pen;
  Vec start;
  std::size_t budget = kMaxFlattenPoints;
  auto finish = [&] {
    if (current.points.size() > 1) out.push_back(std::move(current));
    current = Polyline{};
  };
  auto ensure_started = [&] {
    if (current.points.empty()) current.push(pen, false);
  };
  for (const CurveItem& item : curve.items) {
    if (const auto* move = std::get_if<CurveItem::Move>(&item.v)) {
      finish();
      pen = start = vec(move->to);
    } else if (const auto* line = std::get_if<CurveItem::Line>(&item.v)) {
      ensure_started();
      pen = vec(line->to);
      current.push(pen, false);
    } else if (const auto* cubic = std::get_if<CurveItem::Cubic>(&item.v)) {
      ensure_started();
      const Cubic c{pen, vec(cubic->control1), vec(cubic->control2), vec(cubic->to)};
      push_cubic(c, current, budget);
      pen = c.p1;
    } else {
      ensure_started();
      current.push(start, false);
      current.closed = true;
      finish();
      pen = start;
    }
  }
  finish();
  return out;
}

// ---- Stroke outlines -----------------------------------------------------------

struct Pen {
  double half = 0;  // half the thickness
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 4;
};

// The points of the circle of radius `half` around `p` that lie furthest
// left, up, right and down, as far as they lie on the arc of directions u
// with u · mid >= cos_half_angle.
void add_arc(Box& box, Vec p, double half, Vec mid, double cos_half_angle) {
  static constexpr std::array<Vec, 4> kAxes{{{1, 0}, {0, 1}, {-1, 0}, {0, -1}}};
  for (Vec axis : kAxes) {
    if (dot(axis, mid) >= cos_half_angle - 1e-12) box.add(p + axis * half);
  }
}

// The cap at the end `p` of an open piece, leaving it in direction `out`.
void add_cap(Box& box, const Pen& pen, Vec p, Vec out) {
  const Vec n = perp(out) * pen.half;
  box.add(p + n);
  box.add(p - n);
  switch (pen.cap) {
    case LineCap::Butt:
      break;
    case LineCap::Square:
      box.add(p + n + out * pen.half);
      box.add(p - n + out * pen.half);
      break;
    case LineCap::Round:
      add_arc(box, p, pen.half, out, 0);
      break;
  }
}

// The join at `p` between a segment arriving in direction `in` and one
// leaving in direction `out` (both unit). Only the outer side reaches beyond
// the two segments' bodies.
void add_join(Box& box, const Pen& pen, Vec p, Vec in, Vec out, bool smooth) {
  const double turn = cross(in, out);
  const double along = dot(in, out);
  if (std::fabs(turn) < 1e-12 && along > 0) return;  // straight on
  const double side = turn > 0 ? -1 : 1;
  const Vec n1 = perp(in) * side;
  const Vec n2 = perp(out) * side;
  Vec mid = unit(n1 + n2);
  if (mid == Vec{}) mid = in;  // turning back: the outer side is ahead
  const LineJoin join = smooth ? LineJoin::Round : pen.join;
  switch (join) {
    case LineJoin::Bevel:
      break;  // the bevel's corners are the bodies' corners
    case LineJoin::Round:
      add_arc(box, p, pen.half, mid, dot(n1, mid));
      break;
    case LineJoin::Miter: {
      // The miter's length over the width is 1 / cos(turn / 2); longer than
      // the limit, it is cut to a bevel.
      const double cos_half = std::sqrt(std::max(0.0, (1 + along) / 2));
      if (cos_half > 0 && 1 / cos_half <= pen.miter_limit) box.add(p + mid * (pen.half / cos_half));
      break;
    }
  }
}

// The outline's box of one piece of a subpath (a whole subpath, or one
// dash): the bodies of its segments, its inner joins, and its caps or, when
// closed, the join where it closes. Zero-length segments have no direction
// and are skipped; a piece without length paints only its caps (`dot`).
void add_piece(Box& box, const Pen& pen, const Polyline& piece, std::optional<Vec> dot_dir) {
  struct Step {
    Vec from, to, start, end;  // the directions where the step starts and ends
    bool smooth_end;
  };
  std::vector<Step> steps;
  for (std::size_t i = 0; i + 1 < piece.points.size(); ++i) {
    const Vec d = piece.points[i + 1] - piece.points[i];
    if (length(d) == 0) continue;
    const Vec chord = unit(d);
    const Vec start = piece.starts[i] == Vec{} ? chord : unit(piece.starts[i]);
    const Vec end = piece.ends[i] == Vec{} ? chord : unit(piece.ends[i]);
    steps.push_back({piece.points[i], piece.points[i + 1], start, end, piece.smooth[i + 1]});
  }
  if (steps.empty()) {
    // A dot: butt caps paint nothing there.
    if (dot_dir && !piece.points.empty() && pen.cap != LineCap::Butt) {
      add_cap(box, pen, piece.points.front(), *dot_dir);
      add_cap(box, pen, piece.points.front(), *dot_dir * -1);
    }
    return;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Vec a = perp(steps[i].start) * pen.half;
    const Vec b = perp(steps[i].end) * pen.half;
    box.add(steps[i].from + a);
    box.add(steps[i].from - a);
    box.add(steps[i].to + b);
    box.add(steps[i].to - b);
    if (i + 1 < steps.size()) {
      add_join(box, pen, steps[i].to, steps[i].end, steps[i + 1].start, steps[i].smooth_end);
    }
  }
  if (piece.closed) {
    add_join(box, pen, steps.back().to, steps.back().end, steps.front().start, false);
  } else {
    add_cap(box, pen, steps.front().from, steps.front().start * -1);
    add_cap(box, pen, steps.back().to, steps.back().end);
  }
}

// A dash pattern a dasher can walk: finite entries, none negative, an even
// count (an odd one repeats), some length in total. Anything else draws
// solid, as the PDF writer draws it.
std::optional<std::vector<double>> dash_cycle(const FixedDashPattern& pattern) {
  if (pattern.array.empty()) return std::nullopt;
  std::vector<double> cycle;
  double total = 0;
  for (const Abs& entry : pattern.array) {
    const double v = entry.to_raw();
    if (!std::isfinite(v) || v < 0) return std::nullopt;
    cycle.push_back(v);
    total += v;
  }
  if (!(total > 0) || !std::isfinite(total)) return std::nullopt;
  if (cycle.size() % 2 == 1) {
    const std::size_t n = cycle.size();
    for (std::size_t i = 0; i < n; ++i) cycle.push_back(cycle[i]);
  }
  return cycle;
}

// Walks the pattern along a subpath and adds the box of every dash. Every
// entry of the pattern that ends on the subpath spends one of `budget`; when
// none is left, fails.
bool add_dashes(Box& box, const Pen& pen, const Polyline& line, const std::vector<double>& cycle,
                double phase, std::size_t& budget) {
  double total = 0;
  for (double v : cycle) total += v;
  double offset = std::fmod(phase, total);
  if (!(offset >= 0)) offset = offset < 0 ? offset + total : 0;
  // Skip what the phase covers; a dash of no length right at the offset
  // stays, as the dot it draws.
  std::size_t entry = 0;
  while (offset > cycle[entry] || (offset == cycle[entry] && cycle[entry] > 0)) {
    offset -= cycle[entry];
    entry = (entry + 1) % cycle.size();
  }
  double remaining = cycle[entry] - offset;
  bool on = entry % 2 == 0;

  // The dash that starts the subpath is held back: on a closed subpath, the
  // dash that runs into the start continues it.
  const bool starts_on = on;
  std::optional<Polyline> first;
  Vec first_dir;
  bool held = false;
  bool any_ended = false;
  Polyline current;
  if (on) current.push(line.points.front(), false);
  auto emit = [&](Polyline piece, Vec dir) {
    if (starts_on && !held) {
      held = true;
      first = std::move(piece);
      first_dir = dir;
      return;
    }
    add_piece(box, pen, piece, dir);
  };

  for (std::size_t i = 0; i + 1 < line.points.size(); ++i) {
    const Vec a = line.points[i];
    const Vec b = line.points[i + 1];
    const double seg = length(b - a);
    const Vec dir = seg > 0 ? (b - a) * (1 / seg) : Vec{};
    // A dash keeps the path's own directions where it covers a piece's
    // ends; where it cuts a piece, the chord's.
    double from = 0;
    auto extend = [&](double to, Vec p, bool smooth) {
      current.push(p, smooth, from == 0 ? line.starts[i] : Vec{}, to == seg ? line.ends[i] : Vec{});
    };
    double pos = 0;
    while (remaining <= seg - pos) {
      if (budget == 0) return false;
      --budget;
      pos += remaining;
      const Vec at = a + dir * pos;
      any_ended = true;
      if (on) {
        extend(pos, at, false);
        emit(std::move(current), dir);
        current = Polyline{};
      }
      entry = (entry + 1) % cycle.size();
      remaining = cycle[entry];
      on = entry % 2 == 0;
      if (on) {
        current.push(at, false);
        from = pos;
      }
    }
    remaining -= seg - pos;
    if (on) extend(seg, b, line.smooth[i + 1]);
  }

  if (on && line.closed && !any_ended) {
    add_piece(box, pen, line, std::nullopt);  // never off: the whole subpath
    return true;
  }
  if (on && line.closed && first) {
    // The last dash runs over the start into the first one; they meet at a
    // corner of the path.
    for (std::size_t i = 1; i < first->points.size(); ++i) {
      current.push(first->points[i], first->smooth[i], first->starts[i - 1], first->ends[i - 1]);
    }
    first.reset();
    add_piece(box, pen, current, std::nullopt);
  } else if (on) {
    add_piece(box, pen, current, std::nullopt);
  }
  if (first) add_piece(box, pen, *first, first_dir);
  return true;
}

Box path_box(const std::vector<Polyline>& lines) {
  Box box;
  for (const Polyline& line : lines) {
    for (Vec p : line.points) box.add(p);
  }
  return box;
}

Box stroked_box(const std::vector<Polyline>& lines, const FixedStroke& stroke) {
  Pen pen;
  pen.half = std::max(0.0, stroke.thickness.to_raw() / 2);
  pen.cap = stroke.cap;
  pen.join = stroke.join;
  pen.miter_limit = stroke.miter_limit;
  std::optional<std::vector<double>> cycle;
  if (stroke.dash) cycle = dash_cycle(*stroke.dash);
  Box box;
  std::size_t budget = kMaxDashes;
  for (const Polyline& line : lines) {
    if (!cycle) {
      add_piece(box, pen, line, std::nullopt);
      continue;
    }
    Box dashed;
    if (add_dashes(dashed, pen, line, *cycle, stroke.dash->phase.to_raw(), budget)) {
      box.add(dashed);
      continue;
    }
    // Too fine a pattern: every dash lies within the solid outline widened
    // by the furthest reach of a cap.
    add_piece(box, pen, line, std::nullopt);
    Box reach = path_box({line});
    const double grow = pen.half * std::numbers::sqrt2;
    reach.add(Vec{reach.x0 - grow, reach.y0 - grow});
    reach.add(Vec{reach.x1 + grow, reach.y1 + grow});
    box.add(reach);
  }
  return box;
}

}  // namespace

Curve Curve::rect(Size size) {
  Curve curve;
  curve.move_to(Point::zero());
  curve.line_to({size.x, Abs::zero()});
  curve.line_to({size.x, size.y});
  curve.line_to({Abs::zero(), size.y});
  curve.close();
  return curve;
}

Curve Curve::ellipse(Size size) {
  // The control points of a quarter circle lie this far along the radius.
  constexpr double kFactor = 0.551784;
  const Abs rx = size.x * 0.5;
  const Abs ry = size.y * 0.5;
  const Abs mx = rx * kFactor;
  const Abs my = ry * kFactor;
  const Point center{rx, ry};
  auto at = [&](Abs x, Abs y) { return Point{x, y} + center; };
  Curve curve;
  curve.move_to(at(-rx, Abs::zero()));
  curve.cubic_to(at(-rx, -my), at(-mx, -ry), at(Abs::zero(), -ry));
  curve.cubic_to(at(mx, -ry), at(rx, -my), at(rx, Abs::zero()));
  curve.cubic_to(at(rx, my), at(mx, ry), at(Abs::zero(), ry));
  curve.cubic_to(at(-mx, ry), at(-rx, my), at(-rx, Abs::zero()));
  return curve;
}

Rect Curve::bbox(const FixedStroke* stroke) const {
  const std::vector<Polyline> lines = polylines(*this);
  return (stroke ? stroked_box(lines, *stroke) : path_box(lines)).rect();
}

void Curve::translate(Point offset) {
  if (offset == Point::zero()) return;
  for (CurveItem& item : items) {
    std::visit(
        [&](auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, CurveItem::Cubic>) {
            entry.control1 += offset;
            entry.control2 += offset;
            entry.to += offset;
          } else if constexpr (!std::is_same_v<T, CurveItem::Close>) {
            entry.to += offset;
          }
        },
        item.v);
  }
}

Rect bbox(const Geometry& geometry, const FixedStroke* stroke) {
  if (const auto* line = std::get_if<LineGeometry>(&geometry)) {
    if (!stroke) return {line->end.min(Point::zero()), line->end.max(Point::zero())};
    // A line's stroke joins round with no dash, whatever the stroke says.
    FixedStroke pen = *stroke;
    pen.join = LineJoin::Round;
    pen.miter_limit = 4;
    pen.dash.reset();
    Curve curve;
    curve.move_to(Point::zero());
    curve.line_to(line->end);
    return curve.bbox(&pen);
  }
  if (const auto* rect = std::get_if<RectGeometry>(&geometry)) {
    const Abs s = stroke ? stroke->thickness : Abs::zero();
    const Point min{rect->size.x.min(Abs::zero()) - s * 0.5, rect->size.y.min(Abs::zero()) - s * 0.5};
    const Point max =
        min + Point{Abs::raw(std::fabs(rect->size.x.to_raw())) + s, Abs::raw(std::fabs(rect->size.y.to_raw())) + s};
    return {min, max};
  }
  return std::get<Curve>(geometry).bbox(stroke);
}

namespace {

std::string debug_paint(const Paint& paint) {
  if (const Color* color = paint.color()) return debug(*color);
  if (const Gradient* gradient = paint.gradient()) return debug(*gradient);
  return debug(*paint.tiling());
}

template <class T, class F>
std::string debug_option(const std::optional<T>& value, F&& inner) {
  return value ? "Some(" + inner(*value) + ")" : "None";
}

}  // namespace

std::string debug(const Curve& curve) {
  std::string out = "Curve [";
  for (std::size_t i = 0; i < curve.items.size(); ++i) {
    if (i > 0) out += ", ";
    std::visit(
        [&](const auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, CurveItem::Move>) {
            out += "Move(" + debug(entry.to) + ")";
          } else if constexpr (std::is_same_v<T, CurveItem::Line>) {
            out += "Line(" + debug(entry.to) + ")";
          } else if constexpr (std::is_same_v<T, CurveItem::Cubic>) {
            out += "Cubic(" + debug(entry.control1) + ", " + debug(entry.control2) + ", " + debug(entry.to) + ")";
          } else {
            out += "Close";
          }
        },
        curve.items[i].v);
  }
  return out + "]";
}

std::string debug(const Geometry& geometry) {
  if (const auto* line = std::get_if<LineGeometry>(&geometry)) return "Line(" + debug(line->end) + ")";
  if (const auto* rect = std::get_if<RectGeometry>(&geometry)) {
    return "Rect(Size(" + debug(rect->size.x) + ", " + debug(rect->size.y) + "))";
  }
  return debug(std::get<Curve>(geometry));
}

std::string debug(const FixedStroke& stroke) {
  static constexpr const char* kCaps[] = {"Butt", "Round", "Square"};
  static constexpr const char* kJoins[] = {"Miter", "Round", "Bevel"};
  std::string out = "FixedStroke { paint: " + debug_paint(stroke.paint) + ", thickness: " + debug(stroke.thickness) +
                    ", cap: " + kCaps[static_cast<int>(stroke.cap)] + ", join: " +
                    kJoins[static_cast<int>(stroke.join)] + ", dash: ";
  out += debug_option(stroke.dash, [](const FixedDashPattern& pattern) {
    std::string text = "DashPattern { array: [";
    for (std::size_t i = 0; i < pattern.array.size(); ++i) {
      if (i > 0) text += ", ";
      text += debug(pattern.array[i]);
    }
    return text + "], phase: " + debug(pattern.phase) + " }";
  });
  return out + ", miter_limit: " + debug_float(stroke.miter_limit) + " }";
}

std::string debug(const Shape& shape) {
  return "Shape { geometry: " + debug(shape.geometry) + ", fill: " + debug_option(shape.fill, debug_paint) +
         ", fill_rule: " + (shape.fill_rule == FillRule::NonZero ? "NonZero" : "EvenOdd") +
         ", stroke: " + debug_option(shape.stroke, [](const FixedStroke& s) { return debug(s); }) + " }";
}

}  // namespace selvo::library
