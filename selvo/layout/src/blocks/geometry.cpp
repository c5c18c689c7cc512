// Regions, insets, clipping outlines and backgrounds of blocks and boxes.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <variant>

#include "selvo/layout/blocks.hpp"
#include "selvo/layout/shapes.hpp"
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


// Only the em part is settled here; the ratio waits until `of` is given a whole. At a 10pt font
// size, 50% + 2pt + 1em becomes the ratio 50% with 12pt. An absent value gives zero for both.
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

// A side not given and a side given as none both end up without a stroke here. For a stroked side,
// whatever the stroke leaves open is filled in from the default `FixedStroke`.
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
    // Every sizing that is not relative takes the whole base, automatic or not; the two differ
    // only in the expand flags below.
    return whole;
  };
  Size size{axis(width, base.x), axis(height, base.y)};
  if (!all_zero(inset)) {
    // Inset ratios refer to the box's own outer size, not to the base. A width of 50% in a 400pt
    // base is 200pt; insets of 10% + 5pt at the left and right take off 40pt + 10pt and leave
    // 150pt.
    size.x = size.x - ((inset.left.ratio + inset.right.ratio).apply_to(size.x) + inset.left.abs +
                       inset.right.abs);
    size.y = size.y - ((inset.top.ratio + inset.bottom.ratio).apply_to(size.y) + inset.top.abs +
                       inset.bottom.abs);
  }
  // A size that is not finite, such as 100% of an unbounded region, must not expand, since callers
  // set the frame to this size wherever the flag is on.
  return {size, {!width.is_auto() && size.x.is_finite(), !height.is_auto() && size.y.is_finite()}};
}

// Both failures return before the frame is touched, so on an error it keeps its size and contents.
// Otherwise the size is set first and the contents then move by the offset, away from the left and
// top edges.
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
  // Outset ratios refer to the frame before it grows. A 100pt wide frame with 10% at the left and
  // right becomes 120pt wide, and the radii are then clamped against that larger rectangle.
  const Size grown{size.x + left + outset.right.of(size.x), size.y + top + outset.bottom.of(size.y)};
  const library::Corners<Abs> radii = clamp_radii(radius, grown, strokes);
  const HalfWidths halves = half_widths(strokes);
  // Clockwise along the inner edge of the strokes: each corner's inner arc
  // from the side before it to the side after it, or its inner point.
  Curve curve;
  // The counter is cast to `RectCorner`, so its order must stay the clockwise one of that enum,
  // from the top left.
  for (int k = 0; k < 4; ++k) {
    const CornerGeometry g =
        CornerGeometry::make(radii, halves, grown, strokes, static_cast<RectCorner>(k));
    const Abs i = g.inner_radius();
    const Abs a = g.width_after();
    const Abs b = g.width_before();
    // Without an inner radius the corner is a single point, inset by the half widths of the two
    // sides. At the top left, a 4pt left stroke and a 2pt top stroke put it at (2pt, 1pt). The
    // first corner has to open the path with a move; the others draw a line from the corner
    // before.
    if (i > Abs::zero()) {
      (k == 0 ? arc_move : arc_line)(curve, g.place(b, i + a), g.inner_arc_center(), g.place(i + b, a));
    } else if (k == 0) {
      curve.move_to(g.place(b, a));
    } else {
      curve.line_to(g.place(b, a));
    }
  }
  curve.close();
  // Into the coordinates of the frame before the outset was added.
  for (library::CurveItem& item : curve.items) {
    std::visit(
        [&](auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          // The outline was built with its origin at the grown rectangle's corner. With a left
          // outset of 5pt, a point at x = 0 there lies at -5pt in the frame.
          const Point shift{-left, -top};
          if constexpr (std::is_same_v<T, library::CurveItem::Cubic>) {
            entry.control1 = Point{entry.control1.x + shift.x, entry.control1.y + shift.y};
            entry.control2 = Point{entry.control2.x + shift.x, entry.control2.y + shift.y};
          }
          // A close entry has no point to move; the others have an end point, and cubics also the
          // two controls shifted above.
          if constexpr (!std::is_same_v<T, library::CurveItem::Close>) {
            entry.to = Point{entry.to.x + shift.x, entry.to.y + shift.y};
          }
        },
        item.v);
  }
  return curve;
}

}  // namespace selvo::layout
