// Cancel lines: a body struck through its centre by one line, or by two
// crossing ones, at an angle that defaults to the body's diagonal.

#include <cmath>
#include <optional>
#include <utility>

#include "math/constructs.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/transform.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::math {

namespace {

using library::Angle;

// The angle of the line from the vertical. The default follows the body's
// diagonal; an empty body has none, and its line stands upright instead of
// taking an angle that is not a number.
DiagResult<Angle> cancel_angle(Engine& engine, const std::optional<library::CancelAngle>& given, Abs width,
                               Abs height, const StyleChain& styles, library::Span span) {
  const double diagonal = std::atan2(width.to_raw(), height.to_raw());
  const Angle fallback = Angle::rad(std::isfinite(diagonal) ? diagonal : 0.0);
  if (!given) return fallback;
  if (const Angle* angle = given->as_angle()) return *angle;
  const library::Context context{std::nullopt, &styles};
  SELVO_TRY(library::Value result, given->as_func()->call_with_value(engine, context, library::Value::from_angle(fallback)));
  return library::at_span(library::FromValue<Angle>::cast(result), span);
}

DiagResult<Frame> cancel_line(Engine& engine, const library::FixedStroke& stroke, bool mirrored,
                              const std::optional<library::CancelAngle>& given, const StyleChain& styles,
                              const ir::RelAbs& length, Abs width, Abs height, library::Span span) {
  if (!width.is_finite() || !height.is_finite()) utils::fault("a cancelled body of infinite size");
  SELVO_TRY(Angle angle, cancel_angle(engine, given, width, height, styles, span));
  double radians = angle.to_rad();
  // An angle a function computed as not a number draws an upright line.
  if (!std::isfinite(radians)) radians = 0.0;
  if (mirrored) radians = -radians;
  const double diagonal = std::hypot(width.to_raw(), height.to_raw());
  const Abs total = length.abs + finite_abs(length.ratio.get() * diagonal);
  const Abs line = finite_abs(total.to_raw());
  Frame frame = Frame::soft(Size{width, height});
  frame.push(Point{Abs::zero(), line / 2.0}, line_item(Point{Abs::zero(), -line}, stroke, span));
  frame.transform(library::Transform::rotate(Angle::rad(radians)));
  return frame;
}

}  // namespace

DiagResult<void> cancel_layout(MathLayoutState& ctx, ir::CancelRecord& cancel, const Component& c,
                               const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math cancel layout", c.props.span.number());
  SELVO_TRY(MathFragment body, ctx.collect_single(cancel.body, styles));
  const KeptMetrics kept = KeptMetrics::of(body);
  Frame frame = std::move(body).to_frame();
  const Abs w = frame.width();
  const Abs h = frame.height();
  const Point centre{w / 2.0, h / 2.0};
  SELVO_TRY(Frame first, cancel_line(ctx.engine(), cancel.stroke, cancel.inverted, cancel.angle, styles,
                                     cancel.length, w, h, c.props.span));
  frame.push_frame(centre, std::move(first));
  if (cancel.cross) {
    SELVO_TRY(Frame second, cancel_line(ctx.engine(), cancel.stroke, true, cancel.angle, styles, cancel.length, w,
                                        h, c.props.span));
    frame.push_frame(centre, std::move(second));
  }
  MathBox box = MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame));
  kept.apply_to(box);
  ctx.push(std::move(box));
  return {};
}

}  // namespace selvo::layout::math
