// The scope of the polygon element, declared in tools/natives/polygon.txt.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "selvo/library/elements/visualize/polygon_elem.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/visualize/shape.hpp"

namespace selvo::library {
namespace {

}  // namespace

#include "polygon_natives.inc"

namespace {

// The vertices of the regular polygon with `count` corners inscribed in a
// circle of diameter `size`, shifted so that their smallest coordinates are
// zero; the last repeats the first.
std::vector<Axes<Rel>> regular_vertices(Length size, std::uint64_t count) {
  const Length r = size * 0.5;
  const double n = static_cast<double>(count);
  std::vector<Length> xs;
  std::vector<Length> ys;
  xs.reserve(count + 1);
  ys.reserve(count + 1);
  for (std::uint64_t k = 0; k <= count; ++k) {
    double share = static_cast<double>(k) / n;
    if (std::isnan(share)) share = 0;  // only 0 / 0
    double angle = 2 * std::numbers::pi * share + std::numbers::pi * (0.5 - 1 / n);
    if (std::isnan(angle)) angle = 0;
    xs.push_back(r * std::cos(angle) + r);
    ys.push_back(r * std::sin(angle) + r);
  }
  // The smallest coordinate, part by part: for a purely absolute or purely
  // em-relative size this is the smallest length; for a size with both
  // parts, whose coordinates have no order, each part starts at zero.
  auto smallest = [&](const std::vector<Length>& coords) {
    Length low = r;
    for (const Length& c : coords) {
      low.abs = low.abs.min(c.abs);
      low.em = Em(std::min(low.em.get(), c.em.get()));
    }
    return low;
  };
  const Length mx = smallest(xs);
  const Length my = smallest(ys);
  std::vector<Axes<Rel>> vertices;
  vertices.reserve(count + 1);
  for (std::uint64_t k = 0; k <= count; ++k) {
    vertices.push_back({Rel::from_length(xs[k] - mx), Rel::from_length(ys[k] - my)});
  }
  return vertices;
}

DiagResult<Value> polygon_regular(const CallSite& call, std::optional<std::optional<Paint>> fill,
                                  std::optional<Smart<std::optional<Stroke<Length>>>> stroke, Length size,
                                  Spanned<std::uint64_t> vertices) {
  if (vertices.v > kMaxPolygonVertices) {
    return utils::unexpected(DiagList{SourceDiagnostic::error(
        vertices.span,
        "a regular polygon can have at most " + std::to_string(kMaxPolygonVertices) + " vertices")});
  }
  visualize::PolygonElem polygon;
  if (fill) polygon.fill = std::move(*fill);
  if (stroke) polygon.stroke = std::move(*stroke);
  polygon.vertices = regular_vertices(size, vertices.v);
  Content content = Content::pack(std::move(polygon));
  content.set_span(call.span);
  return Value::from_content(std::move(content));
}

}  // namespace

}  // namespace selvo::library
