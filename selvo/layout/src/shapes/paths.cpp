// Lines and polygons: one shape each, in a frame that covers the origin and
// the largest coordinates the geometry reaches. Geometry at negative
// coordinates lies outside the frame and is not clipped.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "rules/fields.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"
#include "selvo/library/elements/visualize/polygon_elem.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/timing.hpp"
#include "shapes/resolve.hpp"

namespace selvo::layout {

namespace shapes {

library::Point resolve_point(const library::Axes<library::Rel>& point, Size base,
                             const StyleChain& styles) {
  return {resolve_rel(point.x, styles).of(base.x), resolve_rel(point.y, styles).of(base.y)};
}

std::optional<library::FixedStroke> path_stroke(
    const library::Smart<std::optional<library::Stroke<library::Length>>>& stroke, bool filled,
    const StyleChain& styles) {
  if (stroke.is_auto()) return filled ? std::nullopt : std::optional(library::FixedStroke{});
  const std::optional<library::Stroke<library::Length>>& given = *stroke.custom();
  if (!given) return std::nullopt;
  return library::unwrap_or(library::resolve(*given, library::resolve_font_size(styles)),
                            library::FixedStroke{});
}

library::DiagList infinite_error(library::Span span, std::string_view message) {
  return library::DiagList{library::SourceDiagnostic::error(span, std::string(message))};
}

}  // namespace shapes

using library::Content;
using library::Point;
namespace vis = library::visualize;

library::DiagResult<Frame> layout_line(const Content& elem, library::Engine&, library::Locator&,
                                       const StyleChain& styles, const library::LayoutRegion& region) {
  auto timing = utils::TimingScope::create("layout_line", elem.span().number());
  const vis::LineElem& line = **elem.to_packed<vis::LineElem>();
  const Size base = region.size;
  const Point start = shapes::resolve_point(rules::field<vis::LineElem>(line.start, styles, vis::LineElem::kStart),
                                            base, styles);
  Point delta;
  if (const auto end = rules::field<vis::LineElem>(line.end, styles, vis::LineElem::kEnd)) {
    const Point to = shapes::resolve_point(*end, base, styles);
    delta = Point{to.x - start.x, to.y - start.y};
  } else {
    // The length's ratio resolves per axis, scaled by the direction.
    const library::Rel length = rules::field<vis::LineElem>(line.length, styles, vis::LineElem::kLength);
    const library::Angle angle = rules::field<vis::LineElem>(line.angle, styles, vis::LineElem::kAngle);
    const Abs abs = resolve_rel(library::Rel::from_length(length.abs), styles).abs;
    const double c = angle.cos();
    const double n = angle.sin();
    delta = Point{abs * c + library::Ratio(c * length.rel.get()).apply_to(base.x),
                  abs * n + library::Ratio(n * length.rel.get()).apply_to(base.y)};
  }
  const library::Stroke<library::Length> stroke =
      rules::folded_field<vis::LineElem>(line.stroke, styles, vis::LineElem::kStroke);
  const library::FixedStroke fixed =
      library::unwrap_or(library::resolve(stroke, library::resolve_font_size(styles)), library::FixedStroke{});

  const Size size{std::max({Abs::zero(), start.x, start.x + delta.x}),
                  std::max({Abs::zero(), start.y, start.y + delta.y})};
  // A start at minus infinity does not widen the frame but would still
  // reach the page.
  if (!shapes::is_finite(size) || !shapes::is_finite(start) || !shapes::is_finite(delta)) {
    return utils::unexpected(shapes::infinite_error(elem.span(), "cannot create line with infinite length"));
  }
  Frame frame = Frame::soft(size);
  frame.push(start, library::shape_item(library::Shape{library::LineGeometry{delta}, std::nullopt,
                                                       library::FillRule::NonZero, fixed},
                                        elem.span()));
  return frame;
}

library::DiagResult<Frame> layout_polygon(const Content& elem, library::Engine&, library::Locator&,
                                          const StyleChain& styles,
                                          const library::LayoutRegion& region) {
  auto timing = utils::TimingScope::create("layout_polygon", elem.span().number());
  const vis::PolygonElem& polygon = **elem.to_packed<vis::PolygonElem>();
  library::Curve curve;
  Size size;
  bool finite = true;
  for (const library::Axes<library::Rel>& vertex : polygon.vertices) {
    const Point point = shapes::resolve_point(vertex, region.size, styles);
    size = Size{std::max(size.x, point.x), std::max(size.y, point.y)};
    finite = finite && shapes::is_finite(point);
    if (curve.items.empty()) {
      curve.move_to(point);
    } else {
      curve.line_to(point);
    }
  }
  if (!finite || !shapes::is_finite(size)) {
    return utils::unexpected(shapes::infinite_error(elem.span(), "cannot create polygon with infinite size"));
  }
  Frame frame = Frame::soft(size);
  if (curve.items.empty()) return frame;
  curve.close();

  const std::optional<library::Paint> fill =
      rules::field<vis::PolygonElem>(polygon.fill, styles, vis::PolygonElem::kFill);
  const library::FillRule rule =
      rules::field<vis::PolygonElem>(polygon.fill_rule, styles, vis::PolygonElem::kFillRule);
  const auto stroke = shapes::path_stroke(
      rules::folded_field<vis::PolygonElem>(polygon.stroke, styles, vis::PolygonElem::kStroke),
      fill.has_value(), styles);
  frame.push(Point{}, library::shape_item(library::Shape{std::move(curve), fill, rule, stroke}, elem.span()));
  return frame;
}

}  // namespace selvo::layout
