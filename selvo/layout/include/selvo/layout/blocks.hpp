#pragma once
// The geometric steps that blocks and inline boxes share: the region their
// body is laid out in, growing the body back by the inset, the clipping
// outline of a rectangle with rounded corners and stroked sides, the
// background behind a finished frame, and the frame modifiers (a link over
// the frame, hiding) read from the styles. Also the inline box layout and
// the shift of inline frames by the text's baseline and script settings.

#include <optional>

#include "selvo/layout/link_payload.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/layout/corners.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/spacing.hpp"
#include "selvo/library/model/link.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::layout {

using library::Abs;
using library::Frame;
using library::Size;
using library::StyleChain;

// A relative length whose em part is already absolute.
struct RatioAbs {
  library::Ratio ratio;
  Abs abs;

  bool is_zero() const { return ratio.is_zero() && abs.is_zero(); }
  // The share of `whole` (zero when not finite) plus the absolute part.
  Abs of(Abs whole) const { return ratio.apply_to(whole) + abs; }
  friend bool operator==(const RatioAbs&, const RatioAbs&) = default;
};

using ResolvedSides = library::Sides<RatioAbs>;
using ResolvedCorners = library::Corners<RatioAbs>;
using FixedSideStrokes = library::Sides<std::optional<library::FixedStroke>>;

// An absent value is zero; the em part counts at the chain's font size,
// which is looked up only when the em part is not zero.
RatioAbs resolve_rel(const std::optional<library::Rel>& value, const StyleChain& chain);
ResolvedSides resolve_sides(const library::Sides<std::optional<library::Rel>>& sides,
                            const StyleChain& chain);
ResolvedCorners resolve_corners(const library::Corners<std::optional<library::Rel>>& corners,
                                const StyleChain& chain);
bool all_zero(const ResolvedSides& sides);

// Side strokes with their lengths resolved and completed with the default
// stroke (1pt solid black); a side not set or set to none has none.
FixedSideStrokes fixed_side_strokes(
    const library::Sides<std::optional<std::optional<library::Stroke<library::Length>>>>& sides,
    const StyleChain& chain);

// The region of a body: the base size, or the given width and height of
// it, shrunk by the inset; an axis expands when its size is given (a
// relative length or a fraction) and finite.
library::LayoutRegion resolve_sized_region(const library::Sizing& width,
                                           const library::Sizing& height,
                                           const ResolvedSides& inset, const StyleChain& chain,
                                           Size base);

// Enlarges the frame by the inset and moves its contents (and baseline) to
// make room. Relative insets of one axis that sum to 100% or more would
// need an unbounded frame: that is an error at `span`.
library::DiagResult<void> grow_by_inset(Frame& frame, const ResolvedSides& inset,
                                        library::Span span);

// The clipping outline of a rectangle of `size` grown by the outset, with
// rounded corners, running along the inner edge of the side strokes, in
// the coordinates of the rectangle before the outset was added.
library::Curve clip_rect(Size size, const ResolvedCorners& radius, const FixedSideStrokes& strokes,
                         const ResolvedSides& outset);

// The link destination and the hiding in force.
struct FrameMarkers {
  std::optional<library::Destination> link;
  bool hide = false;

  static FrameMarkers get_in(const StyleChain& chain);
};

// With a link destination, pushes a link item over the frame (grown by the
// outset when one is given) on top of everything; then, when hidden,
// removes what is drawn. Introspection tags stay, so that counters and
// queries still see hidden elements.
void modify(Frame& frame, const FrameMarkers& markers,
            const std::optional<library::Sides<Abs>>& outset = std::nullopt);
// The same for a frame of text: the link reaches half the leading above
// and below the line.
void modify_text(Frame& frame, const StyleChain& chain);

// The styles with no link destination in force, for the body of a frame
// that carries the link itself. `storage` must outlive the returned chain.
StyleChain without_link(const StyleChain& chain, library::Styles& storage);

// Lays out an inline box (sizing, inset, clipping, background, label and
// baseline); frame modifiers are the caller's.
library::DiagResult<Frame> inline_box_layout(library::Engine& engine, const library::Content& box,
                                             library::Locator locator, const StyleChain& chain,
                                             Size region);

// Moves an inline frame by the text's baseline shift and by the shift of a
// sub- or superscript in force.
void shift_inline_frame(library::Engine& engine, Frame& frame, const StyleChain& chain);

}  // namespace selvo::layout
