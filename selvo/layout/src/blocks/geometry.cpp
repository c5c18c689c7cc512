// Regions, insets, clipping outlines and backgrounds of blocks and boxes.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "selvo/layout/blocks.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/layout/containers.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/style/resolve.hpp"

namespace selvo::layout {

using library::Corners;
using library::Curve;
using library::FixedStroke;
using library::Point;
using library::Rel;
using library::Sides;

namespace {

// A quarter circle as one cubic: the control points lie this share of the
// radius along the tangents.
constexpr double kQuarterArc = 0.5522847498307936;

Point plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point lerp(Point from, Point to, double t) {
  return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

// A quarter arc from `start` about `centre` to `end`, as a cubic.
void arc_to(Curve& curve, Point start, Point centre, Point end) {
  const Point tangents = minus(plus(start, end), centre);
  curve.cubic_to(lerp(start, tangents, kQuarterArc), lerp(end, tangents, kQuarterArc), end);
}

Abs half(const std::optional<FixedStroke>& stroke) {
  return stroke ? stroke->thickness / 2.0 : Abs::zero();
}

// Each corner's radius resolved against twice its largest radius and
// limited to it; the largest is half the smaller side, plus the smaller
// half width when both sides meeting there are stroked.
Corners<Abs> clamp_radii(const ResolvedCorners& radius, Size size, const FixedSideStrokes& strokes) {
  const Abs h = size.x.min(size.y) / 2.0;
  auto one = [&](const RatioAbs& r, const std::optional<FixedStroke>& a,
                 const std::optional<FixedStroke>& b) {
    Abs largest = h;
    if (a && b) largest = largest + half(a).min(half(b));
    largest = largest.max(Abs::zero());
    return r.of(largest * 2.0).max(Abs::zero()).min(largest);
  };
  return {one(radius.top_left, strokes.left, strokes.top),
          one(radius.top_right, strokes.top, strokes.right),
          one(radius.bottom_right, strokes.right, strokes.bottom),
          one(radius.bottom_left, strokes.bottom, strokes.left)};
}

// A closed outline of the rectangle from `origin` with `size`, rounded by
// `radii`, clockwise from the top-left corner.
Curve rounded_rect(Point origin, Size size, const Corners<Abs>& radii) {
  const Abs x0 = origin.x;
  const Abs y0 = origin.y;
  const Abs x1 = origin.x + size.x;
  const Abs y1 = origin.y + size.y;
  Curve curve;
  const Abs tl = radii.top_left;
  const Abs tr = radii.top_right;
  const Abs br = radii.bottom_right;
  const Abs bl = radii.bottom_left;
  curve.move_to({x0, y0 + tl});
  if (tl > Abs::zero()) arc_to(curve, {x0, y0 + tl}, {x0 + tl, y0 + tl}, {x0 + tl, y0});
  curve.line_to({x1 - tr, y0});
  if (tr > Abs::zero()) arc_to(curve, {x1 - tr, y0}, {x1 - tr, y0 + tr}, {x1, y0 + tr});
  curve.line_to({x1, y1 - br});
  if (br > Abs::zero()) arc_to(curve, {x1, y1 - br}, {x1 - br, y1 - br}, {x1 - br, y1});
  curve.line_to({x0 + bl, y1});
  if (bl > Abs::zero()) arc_to(curve, {x0 + bl, y1}, {x0 + bl, y1 - bl}, {x0, y1 - bl});
  curve.close();
  return curve;
}

bool all_corners_zero(const Corners<Abs>& radii) {
  return radii.top_left.is_zero() && radii.top_right.is_zero() && radii.bottom_right.is_zero() &&
         radii.bottom_left.is_zero();
}

library::Shape stroked(Curve curve, const FixedStroke& stroke) {
  return library::Shape{std::move(curve), std::nullopt, library::FillRule::NonZero, stroke};
}

}  // namespace

RatioAbs resolve_rel(const std::optional<Rel>& value, const StyleChain& chain) {
  if (!value) return {};
  Abs abs = value->abs.abs;
  if (!value->abs.em.is_zero()) {
    const Abs em = value->abs.em.at_size(library::resolve_font_size(chain));
    abs = abs + (em.is_finite() ? em : Abs::zero());
  }
  return {value->rel, abs};
}

ResolvedSides resolve_sides(const Sides<std::optional<Rel>>& sides, const StyleChain& chain) {
  return sides.map([&](const std::optional<Rel>& side) { return resolve_rel(side, chain); });
}

ResolvedCorners resolve_corners(const Corners<std::optional<Rel>>& corners, const StyleChain& chain) {
  return corners.map([&](const std::optional<Rel>& corner) { return resolve_rel(corner, chain); });
}

bool all_zero(const ResolvedSides& sides) {
  return sides.left.is_zero() && sides.top.is_zero() && sides.right.is_zero() &&
         sides.bottom.is_zero();
}

FixedSideStrokes fixed_side_strokes(const SideStrokes& sides, const StyleChain& chain) {
  return resolve_strokes(sides, chain).map(
      [](const std::optional<std::optional<library::Stroke<Abs>>>& side)
          -> std::optional<FixedStroke> {
        if (!side || !*side) return std::nullopt;
        return library::unwrap_or(**side, FixedStroke{});
      });
}

library::LayoutRegion resolve_sized_region(const library::Sizing& width,
                                           const library::Sizing& height,
                                           const ResolvedSides& inset, const StyleChain& chain,
                                           Size base) {
  auto axis = [&](const library::Sizing& sizing, Abs whole) {
    if (const auto* rel = std::get_if<Rel>(&sizing.v)) {
      return resolve_rel(*rel, chain).of(whole);
    }
    return whole;
  };
  Size size{axis(width, base.x), axis(height, base.y)};
  if (!all_zero(inset)) {
    size.x = size.x - ((inset.left.ratio + inset.right.ratio).apply_to(size.x) + inset.left.abs +
                       inset.right.abs);
    size.y = size.y - ((inset.top.ratio + inset.bottom.ratio).apply_to(size.y) + inset.top.abs +
                       inset.bottom.abs);
  }
  return {size, {!width.is_auto() && size.x.is_finite(), !height.is_auto() && size.y.is_finite()}};
}

library::DiagResult<void> grow_by_inset(Frame& frame, const ResolvedSides& inset, library::Span span) {
  const Sides<Rel> sides = inset.map([](const RatioAbs& side) {
    return Rel{side.ratio, library::Length::from_abs(side.abs)};
  });
  auto grown = library::grow_by_sides(frame.size(), sides, Abs::zero(), "inset");
  if (!grown) return utils::unexpected(library::error_at_span(span, grown.error()));
  if (!grown->size.x.is_finite() || !grown->size.y.is_finite()) {
    return utils::unexpected(library::error_at_span(
        span, library::SharedString("the inset makes the frame infinitely large")));
  }
  frame.set_size(grown->size);
  if (!grown->offset.x.is_zero() || !grown->offset.y.is_zero()) frame.translate(grown->offset);
  return {};
}

Curve clip_rect(Size size, const ResolvedCorners& radius, const FixedSideStrokes& strokes,
                const ResolvedSides& outset) {
  const Abs left = outset.left.of(size.x);
  const Abs top = outset.top.of(size.y);
  const Size grown{size.x + left + outset.right.of(size.x), size.y + top + outset.bottom.of(size.y)};
  const Corners<Abs> radii = clamp_radii(radius, grown, strokes);
  const Sides<Abs> halves = strokes.map([](const std::optional<FixedStroke>& s) { return half(s); });

  // Along a stroked side the outline runs half the thickness inside the
  // edge; at a rounded corner it follows an arc whose radius shrinks by
  // the wider of the two half widths, touching both inner edges.
  const Abs x0 = halves.left - left;
  const Abs y0 = halves.top - top;
  const Abs x1 = grown.x - halves.right - left;
  const Abs y1 = grown.y - halves.bottom - top;
  auto inner = [](Abs r, Abs a, Abs b) { return (r - a.max(b)).max(Abs::zero()); };
  const Abs tl = inner(radii.top_left, halves.left, halves.top);
  const Abs tr = inner(radii.top_right, halves.top, halves.right);
  const Abs br = inner(radii.bottom_right, halves.right, halves.bottom);
  const Abs bl = inner(radii.bottom_left, halves.bottom, halves.left);
  Curve curve;
  curve.move_to({x0, y0 + tl});
  if (tl > Abs::zero()) arc_to(curve, {x0, y0 + tl}, {x0 + tl, y0 + tl}, {x0 + tl, y0});
  if (tr > Abs::zero()) {
    curve.line_to({x1 - tr, y0});
    arc_to(curve, {x1 - tr, y0}, {x1 - tr, y0 + tr}, {x1, y0 + tr});
  } else {
    curve.line_to({x1, y0});
  }
  if (br > Abs::zero()) {
    curve.line_to({x1, y1 - br});
    arc_to(curve, {x1, y1 - br}, {x1 - br, y1 - br}, {x1 - br, y1});
  } else {
    curve.line_to({x1, y1});
  }
  if (bl > Abs::zero()) {
    curve.line_to({x0 + bl, y1});
    arc_to(curve, {x0 + bl, y1}, {x0 + bl, y1 - bl}, {x0, y1 - bl});
  } else {
    curve.line_to({x0, y1});
  }
  curve.close();
  return curve;
}

void fill_and_stroke(Frame& frame, const std::optional<library::Paint>& fill,
                     const FixedSideStrokes& strokes, const ResolvedSides& outset,
                     const ResolvedCorners& radius, library::Span span) {
  const Size size = frame.size();
  const Point origin{-outset.left.of(size.x), -outset.top.of(size.y)};
  const Size grown{size.x - origin.x + outset.right.of(size.x),
                   size.y - origin.y + outset.bottom.of(size.y)};
  const Corners<Abs> radii = clamp_radii(radius, grown, strokes);
  const bool uniform = strokes.all_equal();
  std::vector<library::Shape> shapes;

  if (uniform && all_corners_zero(radii)) {
    // The common case: one rectangle carries fill and stroke.
    if (!fill && !strokes.left) return;
    shapes.push_back(library::Shape{library::RectGeometry{grown}, fill, library::FillRule::NonZero,
                                    strokes.left});
  } else if (uniform) {
    shapes.push_back(library::Shape{rounded_rect(Point::zero(), grown, radii), fill,
                                    library::FillRule::NonZero, strokes.left});
  } else {
    if (fill) {
      shapes.push_back(library::Shape{rounded_rect(Point::zero(), grown, radii), fill,
                                      library::FillRule::NonZero, std::nullopt});
    }
    // Each stroked side from the end of the corner before it to the end of
    // the corner after it, each corner drawn with the stroke of the side
    // that leaves it clockwise.
    const Abs w = grown.x;
    const Abs h = grown.y;
    const std::array<const std::optional<FixedStroke>*, 4> order{&strokes.top, &strokes.right,
                                                                 &strokes.bottom, &strokes.left};
    const std::array<Abs, 4> start_r{radii.top_left, radii.top_right, radii.bottom_right,
                                     radii.bottom_left};
    const std::array<Abs, 4> end_r{radii.top_right, radii.bottom_right, radii.bottom_left,
                                   radii.top_left};
    for (std::size_t side = 0; side < 4; ++side) {
      if (!*order[side]) continue;
      const Abs r0 = start_r[side];
      const Abs r1 = end_r[side];
      Curve curve;
      switch (side) {
        case 0:
          curve.move_to({Abs::zero(), r0});
          if (r0 > Abs::zero()) arc_to(curve, {Abs::zero(), r0}, {r0, r0}, {r0, Abs::zero()});
          curve.line_to({w - r1, Abs::zero()});
          break;
        case 1:
          curve.move_to({w - r0, Abs::zero()});
          if (r0 > Abs::zero()) arc_to(curve, {w - r0, Abs::zero()}, {w - r0, r0}, {w, r0});
          curve.line_to({w, h - r1});
          break;
        case 2:
          curve.move_to({w, h - r0});
          if (r0 > Abs::zero()) arc_to(curve, {w, h - r0}, {w - r0, h - r0}, {w - r0, h});
          curve.line_to({r1, h});
          break;
        default:
          curve.move_to({r0, h});
          if (r0 > Abs::zero()) arc_to(curve, {r0, h}, {r0, h - r0}, {Abs::zero(), h - r0});
          curve.line_to({Abs::zero(), r1});
          break;
      }
      shapes.push_back(stroked(std::move(curve), **order[side]));
    }
  }
  std::size_t layer = 0;
  for (library::Shape& shape : shapes) {
    frame.insert(layer++, origin, library::shape_item(std::move(shape), span));
  }
}

}  // namespace selvo::layout
