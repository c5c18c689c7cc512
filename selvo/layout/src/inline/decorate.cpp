// Text decorations: lines from the font's metrics (or the decoration's own
// offset and stroke) that may evade the glyphs, and highlight rectangles.

#include "decorate.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <variant>

#include "glyph_path.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::inline_ {

using library::Abs;
using library::Corners;
using library::Curve;
using library::Decoration;
using library::FixedStroke;
using library::Frame;
using library::Paint;
using library::Point;
using library::Rel;
using library::Shape;
using library::Sides;
using library::Size;
using library::TextItem;

namespace {

Abs finite_or_zero(double raw) { return std::isfinite(raw) ? Abs::raw(raw) : Abs::zero(); }

// Gradients and tilings of the text fill span the whole text frame, not
// each line piece.
Paint as_decoration(const Paint& paint) {
  if (const auto* gradient = paint.gradient()) return gradient->with_relative(library::RelativeTo::Parent);
  if (const auto* tiling = paint.tiling()) return tiling->with_relative(library::RelativeTo::Parent);
  return paint;
}

void draw_highlight(Frame& frame, const library::HighlightDecoration& highlight, Abs extent,
                    const TextItem& text, Abs width, Abs shift, Point pos) {
  Abs top;
  Abs depth;
  for (const library::Glyph& glyph : text.glyphs) {
    const auto [t, d] =
        text.font.edges(highlight.top_edge, highlight.bottom_edge, text.size, library::EdgeBounds(glyph.id));
    top = std::max(top, t);
    depth = std::max(depth, d);
  }
  const Size size{width + extent * 2.0, top + depth};
  const Point origin{pos.x - extent, pos.y - top - shift};
  const std::vector<Shape> shapes = styled_rect(size, highlight.radius, highlight.fill, highlight.stroke);
  std::vector<library::FrameEntry>& items = frame.items_mut();
  std::vector<library::FrameEntry> below;
  below.reserve(shapes.size());
  for (const Shape& shape : shapes) below.emplace_back(origin, library::shape_item(shape));
  items.insert(items.begin(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
}

// Draws one piece of a line decoration.
class LineDrawer final {
 public:
  LineDrawer(Frame& frame, Abs y, FixedStroke stroke, Abs min_width, bool evade)
      : frame_(frame), y_(y), stroke_(std::move(stroke)), min_width_(min_width), evade_(evade) {}

  void push_decoration_segment(Abs from, Abs to, bool background) {
    if (evade_ && to - from < min_width_) return;
    Shape shape{library::LineGeometry{Point{to - from, Abs::zero()}}, std::nullopt, library::FillRule::NonZero,
                stroke_};
    const Point at{from, y_};
    if (background) {
      frame_.insert(0, at, library::shape_item(std::move(shape)));
    } else {
      frame_.push(at, library::shape_item(std::move(shape)));
    }
  }

 private:
  Frame& frame_;
  Abs y_;
  FixedStroke stroke_;
  Abs min_width_;
  bool evade_;
};

// The x of every crossing of the glyph outlines with the line at `offset`
// below the baseline, from the item's x to its right end.
std::vector<double> glyph_crossings(const TextItem& text, Abs x, Abs width, Abs offset) {
  std::vector<double> out;
  const double upem = text.font.metrics().units_per_em;
  const double size = text.size.to_raw();
  Abs pen = x;
  for (const library::Glyph& glyph : text.glyphs) {
    const Abs origin = pen + glyph.x_offset.at_size(text.size);
    pen += glyph.x_advance.at_size(text.size);
    // Only glyphs whose box reaches the line's height are outlined: the
    // costly part of evading.
    const std::optional<library::GlyphBox> box = text.font.glyph_box(glyph.id);
    if (!box) continue;
    const double high = -(box->y_max / upem * size);
    const double low = -(box->y_min / upem * size);
    const double at = offset.to_raw();
    if (!(at >= high && at <= low)) continue;
    horizontal_crossings(glyph_outline(text.font, glyph.id, text.size, origin), offset, x, x + width, out);
  }
  return out;
}

void draw_line(Frame& frame, const library::LineDecoration& line, library::LineMetrics metrics, bool can_evade,
               Abs extent, const TextItem& text, Abs width, Abs shift, Point pos) {
  const Abs size = text.size;
  Abs offset = line.offset ? *line.offset : finite_or_zero(-(metrics.position.get() * size.to_raw()));
  offset -= shift;
  FixedStroke fallback;
  fallback.paint = as_decoration(text.fill);
  fallback.thickness = metrics.thickness.at_size(size);
  const FixedStroke stroke = library::unwrap_or(line.stroke, fallback);
  const Abs gap = size * kDecorationGap;
  const Abs min_width = size * kDecorationMinWidth;
  const bool evade = can_evade && line.evade;
  LineDrawer drawer(frame, pos.y + offset, stroke, min_width, evade);

  const Abs start = pos.x - extent;
  const Abs end = pos.x + width + extent;
  if (!evade) {
    drawer.push_decoration_segment(start, end, line.background);
    return;
  }
  std::vector<double> xs = glyph_crossings(text, pos.x, width, offset);
  xs.push_back((start - gap).to_raw());
  xs.push_back((end + gap).to_raw());
  for (double value : xs) {
    if (std::isnan(value)) utils::fault("a decoration crossing that is not a number");
  }
  std::sort(xs.begin(), xs.end());
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const Abs l = Abs::raw(xs[i]);
    const Abs r = Abs::raw(xs[i + 1]);
    if (r - l < gap) continue;
    drawer.push_decoration_segment(l + gap, r - gap, line.background);
  }
}

// ---- Styled rectangles -------------------------------------------------------------------

// Appends a circular arc from `start` about `center` to `end` (both at the
// same distance from it) as one cubic segment, after a move or a line to
// `start`.
void arc_to(Curve& curve, Point start, Point center, Point end, bool move) {
  if (move) {
    curve.move_to(start);
  } else {
    curve.line_to(start);
  }
  const double ax = (start - center).x.to_raw();
  const double ay = (start - center).y.to_raw();
  const double bx = (end - center).x.to_raw();
  const double by = (end - center).y.to_raw();
  const double q1 = ax * ax + ay * ay;
  const double q2 = q1 + ax * bx + ay * by;
  double k = (4.0 / 3.0) * (std::sqrt(2 * q1 * q2) - q2) / (ax * by - ay * bx);
  if (!std::isfinite(k)) k = 0;
  curve.cubic_to(start + Point{Abs::raw(-ay * k), Abs::raw(ax * k)},
                 end + Point{Abs::raw(by * k), Abs::raw(-bx * k)}, end);
}

// A point given in the frame of one corner (u along the side after it, v
// along the side before it, both growing into the rectangle) in the
// rectangle's coordinates. Corners are numbered clockwise from top-left.
Point place(int corner, Size size, double u, double v) {
  const double w = size.x.to_raw();
  const double h = size.y.to_raw();
  const double sx = w >= 0 ? 1.0 : -1.0;
  const double sy = h >= 0 ? 1.0 : -1.0;
  switch (corner) {
    case 0: return {Abs::raw(u * sx), Abs::raw(v * sy)};
    case 1: return {Abs::raw(w - v * sx), Abs::raw(u * sy)};
    case 2: return {Abs::raw(w - u * sx), Abs::raw(h - v * sy)};
    default: return {Abs::raw(v * sx), Abs::raw(h - u * sy)};
  }
}

// The outline along the rectangle's edge, clockwise from the top-left
// corner, with the edge radius of each corner.
Curve rounded_outline(Size size, const std::array<double, 4>& edge) {
  Curve curve;
  for (int corner = 0; corner < 4; ++corner) {
    const double m = edge[static_cast<std::size_t>(corner)];
    if (m > 0) {
      arc_to(curve, place(corner, size, 0, m), place(corner, size, m, m), place(corner, size, m, 0), corner == 0);
    } else if (corner == 0) {
      curve.move_to(place(corner, size, 0, 0));
    } else {
      curve.line_to(place(corner, size, 0, 0));
    }
  }
  curve.close();
  return curve;
}

}  // namespace

std::vector<Shape> styled_rect(Size size, const Corners<Rel>& radius, const std::optional<Paint>& fill,
                               const Sides<std::optional<FixedStroke>>& stroke) {
  const bool unrounded = radius.all_equal() && radius.top_left.is_zero();
  if (stroke.all_equal() && unrounded) {
    return {Shape{library::RectGeometry{size}, fill, library::FillRule::NonZero, stroke.top}};
  }
  const auto half = [](const std::optional<FixedStroke>& s) { return s ? s->thickness.to_raw() / 2 : 0.0; };
  const std::array<double, 4> halves{half(stroke.left), half(stroke.top), half(stroke.right), half(stroke.bottom)};
  // The sides before and after each corner, clockwise from top-left.
  constexpr std::array<std::pair<int, int>, 4> kAdjacent{{{0, 1}, {1, 2}, {2, 3}, {3, 0}}};
  const std::array<const std::optional<FixedStroke>*, 4> sides{&stroke.left, &stroke.top, &stroke.right,
                                                                &stroke.bottom};
  const std::array<Rel, 4> radii{radius.top_left, radius.top_right, radius.bottom_right, radius.bottom_left};
  std::array<double, 4> edge{};
  for (std::size_t corner = 0; corner < 4; ++corner) {
    const auto [before, after] = kAdjacent[corner];
    const bool both = sides[before]->has_value() && sides[after]->has_value();
    const double narrower = both ? std::min(halves[before], halves[after]) : 0.0;
    const double base = std::min(std::abs(size.x.to_raw()), std::abs(size.y.to_raw())) / 2 + narrower;
    double share = radii[corner].rel.get() * (2 * base);
    if (!std::isfinite(share)) share = 0;
    const double outer = std::min(share + radii[corner].abs.abs.to_raw(), base);
    edge[corner] = std::max(0.0, outer - narrower);
  }
  std::vector<Shape> out;
  if (fill) out.push_back(Shape{rounded_outline(size, edge), fill, library::FillRule::NonZero, std::nullopt});
  if (stroke.all_equal()) {
    if (stroke.top) {
      out.push_back(Shape{rounded_outline(size, edge), std::nullopt, library::FillRule::NonZero, stroke.top});
    }
    return out;
  }
  // Sides of different strokes: each along the straight part of its edge,
  // from the corner it follows to the corner it leads to.
  for (std::size_t side = 0; side < 4; ++side) {
    if (!sides[side]->has_value()) continue;
    const std::size_t from = (side + 3) % 4;
    const std::size_t to = side;
    Curve curve;
    curve.move_to(place(static_cast<int>(from), size, edge[from], 0));
    curve.line_to(place(static_cast<int>(to), size, 0, edge[to]));
    out.push_back(Shape{std::move(curve), std::nullopt, library::FillRule::NonZero, **sides[side]});
  }
  return out;
}

void decorate_text_item(Frame& frame, const Decoration& decoration, const TextItem& text, Abs width, Abs shift,
                        Point pos) {
  if (!std::isfinite(width.to_raw())) width = Abs::zero();
  const library::FontMetrics& metrics = text.font.metrics();
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, library::HighlightDecoration>) {
          draw_highlight(frame, kind, decoration.extent, text, width, shift, pos);
        } else if constexpr (std::is_same_v<Kind, library::Underline>) {
          draw_line(frame, kind, metrics.underline, true, decoration.extent, text, width, shift, pos);
        } else if constexpr (std::is_same_v<Kind, library::Overline>) {
          draw_line(frame, kind, metrics.overline, true, decoration.extent, text, width, shift, pos);
        } else {
          draw_line(frame, kind, metrics.strikethrough, false, decoration.extent, text, width, shift, pos);
        }
      },
      decoration.line);
}

}  // namespace selvo::layout::inline_
