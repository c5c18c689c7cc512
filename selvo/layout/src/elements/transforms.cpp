// Moving, rotating, skewing and scaling content: either without affecting
// the layout around it (the frame keeps the body's size) or, with reflow,
// with the frame resized to the bounding box of the transformed body.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "finite.hpp"
#include "flow/flow.hpp"
#include "rules/fields.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/layout/move_elem.hpp"
#include "selvo/library/elements/layout/rotate_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/elements/layout/skew_elem.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/scale.hpp"
#include "selvo/library/layout/transform.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {

using library::Alignment;
using library::Angle;
using library::Point;
using library::Ratio;
using library::Transform;

namespace {

// A number of a transform; zero where it is not a number.
Ratio ratio_or_zero(double value) { return Ratio(nan_to_zero(value)); }

struct Bounds {
  Point offset;
  Size size;
};

// The box around the rectangle (0, 0) to `size` after `transform`: the
// offset that brings its smallest corner to the origin, and its size.
Bounds transformed_bounds(const Transform& transform, Size size) {
  // All four corners are needed because any of them can become the outermost. A 40 by 20 box under
  // the quarter turn that takes (x, y) to (-y, x) spans x from -20 to 0 and y from 0 to 40, giving
  // the offset (20, 0) and the size 20 by 40.
  const Point corners[] = {Point{}, Point{size.x, Abs::zero()}, Point{Abs::zero(), size.y},
                           Point{size.x, size.y}};
  // Seeded with a mapped corner rather than zero, so that a box lying away from the origin is not
  // stretched to reach it.
  Point min = corners[0].transform(transform);
  Point max = min;
  for (const Point& corner : corners) {
    const Point mapped = corner.transform(transform);
    min = Point{std::min(min.x, mapped.x), std::min(min.y, mapped.y)};
    max = Point{std::max(max.x, mapped.x), std::max(max.y, mapped.y)};
  }
  return {-min, Size{max.x - min.x, max.y - min.y}};
}

Size unbounded() { return Size{Abs::inf(), Abs::inf()}; }

// Moves the items but keeps the baseline where it was.
void move_items(Frame& frame, Point offset) {
  // Read before the shift, because the line after it writes this copy back.
  const std::optional<Abs> baseline =
      frame.has_baseline() ? std::optional<Abs>(frame.baseline()) : std::nullopt;
  frame.translate(offset);
  if (baseline) frame.set_baseline(*baseline);
}

// What sets one transforming element apart from another. `keep_baseline` and `reflow_size` matter
// only with `reflow`; without it the body is laid out in the plain region and its baseline is not
// touched here.
struct Transformed {
  Transform transform;
  Alignment origin = Alignment::both(library::HAlignment::Center, library::VAlignment::Horizon);
  bool reflow = false;
  bool keep_baseline = false;
  Size reflow_size;
};

DiagResult<Frame> layout_transformed(Engine& engine, Locator& locator, const LayoutRegion& region,
                                     const StyleChain& styles, const Content& body,
                                     const Transformed& how) {
  Frame frame;
  if (how.reflow) {
    // Measuring works on a copy, so the real layout below starts from the same locator state as if
    // nothing had been measured.
    Locator measuring = locator;
    SELVO_TRY(Frame natural, layout_frame(engine, body, measuring, styles,
                                          LayoutRegion{how.reflow_size, {false, false}}));
    // The second pass fixes the body to its measured size with expansion on, so its relative sizes
    // refer to its own extent and not to the larger region it was measured in.
    SELVO_TRY(frame, layout_frame(engine, body, locator, styles,
                                  LayoutRegion{natural.size(), {true, true}}));
  } else {
    SELVO_TRY(frame, layout_frame(engine, body, locator, styles, region));
  }
  // Resolves start, center and end to a point inside the frame: centered in a 40 by 20 frame, the
  // origin is (20, 10).
  const flow::Align2 origin_align = how.origin.resolve(library::resolve_text_dir(styles));
  const Point origin{flow::aligned(origin_align.x, frame.width(), Abs::zero()),
                     flow::aligned(origin_align.y, frame.height(), Abs::zero())};
  // The last factor acts first: the origin moves to zero, the transform applies, and the origin
  // moves back. Halving about (20, 10) takes the corner (0, 0) to (-20, -10), then (-10, -5), then
  // (10, 5).
  const Transform effective = Transform::translate(origin.x, origin.y)
                                  .pre_concat(how.transform)
                                  .pre_concat(Transform::translate(-origin.x, -origin.y));
  if (!how.reflow) {
    frame.transform(effective);
    return frame;
  }

  std::optional<Abs> baseline;
  if (how.keep_baseline && frame.has_baseline()) {
    // A skewed baseline is no longer level, so its height at the middle of the width stands for
    // it. This has to use the frame's width and baseline from before the frame is changed below.
    baseline = Point{frame.width() / 2.0, frame.baseline()}.transform(effective).y;
  }
  const Bounds bounds = transformed_bounds(effective, frame.size());
  const bool had_baseline = frame.has_baseline();
  frame.transform(effective);
  // Turning or scaling about an inner origin can leave the box's smallest corner away from zero;
  // the shift brings it back so the new size really encloses the content.
  if (bounds.offset != Point{}) move_items(frame, bounds.offset);
  frame.set_size(bounds.size);
  if (baseline) {
    // The baseline was mapped by the transform alone, so it still needs the shift that the items
    // received.
    frame.set_baseline(*baseline + bounds.offset.y);
  } else if (!how.keep_baseline || !had_baseline) {
    frame.clear_baseline();
  }
  return frame;
}

// The origin: each component the element sets over the chain's.
template <class E>
Alignment origin_of(const E& elem, const StyleChain& styles, std::uint8_t id) {
  return rules::folded_field<E>(elem.origin, styles, id);
}

bool finite(Size size) { return size.x.is_finite() && size.y.is_finite(); }

}  // namespace

DiagResult<Frame> layout_move(const Content& elem, Engine& engine, Locator& locator,
                              const StyleChain& styles, const LayoutRegion& region) {
  using library::layout::MoveElem;
  auto timing = utils::TimingScope::create("layout_move", elem.span().number());
  const MoveElem& move = **elem.to_packed<MoveElem>();
  SELVO_TRY(Frame frame, layout_frame(engine, move.body, locator, styles, region));
  const Abs font_size = library::resolve_font_size(styles);
  // Relative offsets refer to the region, not to the body: 10% in a region 200 wide moves the body
  // by 20, however narrow it is.
  const Point offset{rules::field<MoveElem>(move.dx, styles, 0).resolve(region.size.x, font_size),
                     rules::field<MoveElem>(move.dy, styles, 1).resolve(region.size.y, font_size)};
  if (offset != Point{}) move_items(frame, offset);
  return frame;
}

DiagResult<Frame> layout_rotate(const Content& elem, Engine& engine, Locator& locator,
                                const StyleChain& styles, const LayoutRegion& region) {
  using library::layout::RotateElem;
  auto timing = utils::TimingScope::create("layout_rotate", elem.span().number());
  const RotateElem& rotate = **elem.to_packed<RotateElem>();
  const Angle angle = rules::field<RotateElem>(rotate.angle, styles, 0);
  Transformed how;
  // Maps x to cos x - sin y and y to sin x + cos y. An infinite angle has NaN for sine and cosine,
  // which become zero here.
  how.transform = Transform{ratio_or_zero(angle.cos()), ratio_or_zero(angle.sin()), ratio_or_zero(-angle.sin()),
                            ratio_or_zero(angle.cos()), Abs::zero(), Abs::zero()};
  how.origin = origin_of(rotate, styles, 1);
  how.reflow = rules::field<RotateElem>(rotate.reflow, styles, 2);
  // The body is measured in the region as seen from its own turned axes, hence the opposite angle:
  // with a quarter turn, a region of 100 by 50 offers 50 by 100. An infinite side is set aside
  // because multiplying it by a zero sine or cosine gives NaN.
  how.reflow_size = finite(region.size)
                        ? transformed_bounds(Transform::rotate(-angle), region.size).size
                        : unbounded();
  return layout_transformed(engine, locator, region, styles, rotate.body, how);
}

DiagResult<Frame> layout_skew(const Content& elem, Engine& engine, Locator& locator,
                              const StyleChain& styles, const LayoutRegion& region) {
  using library::layout::SkewElem;
  auto timing = utils::TimingScope::create("layout_skew", elem.span().number());
  const SkewElem& skew = **elem.to_packed<SkewElem>();
  const Angle ax = rules::field<SkewElem>(skew.ax, styles, 0);
  const Angle ay = rules::field<SkewElem>(skew.ay, styles, 1);
  Transformed how;
  // `ax` shifts x by the height and `ay` shifts y by the width: with `ax` at 45 degrees and `ay`
  // at zero, (0, 10) goes to about (10, 10).
  how.transform = Transform{Ratio::one(), ratio_or_zero(ay.tan()), ratio_or_zero(ax.tan()), Ratio::one(),
                            Abs::zero(), Abs::zero()};
  how.origin = origin_of(skew, styles, 2);
  how.reflow = rules::field<SkewElem>(skew.reflow, styles, 3);
  // Skewing tilts the baseline but leaves it usable, so reflow carries it over, unlike rotation,
  // which drops it.
  how.keep_baseline = true;
  how.reflow_size =
      finite(region.size) ? transformed_bounds(how.transform, region.size).size : unbounded();
  return layout_transformed(engine, locator, region, styles, skew.body, how);
}

DiagResult<Frame> layout_scale(const Content& elem, Engine& engine, Locator& locator,
                               const StyleChain& styles, const LayoutRegion& region) {
  using library::ScaleAmount;
  using library::layout::ScaleElem;
  auto timing = utils::TimingScope::create("layout_scale", elem.span().number());
  const ScaleElem& scale = **elem.to_packed<ScaleElem>();
  const library::Smart<ScaleAmount> x = rules::field<ScaleElem>(scale.x, styles, 1);
  const library::Smart<ScaleAmount> y = rules::field<ScaleElem>(scale.y, styles, 2);

  // The body's natural size, measured only when a factor is a length.
  const auto is_length = [](const library::Smart<ScaleAmount>& amount) {
    // Auto is ruled out first, since only a custom amount has a value to look into.
    return !amount.is_auto() && std::holds_alternative<library::Length>(amount.custom()->v);
  };
  Size natural;
  if (is_length(x) || is_length(y)) {
    // Measured on a copied locator so the final layout is not disturbed. With reflow, a length
    // factor means the body is laid out three times in all.
    Locator measuring = locator;
    SELVO_TRY(Frame measured, layout_frame(engine, scale.body, measuring, styles,
                                           LayoutRegion{region.size, {false, false}}));
    natural = measured.size();
  }
  auto factors = library::resolve_scale(x.custom(), y.custom(), natural,
                                        library::resolve_font_size(styles));
  if (!factors) return utils::unexpected(library::error_at_span(elem.span(), factors.error()));
  const double fx = factors->x.get();
  const double fy = factors->y.get();

  Transformed how;
  how.transform = Transform::scale(ratio_or_zero(fx), ratio_or_zero(fy));
  how.origin = origin_of(scale, styles, 3);
  how.reflow = rules::field<ScaleElem>(scale.reflow, styles, 4);
  // A negative vertical factor turns the text upside down, so its baseline is dropped on reflow. A
  // negative horizontal factor only mirrors it sideways and keeps the baseline.
  how.keep_baseline = !(fy < 0.0);
  // Works out how much room the body has before scaling: 100 at a factor of 2 leaves 50, and so
  // does a factor of -2, since only the magnitude counts. Dividing by zero gives infinity, which
  // becomes zero, so an extent that was infinite from the start returns early to stay unbounded.
  const auto axis = [](Abs size, double factor) {
    if (!size.is_finite()) return size;
    const double raw = std::abs(size.to_raw() / factor);
    return Abs::raw(finite_or_zero(raw));
  };
  how.reflow_size = Size{axis(region.size.x, fx), axis(region.size.y, fy)};
  return layout_transformed(engine, locator, region, styles, scale.body, how);
}

}  // namespace selvo::layout
