#pragma once
// Rectangles with a fill, a stroke per side and a radius per corner: the
// geometry of one corner (the outer edge, the centre line and the inner
// edge of the stroke bands turning around it), circular arcs as cubic
// segments, the shapes that draw such a rectangle, and the background put
// behind a finished frame.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/layout/blocks.hpp"
#include "selvo/library/layout/corners.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::layout {

// A corner of a rectangle, in clockwise order.
enum class RectCorner : std::uint8_t { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

using HalfWidths = library::Sides<std::optional<Abs>>;

// Half the thickness of each stroked side.
HalfWidths half_widths(const FixedSideStrokes& strokes);

// Appends a line (`arc_line`) or a move (`arc_move`) to `start`, then one
// cubic segment approximating the circular arc about `centre` to `end`
// (both ends at the same distance from the centre; at most a quarter turn,
// or the near-half turn of a round cap).
void arc_line(library::Curve& curve, library::Point start, library::Point centre,
              library::Point end);
void arc_move(library::Curve& curve, library::Point start, library::Point centre,
              library::Point end);

// One corner: points are given in the corner's own frame (u along the side
// after the corner, v along the side before it, both away from the corner)
// and mapped into the rectangle's coordinates by `place`.
class CornerGeometry final {
 public:
  static CornerGeometry make(const library::Corners<Abs>& radii, const HalfWidths& halves, Size size,
                             const FixedSideStrokes& strokes, RectCorner corner);

  library::Point place(Abs u, Abs v) const;

  // The effective half widths of the side after (a) and before (b): a side
  // without a stroke borrows the other's when the radius exceeds the other
  // stroke's thickness, so that stroke's end turns around the corner.
  Abs width_after() const;
  Abs width_before() const;
  Abs outer_radius() const { return outer_radius_; }
  Abs edge_radius() const;
  Abs inner_radius() const;
  library::Point outer_arc_center() const;
  library::Point inner_arc_center() const;
  library::Point edge_arc_center() const;
  // Where the edge, inner and outer arcs meet the corner's diagonal.
  library::Point edge_arc_midpoint() const;
  library::Point inner_arc_midpoint() const;
  library::Point outer_arc_midpoint() const;
  // Whether a solid stroke run through this corner must be a filled band.
  bool needs_filled_band() const;

  std::optional<Abs> half_after() const { return half_after_; }
  std::optional<Abs> half_before() const { return half_before_; }
  bool continuous() const { return continuous_; }
  RectCorner position() const { return position_; }

 private:
  std::optional<Abs> half_after_;
  std::optional<Abs> half_before_;
  Abs outer_radius_;
  Size rect_size_;
  bool continuous_ = true;
  RectCorner position_ = RectCorner::TopLeft;
};

// Each corner's radius against twice its base (half the smaller side, plus
// the smaller half width when both sides meeting there are stroked), and
// at most that base.
library::Corners<Abs> clamp_radii(const ResolvedCorners& radius, Size size,
                                  const FixedSideStrokes& strokes);

// The shapes that draw the rectangle at the origin: one rectangle when the
// sides share one stroke and no corner is rounded; else the fill outline,
// then one shape per run of sides drawn with one stroke (stroked paths,
// then the filled bands on top).
std::vector<library::Shape> styled_rect(Size size, const ResolvedCorners& radius,
                                        const std::optional<library::Paint>& fill,
                                        const FixedSideStrokes& strokes);

// One run of the outline from corner `start` clockwise to `end` (the whole
// outline when they are equal), with the stroke of its first side; true
// with a filled band, which goes on top.
std::pair<library::Shape, bool> styled_rect_run(RectCorner start, RectCorner end,
                                                library::LineCap start_cap,
                                                library::LineCap end_cap,
                                                const std::array<CornerGeometry, 4>& corners,
                                                const library::FixedStroke& stroke);

// Puts the background (`styled_rect`) of the frame's rectangle
// grown by the outset beneath everything already in the frame.
void fill_and_stroke(Frame& frame, const std::optional<library::Paint>& fill,
                     const FixedSideStrokes& strokes, const ResolvedSides& outset,
                     const ResolvedCorners& radius, library::Span span);

}  // namespace selvo::layout
