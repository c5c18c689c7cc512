// Curves: the components (moves, lines, quadratic and cubic segments,
// closes) walked with a pen into one path of moves, lines, cubics and
// closes, in a frame that covers the origin and the largest coordinates
// the path reaches (the bulges of its segments included).

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "rules/fields.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/visualize/curve_close.hpp"
#include "selvo/library/elements/visualize/curve_cubic.hpp"
#include "selvo/library/elements/visualize/curve_elem.hpp"
#include "selvo/library/elements/visualize/curve_line.hpp"
#include "selvo/library/elements/visualize/curve_move.hpp"
#include "selvo/library/elements/visualize/curve_quad.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"
#include "shapes/resolve.hpp"

namespace selvo::layout {
namespace {

using library::Axes;
using library::Content;
using library::Point;
using library::Rel;
namespace vis = library::visualize;

// Turns the components of a curve into one path and a frame size in a single pass. layout_curve
// feeds them in document order to a CurveAssembler, which keeps the pen, the control points needed
// for smooth joins and the size covered so far. Moves are held back until a segment follows, and
// every curved segment, quadratics and smooth closes included, goes through append_cubic. After
// the pass the collected size is checked for finiteness and, if the path has items, they are drawn
// with the element's fill and stroke.
Point plus(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point times(Point p, double f) { return {p.x * f, p.y * f}; }
// The mirror of `a` about `b`.
Point mirror(Point a, Point b) { return {b.x * 2.0 - a.x, b.y * 2.0 - a.y}; }

// The parameters strictly between 0 and 1 at which the derivative of one
// coordinate of a cubic with control differences d0, d1, d2 vanishes: the
// roots of (d0 - 2 d1 + d2) t^2 + 2 (d1 - d0) t + d0.
int extreme_parameters(double d0, double d1, double d2, std::array<double, 2>& out) {
  // The derivative's common factor 3 is dropped, as it does not move the roots. Control values 0,
  // 10, 10, 0 have differences 10, 0, -10, so a = 0, b = -20, c = 10 and the root is t = 0.5.
  const double a = d0 - 2.0 * d1 + d2;
  const double b = 2.0 * (d1 - d0);
  const double c = d0;
  int count = 0;
  const auto keep = [&](double t) {
    // The ends are left out because append_cubic counts both end points itself. No path through
    // the function calls this more than twice, which is the room out has.
    if (t > 0.0 && t < 1.0) out[static_cast<std::size_t>(count++)] = t;
  };
  // A leading coefficient that is negligible beside the others leaves a
  // linear equation; dividing by it would lose every digit.
  const double scale = std::max({std::abs(a), std::abs(b), std::abs(c)});
  // All coefficients zero means the coordinate does not change along the segment; a scale that is
  // not finite has no usable roots.
  if (scale == 0.0 || !std::isfinite(scale)) return 0;
  if (std::abs(a) <= scale * 1e-12) {
    // Evenly spaced values such as 0, 10, 20, 30 make b zero too; the coordinate then moves at a
    // steady pace and has no extreme.
    if (b != 0.0) keep(-c / b);
    return count;
  }
  const double discriminant = b * b - 4.0 * a * c;
  // Without real roots the coordinate runs in one direction, so its extremes are the end points.
  if (discriminant < 0.0) return 0;
  // The two roots without cancellation: q from the larger-magnitude sum.
  const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
  keep(q / a);
  // Here q is zero only if b and c both are, and then the sole root is t = 0, which keep would
  // drop anyway.
  if (q != 0.0) keep(c / q);
  return count;
}

double cubic_at(double p0, double p1, double p2, double p3, double t) {
  const double s = 1.0 - t;
  return s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3;
}

// The state between components. It holds references to the region and the styles, so it must not
// outlive them, and its calls must follow the order of the components, since relative points and
// auto controls depend on what came before.
class CurveAssembler final {
 public:
  CurveAssembler(const library::LayoutRegion& region, const StyleChain& styles)
      : region_(region), styles_(styles) {}

  void move_pen(const vis::CurveMove& move) {
    // Resolved before the pen changes, so a relative move counts from the old position.
    const Point p = resolve(move.start, relative<vis::CurveMove>(move.relative, vis::CurveMove::kRelative));
    grow(p);
    // All four points meet at the new start, so an auto control right after a move falls on the
    // pen.
    subpath_start_ = closing_control_ = pen_ = mirror_control_ = p;
    subpath_open_ = true;
    // The move is not written yet: of several moves in a row only the last reaches the path,
    // though each has enlarged the covered size.
    move_pending_ = true;
  }

  void draw_line(const vis::CurveLine& line) {
    const Point p = resolve(line.end, relative<vis::CurveLine>(line.relative, vis::CurveLine::kRelative));
    // For a subpath that opens with a line, the closing control is the start itself, so a smooth
    // close has no bend to match there.
    emit_pending_move(subpath_start_);
    curve_.line_to(p);
    grow(p);
    // A line has no control point to mirror, so the next auto control falls on the pen.
    pen_ = mirror_control_ = p;
  }

  void draw_quad(const vis::CurveQuad& quad) {
    const bool rel = relative<vis::CurveQuad>(quad.relative, vis::CurveQuad::kRelative);
    const Point end = resolve(quad.end, rel);
    // This stays in force when the control is given as none; both cubic controls then lie on the
    // line from pen to end, and the segment is straight.
    Point control = end;
    // The stored mirror belongs to the raised cubic, two thirds of the way to the quadratic's.
    // After a control of 10 and an end of 0 it is -6.67, and 1.5 times that less half the pen
    // gives -10, the true mirror. After a line both points equal the pen, and so does the result.
    if (quad.control.is_auto()) {
      // After a quadratic segment the mirror of its control point; after
      // anything else the pen.
      control = plus(times(mirror_control_, 1.5), times(pen_, -0.5));
    } else if (const auto& given = *quad.control.custom()) {
      control = resolve(*given, rel);
    }
    // A quadratic is exactly a cubic whose controls lie two thirds of the way from each end to its
    // control: 0, 30, 60 gives 20 and 40.
    append_cubic(times(plus(pen_, times(control, 2.0)), 1.0 / 3.0),
                 times(plus(times(control, 2.0), end), 1.0 / 3.0), end);
  }

  void draw_cubic(const vis::CurveCubic& cubic) {
    const bool rel = relative<vis::CurveCubic>(cubic.relative, vis::CurveCubic::kRelative);
    const Point end = resolve(cubic.end, rel);
    Point start_control = pen_;
    // Three cases: no start control leaves it on the pen, auto continues the previous segment
    // smoothly, and a given point is used as it is.
    if (cubic.control_start) {
      start_control = cubic.control_start->is_auto() ? mirror_control_
                                                     : resolve(*cubic.control_start->custom(), rel);
    }
    // An omitted end control sits on the end point, and its mirror does too, so a following auto
    // control falls on the pen.
    const Point end_control = cubic.control_end ? resolve(*cubic.control_end, rel) : end;
    append_cubic(start_control, end_control, end);
  }

  void close_subpath(const vis::CurveClose& close) {
    // A close with no segment since the last move or close writes nothing.
    if (subpath_open_ && !move_pending_) {
      const library::CloseMode mode = rules::field<vis::CurveClose>(close.mode, styles_, vis::CurveClose::kMode);
      // The added segment leaves along the last segment's direction and arrives along the first
      // one's. It must be appended before the path is closed.
      if (mode == library::CloseMode::Smooth) append_cubic(mirror_control_, closing_control_, subpath_start_);
      curve_.close();
      pen_ = mirror_control_ = subpath_start_;
    }
    subpath_open_ = false;
    // The start is kept, so a segment that follows without a move opens a new subpath at the same
    // point.
    move_pending_ = true;
  }

  library::Curve& curve() { return curve_; }
  Size covered() const { return covered_; }
  // Whether every point met (given or computed) was finite.
  bool finite() const { return finite_; }

 private:
  template <class E>
  bool relative(const library::Settable<bool>& own, std::uint8_t id) const {
    return rules::field<E>(own, styles_, id);
  }

  // Relative points count from the pen as it was before the component.
  Point resolve(const Axes<Rel>& point, bool relative) {
    Point p = shapes::resolve_point(point, region_.size, styles_);
    if (relative) p = plus(p, pen_);
    // The flag only ever goes from true to false, so one bad point is remembered to the end.
    finite_ = finite_ && shapes::is_finite(p);
    return p;
  }

  // Only the largest coordinates are tracked; points left of or above the origin do not widen or
  // shift the frame.
  void grow(Point p) { covered_ = Size{std::max(covered_.x, p.x), std::max(covered_.y, p.y)}; }

  void emit_pending_move(Point closing_control) {
    // Later segments of a subpath return here, so the closing control remains that of the first
    // segment.
    if (!move_pending_) return;
    curve_.move_to(subpath_start_);
    subpath_open_ = true;
    move_pending_ = false;
    closing_control_ = closing_control;
  }

  void append_cubic(Point c1, Point c2, Point end) {
    // Must run before the cubic is added, as a subpath needs its move first. With the start at (0,
    // 0) and c1 at (10, 5), a smooth close arrives through (-10, -5).
    emit_pending_move(mirror(c1, subpath_start_));
    curve_.cubic_to(c1, c2, end);
    // Computed controls are checked as well, since arithmetic on finite points can overflow.
    finite_ = finite_ && shapes::is_finite(c1) && shapes::is_finite(c2) && shapes::is_finite(end);
    const Point p0 = pen_;
    // Control points are not counted, as the curve need not reach them; the bulge is found from
    // the extremes below.
    Abs width = std::max({covered_.x, p0.x, end.x});
    Abs height = std::max({covered_.y, p0.y, end.y});
    const auto raw = [](Point p) { return std::array<double, 2>{p.x.to_raw(), p.y.to_raw()}; };
    const std::array<double, 2> q0 = raw(p0), q1 = raw(c1), q2 = raw(c2), q3 = raw(end);
    for (std::size_t axis = 0; axis < 2; ++axis) {
      std::array<double, 2> ts{};
      const int count = extreme_parameters(q1[axis] - q0[axis], q2[axis] - q1[axis], q3[axis] - q2[axis], ts);
      for (int i = 0; i < count; ++i) {
        const double t = ts[static_cast<std::size_t>(i)];
        // Both coordinates are evaluated at each extreme of either axis; the point lies on the
        // curve, so counting it cannot enlarge the size too far.
        const double x = cubic_at(q0[0], q1[0], q2[0], q3[0], t);
        const double y = cubic_at(q0[1], q1[1], q2[1], q3[1], t);
        // Very large coordinates can cancel to a value that is not a number, which must not enter
        // the maximum.
        if (!std::isnan(x)) width = std::max(width, Abs::raw(x));
        if (!std::isnan(y)) height = std::max(height, Abs::raw(y));
      }
    }
    covered_ = Size{width, height};
    pen_ = end;
    mirror_control_ = mirror(c2, end);
  }

  const library::LayoutRegion& region_;
  const StyleChain& styles_;
  library::Curve curve_;
  Size covered_;
  Point subpath_start_;
  // Control through which a smooth close reaches the subpath's start.
  Point closing_control_;
  Point pen_;
  // What an auto start control uses: the last cubic's second control mirrored about the pen, or
  // the pen itself after a move, line or close.
  Point mirror_control_;
  bool subpath_open_ = false;
  // True from the outset, so that a curve whose first component is a segment still gets a move, to
  // the default start point.
  bool move_pending_ = true;
  bool finite_ = true;
};

}  // namespace

library::DiagResult<Frame> layout_curve(const Content& elem, library::Engine&, library::Locator&,
                                        const StyleChain& styles, const library::LayoutRegion& region) {
  auto timing = utils::TimingScope::create("layout_curve", elem.span().number());
  const vis::CurveElem& curve = **elem.to_packed<vis::CurveElem>();
  CurveAssembler assembler(region, styles);
  for (const Content& component : curve.components) {
    if (const auto* move = component.to_packed<vis::CurveMove>()) {
      assembler.move_pen(**move);
    } else if (const auto* line = component.to_packed<vis::CurveLine>()) {
      assembler.draw_line(**line);
    } else if (const auto* quad = component.to_packed<vis::CurveQuad>()) {
      assembler.draw_quad(**quad);
    } else if (const auto* cubic = component.to_packed<vis::CurveCubic>()) {
      assembler.draw_cubic(**cubic);
    } else if (const auto* close = component.to_packed<vis::CurveClose>()) {
      assembler.close_subpath(**close);
    } else {
      utils::fault("a curve component of another element kind");
    }
  }
  // Moves alone still size the frame, so they too must stay finite.
  if (!assembler.finite() || !shapes::is_finite(assembler.covered())) {
    return utils::unexpected(shapes::infinite_error(elem.span(), "cannot create curve with infinite size"));
  }
  Frame frame = Frame::soft(assembler.covered());
  // A curve of moves alone, or of no components, keeps its size but has no shape.
  if (assembler.curve().items.empty()) return frame;

  const std::optional<library::Paint> fill = rules::field<vis::CurveElem>(curve.fill, styles, vis::CurveElem::kFill);
  const library::FillRule rule = rules::field<vis::CurveElem>(curve.fill_rule, styles, vis::CurveElem::kFillRule);
  const auto stroke = shapes::path_stroke(
      rules::folded_field<vis::CurveElem>(curve.stroke, styles, vis::CurveElem::kStroke), fill.has_value(),
      styles);
  // The path is moved out of the assembler, so this has to be its last use. It is placed
  // unshifted, and parts with negative coordinates lie outside the frame.
  frame.push(Point{}, library::shape_item(library::Shape{std::move(assembler.curve()), fill, rule, stroke},
                                          elem.span()));
  return frame;
}

}  // namespace selvo::layout
