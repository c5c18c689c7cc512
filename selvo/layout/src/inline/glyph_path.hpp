#pragma once
// Glyph outlines as paths in frame coordinates, and where such a path
// crosses a horizontal line: what an evading underline or overline needs to
// leave gaps around the glyphs it would cut through.

#include <cstdint>
#include <vector>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/visualize/shape.hpp"

namespace selvo::layout::inline_ {

using library::Abs;
using library::Curve;
using library::FontInstance;
using library::Point;

// Receives a glyph outline in font units and collects it as a path in frame
// coordinates: (offset + x / units per em × size, −(y / units per em ×
// size)), so y grows downward from the baseline; a scaled coordinate that
// is not finite becomes 0. A quadratic segment is kept as the cubic that
// draws the same curve.
class BezPathBuilder final {
 public:
  BezPathBuilder(double units_per_em, Abs size, Abs offset)
      : units_per_em_(units_per_em), size_(size.to_raw()), offset_(offset.to_raw()) {
    path_.items.reserve(kTypicalElements);
  }

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();

  const Curve& path() const { return path_; }
  Curve take() { return std::move(path_); }

 private:
  // Enough for most Latin glyphs, so that collecting one rarely reallocates.
  static constexpr std::size_t kTypicalElements = 48;

  Abs scaled(float units) const;
  Point point(float x, float y) const { return {Abs::raw(offset_) + scaled(x), -scaled(y)}; }

  Curve path_;
  Point current_;
  Point start_;
  double units_per_em_;
  double size_;
  double offset_;
};

// The outline of `glyph` at `size` with its origin at x = `offset` on the
// baseline; empty for a glyph without outline.
Curve glyph_outline(const FontInstance& font, std::uint16_t glyph, Abs size, Abs offset);

// The x of every point where a line or cubic segment of `path` (the closing
// line of a subpath included) crosses the horizontal segment from (x0, y) to
// (x1, y), x0 ≤ x1, appended to `out` in raw units. Segments lying on the
// line do not cross it.
void horizontal_crossings(const Curve& path, Abs y, Abs x0, Abs x1, std::vector<double>& out);

}  // namespace selvo::layout::inline_
