#pragma once
// Shapes as they reach a frame: a geometry (a line, a rectangle or a path)
// with an optional fill and an optional fixed stroke. Coordinates are frame
// local (y downwards) and relative to the item's position.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/rect.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// One item of a path, in variant order move, line, cubic, close.
struct CurveItem {
  struct Move {
    Point to;
    friend bool operator==(const Move&, const Move&) = default;
  };
  struct Line {
    Point to;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Cubic {
    Point control1;
    Point control2;
    Point to;
    friend bool operator==(const Cubic&, const Cubic&) = default;
  };
  struct Close {
    friend bool operator==(const Close&, const Close&) = default;
  };
  using Variant = std::variant<Move, Line, Cubic, Close>;
  Variant v;

  template <class T>
    requires std::constructible_from<Variant, T>
  CurveItem(T item) : v(item) {}  // NOLINT: every variant is an item

  friend bool operator==(const CurveItem&, const CurveItem&) = default;
  friend void hash_into(utils::StableHasher& hasher, const CurveItem& item) {
    hasher.write_usize(item.v.index());
    std::visit(
        [&](const auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, Cubic>) {
            hash_fields(hasher, entry.control1, entry.control2, entry.to);
          } else if constexpr (!std::is_same_v<T, Close>) {
            hash_into(hasher, entry.to);
          }
        },
        item.v);
  }
};

struct Curve {
  std::vector<CurveItem> items;

  // The closed path of a rectangle from the origin to `size`.
  static Curve rect(Size size);
  // The ellipse inscribed in the box from the origin to `size`: a move and
  // four cubic segments, clockwise on the page from the middle of the left
  // side, without a close item.
  static Curve ellipse(Size size);

  // The smallest rectangle holding what the path paints: its drawn segments
  // (not their control points), and with a stroke the stroke's outline
  // (joins, caps and dashes as the PDF writer draws them). A path without
  // drawn segments gives the empty rectangle at the origin.
  Rect bbox(const FixedStroke* stroke = nullptr) const;
  // Moves every point of the path by `offset`.
  void translate(Point offset);

  void move_to(Point p) { items.emplace_back(CurveItem::Move{p}); }
  void line_to(Point p) { items.emplace_back(CurveItem::Line{p}); }
  void cubic_to(Point c1, Point c2, Point p) { items.emplace_back(CurveItem::Cubic{c1, c2, p}); }
  void close() { items.emplace_back(CurveItem::Close{}); }

  friend bool operator==(const Curve&, const Curve&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Curve& curve) {
    hash_into(hasher, curve.items);
  }
};

// A straight line from the origin to `end`.
struct LineGeometry {
  Point end;
  friend bool operator==(const LineGeometry&, const LineGeometry&) = default;
};

// A rectangle from the origin to (width, height); either may be negative.
struct RectGeometry {
  Size size;
  friend bool operator==(const RectGeometry&, const RectGeometry&) = default;
};

using Geometry = std::variant<LineGeometry, RectGeometry, Curve>;

inline void hash_into(utils::StableHasher& hasher, const LineGeometry& line) {
  hash_into(hasher, line.end);
}
inline void hash_into(utils::StableHasher& hasher, const RectGeometry& rect) {
  hash_into(hasher, rect.size);
}

// What a geometry paints, with the stroke when one is given.
Rect bbox(const Geometry& geometry, const FixedStroke* stroke = nullptr);

// The most vertices `polygon.regular` builds: already a circle to the eye,
// and a count beyond it would only exhaust memory.
inline constexpr std::uint64_t kMaxPolygonVertices = std::uint64_t{1} << 16;

// The most dashes that an outline's box is computed from one by one; a
// pattern that is finer for its path gives the box of every dash the
// path could carry instead.
inline constexpr std::size_t kMaxDashes = std::size_t{1} << 20;

struct Shape {
  Geometry geometry;
  std::optional<Paint> fill;
  FillRule fill_rule = FillRule::NonZero;
  std::optional<FixedStroke> stroke;

  friend bool operator==(const Shape&, const Shape&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Shape& shape) {
    hash_fields(hasher, shape.geometry, shape.fill, shape.fill_rule);
    hash_into(hasher, shape.stroke.has_value());
    if (shape.stroke) hash_into(hasher, *shape.stroke);
  }
};

// The debug forms a frame's dump shows: "Shape { geometry: ..., fill: ...,
// fill_rule: NonZero, stroke: None }", with "Curve [Move(Point(..)), ...]"
// for paths.
std::string debug(const Curve& curve);
std::string debug(const Geometry& geometry);
std::string debug(const FixedStroke& stroke);
std::string debug(const Shape& shape);

}  // namespace selvo::library
