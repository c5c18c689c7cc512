// Glyph outlines through the shaper's drawing interface, and the crossings
// of their segments with a horizontal line.

#include "inline/glyph_path.hpp"

#include <hb.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace selvo::layout::inline_ {

Abs BezPathBuilder::scaled(float units) const {
  const double value = static_cast<double>(units) / units_per_em_ * size_;
  return Abs::raw(std::isfinite(value) ? value : 0.0);
}

void BezPathBuilder::move_to(float x, float y) {
  start_ = current_ = point(x, y);
  path_.move_to(current_);
}

void BezPathBuilder::line_to(float x, float y) {
  current_ = point(x, y);
  path_.line_to(current_);
}

void BezPathBuilder::quad_to(float cx, float cy, float x, float y) {
  // The cubic with the same start, end and tangents: its controls lie two
  // thirds of the way from each end to the quadratic's control.
  const Point control = point(cx, cy);
  const Point end = point(x, y);
  path_.cubic_to(current_ + (control - current_) * (2.0 / 3.0), end + (control - end) * (2.0 / 3.0), end);
  current_ = end;
}

void BezPathBuilder::curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  current_ = point(x, y);
  path_.cubic_to(point(c1x, c1y), point(c2x, c2y), current_);
}

void BezPathBuilder::close() {
  path_.close();
  current_ = start_;
}

namespace {

BezPathBuilder& builder_of(void* data) { return *static_cast<BezPathBuilder*>(data); }

void on_move(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  builder_of(data).move_to(x, y);
}
void on_line(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float x, float y, void*) {
  builder_of(data).line_to(x, y);
}
void on_quad(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float cx, float cy, float x, float y, void*) {
  builder_of(data).quad_to(cx, cy, x, y);
}
void on_cubic(hb_draw_funcs_t*, void* data, hb_draw_state_t*, float c1x, float c1y, float c2x, float c2y, float x,
              float y, void*) {
  builder_of(data).curve_to(c1x, c1y, c2x, c2y, x, y);
}
void on_close(hb_draw_funcs_t*, void* data, hb_draw_state_t*, void*) { builder_of(data).close(); }

// Made once and immutable, so every thread may draw with them.
hb_draw_funcs_t* draw_funcs() {
  static hb_draw_funcs_t* const funcs = [] {
    hb_draw_funcs_t* made = hb_draw_funcs_create();
    hb_draw_funcs_set_move_to_func(made, on_move, nullptr, nullptr);
    hb_draw_funcs_set_line_to_func(made, on_line, nullptr, nullptr);
    hb_draw_funcs_set_quadratic_to_func(made, on_quad, nullptr, nullptr);
    hb_draw_funcs_set_cubic_to_func(made, on_cubic, nullptr, nullptr);
    hb_draw_funcs_set_close_path_func(made, on_close, nullptr, nullptr);
    hb_draw_funcs_make_immutable(made);
    return made;
  }();
  return funcs;
}

// A point in raw units.
struct Raw {
  double x = 0;
  double y = 0;
};

Raw raw(Point p) { return {p.x.to_raw(), p.y.to_raw()}; }

// A line (degree 1) or cubic (degree 3) segment given by its control points.
struct Segment {
  std::array<Raw, 4> p{};
  int degree = 1;

  // De Casteljau's evaluation, one coordinate at a time.
  Raw at(double t) const {
    std::array<Raw, 4> q = p;
    for (int level = degree; level > 0; --level) {
      for (int i = 0; i < level; ++i) {
        q[i] = {q[i].x + (q[i + 1].x - q[i].x) * t, q[i].y + (q[i + 1].y - q[i].y) * t};
      }
    }
    return q[0];
  }

  // The y of the cubic in Bernstein form (a line's is linear).
  double y_at(double t) const {
    if (degree == 1) return p[0].y + (p[1].y - p[0].y) * t;
    const double u = 1 - t;
    return u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y;
  }
};

// The parameters in (0, 1) where the segment's y turns, sorted: the roots
// of the derivative of the y polynomial. Returns how many there are.
int turning_points(const Segment& s, std::array<double, 2>& out) {
  int count = 0;
  const auto keep = [&](double t) {
    if (std::isfinite(t) && t > 0 && t < 1) out[static_cast<std::size_t>(count++)] = t;
  };
  if (s.degree == 3) {
    const double d0 = s.p[1].y - s.p[0].y;
    const double d1 = s.p[2].y - s.p[1].y;
    const double d2 = s.p[3].y - s.p[2].y;
    const double a = d0 - 2 * d1 + d2;
    const double b = 2 * (d1 - d0);
    const double c = d0;
    const double scale = std::max({std::abs(d0), std::abs(d1), std::abs(d2)});
    if (std::abs(a) <= 1e-12 * scale) {
      keep(-c / b);
    } else {
      const double disc = b * b - 4 * a * c;
      if (disc >= 0) {
        // The form that avoids cancelling the larger root.
        const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
        keep(q / a);
        if (q != 0) keep(c / q);
      }
    }
  }
  if (count == 2 && out[1] < out[0]) std::swap(out[0], out[1]);
  return count;
}

// The root of the monotonic `f` between `lo` and `hi`, where it changes
// sign, by bisection down to 1e-10 of the parameter: far below a raw unit
// for any outline a page can hold.
template <class F>
double root_between(const F& f, double lo, double hi, double f_lo) {
  const bool rising = f_lo < 0;
  while (hi - lo > 1e-10) {
    const double mid = 0.5 * (lo + hi);
    const double value = f(mid);
    if (value == 0) return mid;
    ((value < 0) == rising ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// The parameters where the segment's y equals `y`. Between two turning
// points y is monotonic, so a change of sign there holds exactly one root;
// a line's root is solved directly.
void roots_at(const Segment& s, double y, std::vector<double>& out) {
  // A segment lies within the hull of its control points: most segments
  // of an outline are far from the line and end here.
  double low = s.p[0].y;
  double high = s.p[0].y;
  for (int i = 1; i <= s.degree; ++i) {
    low = std::min(low, s.p[static_cast<std::size_t>(i)].y);
    high = std::max(high, s.p[static_cast<std::size_t>(i)].y);
  }
  if (y < low || y > high || low == high) return;
  if (s.degree == 1) {
    out.push_back((y - s.p[0].y) / (s.p[1].y - s.p[0].y));
    return;
  }
  std::array<double, 4> knots{0.0};
  std::array<double, 2> turns{};
  const int count = turning_points(s, turns);
  for (int i = 0; i < count; ++i) knots[static_cast<std::size_t>(i) + 1] = turns[static_cast<std::size_t>(i)];
  const std::size_t last = static_cast<std::size_t>(count) + 1;
  knots[last] = 1.0;
  const auto f = [&](double t) { return s.y_at(t) - y; };
  const auto push = [&](double t) {
    if (out.empty() || out.back() != t) out.push_back(t);
  };
  for (std::size_t k = 0; k < last; ++k) {
    const double f_lo = f(knots[k]);
    const double f_hi = f(knots[k + 1]);
    if (f_lo == 0) push(knots[k]);
    if (f_lo != 0 && f_hi != 0 && (f_lo < 0) != (f_hi < 0)) push(root_between(f, knots[k], knots[k + 1], f_lo));
    if (f_hi == 0) push(knots[k + 1]);
  }
}

}  // namespace

Curve glyph_outline(const FontInstance& font, std::uint16_t glyph, Abs size, Abs offset) {
  BezPathBuilder builder(font.metrics().units_per_em, size, offset);
  hb_font_get_glyph_shape(font.face(), glyph, draw_funcs(), &builder);
  return builder.take();
}

void horizontal_crossings(const Curve& path, Abs y, Abs x0, Abs x1, std::vector<double>& out) {
  Raw start;
  Raw current;
  std::vector<double> ts;
  const auto cross = [&](const Segment& s) {
    ts.clear();
    roots_at(s, y.to_raw(), ts);
    for (double t : ts) {
      const double x = s.at(t).x;
      if (x >= x0.to_raw() && x <= x1.to_raw()) out.push_back(x);
    }
  };
  for (const library::CurveItem& item : path.items) {
    if (const auto* move = std::get_if<library::CurveItem::Move>(&item.v)) {
      start = current = raw(move->to);
    } else if (const auto* line = std::get_if<library::CurveItem::Line>(&item.v)) {
      cross(Segment{{current, raw(line->to)}, 1});
      current = raw(line->to);
    } else if (const auto* cubic = std::get_if<library::CurveItem::Cubic>(&item.v)) {
      cross(Segment{{current, raw(cubic->control1), raw(cubic->control2), raw(cubic->to)}, 3});
      current = raw(cubic->to);
    } else {
      if (current.x != start.x || current.y != start.y) cross(Segment{{current, start}, 1});
      current = start;
    }
  }
}

}  // namespace selvo::layout::inline_
