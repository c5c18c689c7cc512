// Text decorations: lines from the font's metrics (or the decoration's own
// offset and stroke) that may evade the glyphs, and highlight rectangles.

#include "inline/decorate.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>
#include <vector>

#include "finite.hpp"
#include "inline/glyph_path.hpp"
#include "selvo/layout/shapes.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::inline_ {

using library::Abs;
using library::Decoration;
using library::FixedStroke;
using library::Frame;
using library::Paint;
using library::Point;
using library::Shape;
using library::Size;
using library::TextItem;

namespace {

Abs finite_abs(double raw) { return Abs::raw(finite_or_zero(raw)); }

// Gradients and tilings of the text fill span the whole text frame, not
// each line piece.
Paint as_decoration(const Paint& paint) {
  if (const auto* gradient = paint.gradient()) return gradient->with_relative(library::RelativeTo::Parent);
  if (const auto* tiling = paint.tiling()) return tiling->with_relative(library::RelativeTo::Parent);
  return paint;
}

// The rectangle is as high and as deep as the most extreme glyph of the run asks for. With a width
// of 50, an extent of 2, a top of 8 and a depth of 3 it measures 54 by 11 and starts 2 to the left
// and 8 above the baseline, before the shift.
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
  // The radii hold no em part: the decoration resolved them at its font size.
  const ResolvedCorners radius =
      highlight.radius.map([](const library::Rel& r) { return RatioAbs{r.rel, r.abs.abs}; });
  const std::vector<Shape> shapes = layout::styled_rect(size, radius, highlight.fill, highlight.stroke);
  std::vector<library::FrameEntry>& items = frame.items_mut();
  // Gathered first and inserted in one go at the front: the shapes lie beneath everything already
  // in the frame and keep their order, which inserting them at the front one by one would reverse.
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
    // Drops slivers between crossings. A line that does not evade is drawn however short it is.
    if (evade_ && to - from < min_width_) return;
    // The end point is relative to the position the shape is placed at, so the zero makes the line
    // horizontal.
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
    // The glyph's own offset moves only its outline. The pen advances on the next line, before any
    // `continue`, so skipped glyphs still move those after them.
    const Abs origin = pen + glyph.x_offset.at_size(text.size);
    pen += glyph.x_advance.at_size(text.size);
    // Only glyphs whose box reaches the line's height are outlined: the
    // costly part of evading.
    const std::optional<library::GlyphBox> box = text.font.glyph_box(glyph.id);
    if (!box) continue;
    // Font coordinates grow upwards and the frame's downwards, hence the signs. With 1000 units
    // per em, size 10, y_max 700 and y_min -200, the glyph spans -7 to 2, so a line at offset 1
    // needs its outline.
    const double high = -(box->y_max / upem * size);
    const double low = -(box->y_min / upem * size);
    const double at = offset.to_raw();
    // Written as a negation so that a NaN bound also skips the glyph.
    if (!(at >= high && at <= low)) continue;
    horizontal_crossings(glyph_outline(text.font, glyph.id, text.size, origin), offset, x, x + width, out);
  }
  return out;
}

void draw_line(Frame& frame, const library::LineDecoration& line, library::LineMetrics metrics, bool can_evade,
               Abs extent, const TextItem& text, Abs width, Abs shift, Point pos) {
  const Abs size = text.size;
  // The font's position is measured upwards in em: -0.1 at size 10 becomes 1 below the baseline.
  // An offset given by the decoration is taken as it is.
  Abs offset = line.offset ? *line.offset : finite_abs(-(metrics.position.get() * size.to_raw()));
  offset -= shift;
  FixedStroke fallback;
  fallback.paint = as_decoration(text.fill);
  fallback.thickness = metrics.thickness.at_size(size);
  // The text's fill and the font's line thickness stand in for what the decoration's stroke does
  // not give.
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
  // The two ends are pushed out by the gap because the loop takes a gap off both sides. With start
  // 0, end 100, gap 1 and crossings at 40 and 45, the values are -1, 40, 45, 101 and the segments
  // 0 to 39, 41 to 44 and 46 to 100, less any below the minimum width.
  xs.push_back((start - gap).to_raw());
  xs.push_back((end + gap).to_raw());
  for (double value : xs) {
    // A NaN would break the ordering std::sort requires, which is undefined behaviour.
    if (std::isnan(value)) utils::fault("a decoration crossing that is not a number");
  }
  std::sort(xs.begin(), xs.end());
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const Abs l = Abs::raw(xs[i]);
    const Abs r = Abs::raw(xs[i + 1]);
    // A distance between one and two gaps passes this test but yields a negative length; the
    // minimum-width test in push_decoration_segment turns it away.
    if (r - l < gap) continue;
    drawer.push_decoration_segment(l + gap, r - gap, line.background);
  }
}

}  // namespace

void decorate_text_item(Frame& frame, const Decoration& decoration, const TextItem& text, Abs width, Abs shift,
                        Point pos) {
  // Keeps non-finite values out of the geometry below. With a width of zero the decoration still
  // covers its extent on both sides.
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
          // Strikethrough passes false for `can_evade`, so it runs through the glyphs whatever its
          // own evade setting says.
          draw_line(frame, kind, metrics.strikethrough, false, decoration.extent, text, width, shift, pos);
        }
      },
      decoration.line);
}

}  // namespace selvo::layout::inline_
