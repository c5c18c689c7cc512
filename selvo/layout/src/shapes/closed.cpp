// Rectangles, squares, circles and ellipses: the optional body laid out
// inside the inset, the frame sized from the body or the region, and the
// fill and stroke put beneath the contents.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "rules/fields.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/layout/shapes.hpp"
#include "selvo/library/elements/visualize/circle_elem.hpp"
#include "selvo/library/elements/visualize/ellipse_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/elements/visualize/square_elem.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/style/resolve.hpp"
#include "shapes/resolve.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {
namespace {

using library::Content;
using library::FixedStroke;
using library::Point;
using library::Ratio;
using library::Smart;
namespace vis = library::visualize;

// Lays out the four closed shapes through one path. Each public function reads its element into a
// ContainerShape, and layout_container_shape then makes a frame from the body or, without one,
// from the region, and puts fill and stroke beneath the contents. The form decides along the way
// whether the sides are forced equal, whether the inset is enlarged for a curve, and which drawing
// branch is taken. A body is laid out in the region less the inset, and its frame is grown back by
// that same inset afterwards.
enum class ContainerShapeForm : std::uint8_t { Square = 0, Rect = 1, Circle = 2, Ellipse = 3 };

bool equal_sided(ContainerShapeForm form) {
  return form == ContainerShapeForm::Square || form == ContainerShapeForm::Circle;
}
bool elliptic(ContainerShapeForm form) {
  return form == ContainerShapeForm::Circle || form == ContainerShapeForm::Ellipse;
}

// Added to the inset of every side of a circle or ellipse, so that the body
// sits inside the rectangle inscribed in the curve.
const double kEllipticInset = 0.5 - std::sqrt(2.0) / 4.0;

// A shape without body in a region that does not ask for more.
constexpr Abs kFallbackWidth = Abs::pt(45);
// Both fallback lengths are cut to the region, and a square or circle that expands on neither axis
// takes the smaller one, so 30pt where there is room.
constexpr Abs kFallbackHeight = Abs::pt(30);

// The fields of a shape after the style chain has been applied, free of the element's type, so
// that the layout functions need no templates. The default form is overwritten by read_common.
struct ContainerShape {
  ContainerShapeForm form = ContainerShapeForm::Rect;
  std::optional<Content> body;
  std::optional<library::Paint> fill;
  // Absent: auto (stroked with the default stroke unless filled).
  std::optional<FixedSideStrokes> stroke;
  // Ratios here are as given by the document; the extra inset of a circle or ellipse is added to a
  // local copy in layout_with_body.
  ResolvedSides inset;
  ResolvedSides outset;
  // Set by read_rectangular only; the elliptic drawing branch does not read it.
  ResolvedCorners radius;
};

// The side length of an equal-sided shape in a region of `size`; `natural`
// is consulted only when the region expands on neither axis.
template <class Natural>
library::DiagResult<Abs> side_length(Size size, library::Axes<bool> expand, Natural natural) {
  // With both axes expanding the shorter one wins, so the shape stays inside the region. With one
  // axis expanding, that axis decides alone: 100pt by 50pt expanding in x gives 100pt, taller than
  // the region.
  if (expand.x && expand.y) return std::min(size.x, size.y);
  if (expand.x) return size.x;
  if (expand.y) return size.y;
  // The natural size is asked for last because it may cost a whole layout of the body. It is then
  // cut to the region: a wish of 80pt in 60pt by 200pt gives 60pt.
  SELVO_TRY(const Abs wanted, natural());
  return std::min(wanted, std::min(size.x, size.y));
}

// Growing the body's frame back divides by what the relative insets of an
// axis leave; at 100% or more nothing is left.
library::DiagResult<void> check_inset(const ResolvedSides& inset, ContainerShapeForm form,
                                      library::Span span) {
  const auto fail = [&](const char* axis) {
    library::SourceDiagnostic error = library::SourceDiagnostic::error(
        span, std::string("relative inset of the ") + axis + " sides must sum to less than 100%");
    // The hint explains a failure that the given numbers do not show: insets of 40% left and right
    // sum to 80%, but in a circle to about 109%.
    if (elliptic(form)) {
      error.hint("circles and ellipses add about 14.6% on each side to keep the body inside the curve");
    }
    return utils::unexpected(library::DiagList{std::move(error)});
  };
  // The comparison is negated rather than written as >= 1.0 so that a sum that is not a number is
  // refused as well.
  if (!((inset.left.ratio + inset.right.ratio).get() < 1.0)) return fail("left and right");
  if (!((inset.top.ratio + inset.bottom.ratio).get() < 1.0)) return fail("top and bottom");
  return {};
}

library::DiagResult<Frame> layout_with_body(library::Engine& engine, library::Locator& locator,
                                            const StyleChain& styles,
                                            const library::LayoutRegion& region,
                                            const ContainerShape& shape, const Content& body,
                                            library::Span span) {
  // A copy, because the shape is const and the curve's share must be added before the inset is
  // checked, subtracted and grown back.
  ResolvedSides inset = shape.inset;
  if (elliptic(shape.form)) {
    for (RatioAbs* side : {&inset.left, &inset.top, &inset.right, &inset.bottom}) {
      // In a circle 100pt wide this takes about 14.6pt from each side and leaves about 70.7pt, the
      // side of the inscribed square.
      side->ratio = Ratio(side->ratio.get() + kEllipticInset);
    }
  }
  // Taken after the addition above, so a circle without an inset of its own still has its pod
  // shrunk and its frame grown.
  const bool zero_inset = all_zero(inset);
  // Starts as the whole region, so the expansion flags carry over and a zero inset needs no
  // arithmetic.
  library::LayoutRegion pod = region;
  if (!zero_inset) {
    SELVO_CHECK(check_inset(inset, shape.form, span));
    const Size size = region.size;
    // Relative insets count from the outer size. With 10% + 5pt on both sides, 200pt leaves 200 -
    // (40 + 10) = 150pt for the body.
    pod.size.x = size.x - ((inset.left.ratio + inset.right.ratio).apply_to(size.x) + inset.left.abs +
                           inset.right.abs);
    pod.size.y = size.y - ((inset.top.ratio + inset.bottom.ratio).apply_to(size.y) + inset.top.abs +
                           inset.bottom.abs);
  }
  // The side is worked out from the pod, so it is the space inside the inset that is made square.
  if (equal_sided(shape.form)) {
    SELVO_TRY(const Abs side, side_length(pod.size, pod.expand, [&]() -> library::DiagResult<Abs> {
                // Measuring uses a copy of the locator, so that the caller's own is advanced only
                // by the final layout below.
                library::Locator measuring = locator;
                SELVO_TRY(const Frame measured, layout_frame(engine, body, measuring, styles, pod));
                // The longer of the two sides is wanted, so that the body fits the square in both
                // directions.
                return std::max(measured.width(), measured.height());
              }));
    // Expansion is switched on for both axes so that the body's frame fills the square instead of
    // shrinking to its contents.
    pod = library::LayoutRegion{Size{side, side}, {true, true}};
  }
  SELVO_TRY(Frame frame, layout_frame(engine, body, locator, styles, pod));
  if (!zero_inset) {
    // This has to be the adjusted inset the pod was cut with. For the numbers above, (150 + 10) /
    // (1 - 0.2) gives back 200pt.
    SELVO_CHECK(grow_by_inset(frame, inset, span));
  }
  return frame;
}

// Without a body the inset plays no part: the frame is the outer shape itself.
library::DiagResult<Frame> layout_without_body(const library::LayoutRegion& region,
                                               ContainerShapeForm form, library::Span span) {
  const Size size = region.size;
  const Abs dx = std::min(kFallbackWidth, size.x);
  const Abs dy = std::min(kFallbackHeight, size.y);
  Size frame_size;
  if (equal_sided(form)) {
    // Without expansion min(dx, dy), which the region already bounds.
    const Abs side = *side_length(size, region.expand, [&]() -> library::DiagResult<Abs> {
      // This callback cannot fail, and it is the only source of an error in side_length, which is
      // why the result is dereferenced unchecked.
      return std::min(dx, dy);
    });
    frame_size = Size{side, side};
  } else {
    // Each axis is decided by itself: a region 200pt wide that expands only in x gives 200pt by
    // 30pt, if it is at least 30pt high.
    frame_size = Size{region.expand.x ? size.x : dx, region.expand.y ? size.y : dy};
  }
  // Reached when an axis expands without a limit; an axis that takes the fallback is already
  // bounded by it.
  if (!shapes::is_finite(frame_size)) {
    return utils::unexpected(shapes::infinite_error(span, "cannot create shape with infinite size"));
  }
  return Frame::soft(frame_size);
}

library::DiagResult<Frame> layout_container_shape(library::Engine& engine, library::Locator& locator,
                                                  const StyleChain& styles,
                                                  const library::LayoutRegion& region,
                                                  const ContainerShape& shape, library::Span span) {
  Frame frame;
  if (shape.body) {
    SELVO_TRY(frame, layout_with_body(engine, locator, styles, region, shape, *shape.body, span));
  } else {
    SELVO_TRY(frame, layout_without_body(region, shape.form, span));
  }

  FixedSideStrokes strokes;
  // An explicit stroke is used even if it has no sides, which means none. An auto stroke becomes
  // the default one on every side, but only when there is no fill, since the shape would otherwise
  // be invisible.
  if (shape.stroke) {
    strokes = *shape.stroke;
  } else if (!shape.fill) {
    strokes = FixedSideStrokes::splat(FixedStroke{});
  }
  // With nothing to draw, the frame goes back with just its contents.
  if (!shape.fill && !strokes.left && !strokes.top && !strokes.right && !strokes.bottom) return frame;

  if (!elliptic(shape.form)) {
    fill_and_stroke(frame, shape.fill, strokes, shape.outset, shape.radius, span);
    return frame;
  }
  // The outset enlarges what is drawn but not the frame. A frame of 100pt by 60pt with 10% on
  // every side gets an ellipse of 120pt by 72pt placed at (-10pt, -6pt).
  const Size size = frame.size();
  const Abs left = shape.outset.left.of(size.x);
  const Abs top = shape.outset.top.of(size.y);
  const Size ellipse{size.x + left + shape.outset.right.of(size.x),
                     size.y + top + shape.outset.bottom.of(size.y)};
  // One stroke goes around the whole curve: the left side's.
  library::Shape drawn{library::Curve::ellipse(ellipse), shape.fill, library::FillRule::NonZero,
                       strokes.left};
  // Index 0 puts the curve ahead of the body's items, hence beneath them.
  frame.insert(0, Point{-left, -top}, library::shape_item(std::move(drawn), span));
  return frame;
}

// The fields every closed shape has; the corners only where the form is a
// rectangle.
template <class E>
ContainerShape read_common(const E& elem, const StyleChain& styles, ContainerShapeForm form) {
  // Radius and stroke are left untouched here, because their types differ between the forms; a
  // stroke that stays absent reads as auto.
  ContainerShape shape;
  shape.form = form;
  shape.body = rules::field<E>(elem.body, styles, E::kBody);
  shape.fill = rules::field<E>(elem.fill, styles, E::kFill);
  shape.inset = resolve_sides(rules::folded_field<E>(elem.inset, styles, E::kInset), styles);
  shape.outset = resolve_sides(rules::folded_field<E>(elem.outset, styles, E::kOutset), styles);
  return shape;
}

template <class E>
ContainerShape read_rectangular(const E& elem, const StyleChain& styles, ContainerShapeForm form) {
  ContainerShape shape = read_common(elem, styles, form);
  shape.radius = resolve_corners(rules::folded_field<E>(elem.radius, styles, E::kRadius), styles);
  const Smart<library::SideStrokes> stroke = rules::folded_field<E>(elem.stroke, styles, E::kStroke);
  // An auto stroke is not resolved here, since what it means depends on the fill and is decided in
  // layout_container_shape.
  if (!stroke.is_auto()) shape.stroke = fixed_side_strokes(*stroke.custom(), styles);
  return shape;
}

// An elliptic element has a single stroke for its whole outline, but it is stored as four equal
// sides to fit the shared structure.
template <class E>
ContainerShape read_elliptic(const E& elem, const StyleChain& styles, ContainerShapeForm form) {
  ContainerShape shape = read_common(elem, styles, form);
  const Smart<library::SideStroke> stroke = rules::folded_field<E>(elem.stroke, styles, E::kStroke);
  if (stroke.is_auto()) return shape;
  const library::SideStroke& given = *stroke.custom();
  // A stroke of none becomes a present but empty set. Left absent it would count as auto, and an
  // unfilled circle would be drawn with the default stroke.
  if (!given) {
    shape.stroke = FixedSideStrokes{};
  } else {
    // Parts of the stroke that were not given are filled in from a default FixedStroke.
    const FixedStroke fixed = library::unwrap_or(
        library::resolve(*given, library::resolve_font_size(styles)), FixedStroke{});
    shape.stroke = FixedSideStrokes::splat(fixed);
  }
  return shape;
}

}  // namespace

library::DiagResult<Frame> layout_rect(const Content& elem, library::Engine& engine,
                                       library::Locator& locator, const StyleChain& styles,
                                       const library::LayoutRegion& region) {
  // The scope lives until the function returns, so reading the fields is timed along with the
  // layout.
  auto timing = utils::TimingScope::create("layout_rect", elem.span().number());
  const ContainerShape shape =
      read_rectangular(**elem.to_packed<vis::RectElem>(), styles, ContainerShapeForm::Rect);
  return layout_container_shape(engine, locator, styles, region, shape, elem.span());
}

library::DiagResult<Frame> layout_square(const Content& elem, library::Engine& engine,
                                         library::Locator& locator, const StyleChain& styles,
                                         const library::LayoutRegion& region) {
  auto timing = utils::TimingScope::create("layout_square", elem.span().number());
  // A square is read like a rectangle, with corners and a stroke per side; only the form passed
  // here makes its sides equal.
  const ContainerShape shape =
      read_rectangular(**elem.to_packed<vis::SquareElem>(), styles, ContainerShapeForm::Square);
  return layout_container_shape(engine, locator, styles, region, shape, elem.span());
}

library::DiagResult<Frame> layout_circle(const Content& elem, library::Engine& engine,
                                         library::Locator& locator, const StyleChain& styles,
                                         const library::LayoutRegion& region) {
  auto timing = utils::TimingScope::create("layout_circle", elem.span().number());
  // The form passed here brings both the equal sides and the enlarged inset.
  const ContainerShape shape =
      read_elliptic(**elem.to_packed<vis::CircleElem>(), styles, ContainerShapeForm::Circle);
  return layout_container_shape(engine, locator, styles, region, shape, elem.span());
}

library::DiagResult<Frame> layout_ellipse(const Content& elem, library::Engine& engine,
                                          library::Locator& locator, const StyleChain& styles,
                                          const library::LayoutRegion& region) {
  auto timing = utils::TimingScope::create("layout_ellipse", elem.span().number());
  // Unlike a circle, an ellipse keeps separate width and height, so its body is laid out once,
  // without a measuring pass.
  const ContainerShape shape =
      read_elliptic(**elem.to_packed<vis::EllipseElem>(), styles, ContainerShapeForm::Ellipse);
  return layout_container_shape(engine, locator, styles, region, shape, elem.span());
}

}  // namespace selvo::layout
