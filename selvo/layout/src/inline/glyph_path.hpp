#pragma once
// Glyph outlines as paths in frame coordinates, and where such a path
// crosses a horizontal line: what an evading underline or overline needs to
// leave gaps around the glyphs it would cut through.

#include <cstdint>
#include <variant>
#include <vector>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/text/instance.hpp"

namespace selvo::layout::inline_ {

using library::Abs;
using library::FontInstance;

// A point in raw length units, y growing downward from the baseline.
struct PathPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

struct PathMove {
  PathPoint to;
  friend bool operator==(const PathMove&, const PathMove&) = default;
};
struct PathLine {
  PathPoint to;
  friend bool operator==(const PathLine&, const PathLine&) = default;
};
struct PathQuad {
  PathPoint control;
  PathPoint to;
  friend bool operator==(const PathQuad&, const PathQuad&) = default;
};
struct PathCubic {
  PathPoint control1;
  PathPoint control2;
  PathPoint to;
  friend bool operator==(const PathCubic&, const PathCubic&) = default;
};
struct PathClose {
  friend bool operator==(const PathClose&, const PathClose&) = default;
};
using PathElement = std::variant<PathMove, PathLine, PathQuad, PathCubic, PathClose>;
using BezPath = std::vector<PathElement>;

// Receives a glyph outline in font units and collects it as a path in frame
// coordinates: (offset + x / units per em × size, −(y / units per em ×
// size)); a scaled coordinate that is not finite becomes 0.
class BezPathBuilder final {
 public:
  BezPathBuilder(double units_per_em, Abs size, Abs offset)
      : units_per_em_(units_per_em), size_(size.to_raw()), offset_(offset.to_raw()) {
    path_.reserve(kTypicalElements);
  }

  void move_to(float x, float y) { path_.push_back(PathMove{point(x, y)}); }
  void line_to(float x, float y) { path_.push_back(PathLine{point(x, y)}); }
  void quad_to(float cx, float cy, float x, float y) { path_.push_back(PathQuad{point(cx, cy), point(x, y)}); }
  void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
    path_.push_back(PathCubic{point(c1x, c1y), point(c2x, c2y), point(x, y)});
  }
  void close() { path_.push_back(PathClose{}); }

  const BezPath& path() const { return path_; }
  BezPath take() { return std::move(path_); }

 private:
  // Enough for most Latin glyphs, so that collecting one rarely reallocates.
  static constexpr std::size_t kTypicalElements = 48;

  double scaled(float units) const;
  PathPoint point(float x, float y) const { return {offset_ + scaled(x), -scaled(y)}; }

  BezPath path_;
  double units_per_em_;
  double size_;
  double offset_;
};

// The outline of `glyph` at `size` with its origin at x = `offset` on the
// baseline; empty for a glyph without outline.
BezPath glyph_outline(const FontInstance& font, std::uint16_t glyph, Abs size, Abs offset);

// The x of every point where a line, quadratic or cubic segment of `path`
// (the closing line of a subpath included) crosses the horizontal segment
// from (x0, y) to (x1, y), x0 ≤ x1, appended to `out`. Segments lying on the
// line do not cross it.
void horizontal_crossings(const BezPath& path, double y, double x0, double x1, std::vector<double>& out);

}  // namespace selvo::layout::inline_
