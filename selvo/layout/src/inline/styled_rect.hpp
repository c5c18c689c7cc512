#pragma once
// Rectangles with a fill, a stroke per side and a radius per corner, as the
// shapes that draw them: highlights, backgrounds and closed shapes.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/corners.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::layout::inline_ {

using library::Abs;
using library::Corners;
using library::Curve;
using library::FixedStroke;
using library::Point;
using library::Rel;
using library::Shape;
using library::Sides;
using library::Size;

// Clockwise from the top-left; a corner is followed by its side after (top,
// right, bottom, left) and preceded by its side before (left, top, right,
// bottom).
enum class RectCorner : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };

// What one corner of a styled rectangle needs to draw the arcs of the outer
// edge of the stroke band, the rectangle's edge (the centre line of the
// strokes) and the inner edge. Points are given in the corner's own frame:
// u along the side after the corner, v along the side before it, both
// growing into the rectangle from the corner; `place` maps them.
struct CornerGeometry {
  std::optional<Abs> half_after;
  std::optional<Abs> half_before;
  Abs outer_radius;
  Size rect_size;
  bool continuous = true;  // the strokes of both sides run through as one
  RectCorner position = RectCorner::TopLeft;

  static CornerGeometry make(const Corners<Abs>& radii, const Sides<std::optional<Abs>>& halves, Size size,
                             const Sides<std::optional<FixedStroke>>& strokes, RectCorner corner);

  Point place(Abs u, Abs v) const;
  // The effective half widths: an unstroked side borrows the other's when
  // the radius exceeds that stroke's full thickness.
  Abs width_after() const;
  Abs width_before() const;
  Abs edge_radius() const;
  Abs inner_radius() const;
  Point outer_arc_center() const;
  Point inner_arc_center() const;
  // Where the arcs meet the corner's diagonal.
  Point edge_arc_midpoint() const;
  Point inner_arc_midpoint() const;
  Point outer_arc_midpoint() const;
  // Whether a solid run through this corner must be a filled band.
  bool needs_filled_band() const;
};

// A line (or a move) to `start`, then a circular arc about `center` to `end`
// (at the same distance from it) as one cubic segment.
void arc_line(Curve& curve, Point start, Point center, Point end);
void arc_move(Curve& curve, Point start, Point center, Point end);

// The shapes that draw a rectangle of `size` at its origin, the fill first.
std::vector<Shape> styled_rect(Size size, const Corners<Rel>& radius, const std::optional<library::Paint>& fill,
                               const Sides<std::optional<FixedStroke>>& stroke);

// One stretch of the outline drawn with one stroke, from corner `start`
// clockwise to `end` (the whole outline when they are equal): a stroked path,
// or a filled band that goes on top (the flag).
std::pair<Shape, bool> styled_rect_run(RectCorner start, RectCorner end, library::LineCap start_cap,
                                       library::LineCap end_cap, const std::array<CornerGeometry, 4>& corners,
                                       const FixedStroke& stroke);

}  // namespace selvo::layout::inline_
