// SVG drawings as vector content: the tree's groups become pushed
// transforms and clips, its paths fills and strokes (gradients as shadings,
// patterns as tilings), its raster images the writer's images. Groups with
// an opacity or a mask become transparency groups with a luminosity soft
// mask.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "convert/context.hpp"
#include "selvo/library/visualize/svg_tree.hpp"

namespace selvo::pdf {

namespace {

namespace svg = library::visualize::svg;

Matrix svg_matrix(const svg::Affine& m) {
  return {static_cast<float>(m.a), static_cast<float>(m.b), static_cast<float>(m.c),
          static_cast<float>(m.d), static_cast<float>(m.e), static_cast<float>(m.f)};
}

// Appends the path's segments, mapped by `transform`.
void append_svg_path(PathBuilder& builder, const svg::PathData& data, const svg::Affine& transform) {
  // Points are mapped in double and narrowed last, so the transform does not add float rounding.
  auto point = [&](const svg::SvgPoint& p) {
    double x = p.x, y = p.y;
    transform.apply(x, y);
    return PathPoint{static_cast<float>(x), static_cast<float>(y)};
  };
  for (const svg::Segment& segment : data.segments) {
    switch (segment.kind) {
      case svg::Segment::Kind::Move: builder.move_to(point(segment.p[0])); break;
      case svg::Segment::Kind::Line: builder.line_to(point(segment.p[0])); break;
      case svg::Segment::Kind::Cubic: builder.cubic_to(point(segment.p[0]), point(segment.p[1]), point(segment.p[2])); break;
      case svg::Segment::Kind::Close: builder.close(); break;
    }
  }
}

// Clamping first keeps the rounded value within a byte; 0.5 gives 127.5, which lround takes to
// 128.
std::uint8_t svg_byte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); }

// Walks the drawing's tree by recursion: group sets up transform, clip and opacity, and children
// sends each node on, nested groups back to group. The target surface is passed along rather than
// stored, because patterns and transparency groups draw into cells of their own. The export
// context is held by reference and must outlive the drawer.
class SvgDrawer final {
 public:
  explicit SvgDrawer(ExportCtx& ctx) : ctx_(ctx) {}

  // `alpha` is the opacity handed down by enclosing groups that did not become cells. Whatever is
  // pushed on the surface here is popped before returning.
  void group(Surface& surface, const svg::Group& group, double alpha) {
    surface.push_transform(svg_matrix(group.transform));
    // Counts the transform; the clip's pushes are added, as nested clip paths can take several.
    // The clip comes after the transform and so lies in the group's own coordinates.
    std::size_t pushed = 1;
    if (group.clip) pushed += push_clip(surface, *group.clip);
    // One path under an opacity takes it in its paints; anything that may
    // overlap itself, and anything masked, becomes a transparency group.
    const bool single_path = group.children.size() == 1 && group.children[0].kind == svg::Node::Kind::Path;
    // Two overlapping shapes painted at 0.5 each would cover 0.75 where they meet; drawn as one
    // group, the overlap stays at 0.5.
    const bool isolated = (group.opacity < 1 && !single_path) || group.mask;
    // A group with zero opacity draws nothing. Past the nesting limit the children are drawn
    // directly, with the opacity multiplied into their paints and without the mask.
    if (group.opacity > 0 && isolated && depth_ <= kMaxNestedCells) {
      ++depth_;
      Surface& inner = ctx_.writer.start_tiling(0, 0);
      // The children start again at full opacity, because draw_group applies the group's opacity
      // once to the finished cell.
      children(inner, group, 1);
      std::shared_ptr<const WriterTiling> content = ctx_.writer.finish_tiling();
      std::shared_ptr<const WriterTiling> mask;
      if (group.mask) {
        // Opened only after the content cell is finished. Each start_tiling needs its
        // finish_tiling before an outer cell is resumed.
        Surface& cell = ctx_.writer.start_tiling(0, 0);
        PathBuilder region;
        const svg::SvgRect& r = group.mask->region;
        region.push_rect({static_cast<float>(r.x), static_cast<float>(r.y)}, static_cast<float>(r.width),
                         static_cast<float>(r.height));
        // Without a region or content the mask cell stays empty but is still handed to draw_group,
        // so the mask is not silently dropped.
        if (auto path = std::move(region).finish(); path && group.mask->content) {
          cell.push_clip(*path, library::FillRule::NonZero);
          // The parameter named `group` hides the method, hence the explicit `this`.
          this->group(cell, *group.mask->content, 1);
          cell.pop();
        }
        mask = ctx_.writer.finish_tiling();
      }
      --depth_;
      surface.draw_group(content, static_cast<float>(alpha * group.opacity), mask);
    } else if (group.opacity > 0) {
      children(surface, group, alpha * group.opacity);
    }
    for (std::size_t i = 0; i < pushed; ++i) surface.pop();
  }

 private:
  // Cells (patterns and transparency groups) inside one another, at most.
  static constexpr int kMaxNestedCells = 16;

  void children(Surface& surface, const svg::Group& group, double alpha) {
    for (const svg::Node& node : group.children) {
      switch (node.kind) {
        case svg::Node::Kind::Group: this->group(surface, *node.group, alpha); break;
        case svg::Node::Kind::Path: path(surface, *node.path, alpha); break;
        // An image takes no alpha. A translucent group holding one is not a single path, so within
        // the nesting limit it becomes a cell and the opacity is applied to that.
        case svg::Node::Kind::Image: image(surface, *node.image); break;
      }
    }
  }

  // Periods of a repeated or reflected linear gradient beyond this many
  // are drawn padded.
  static constexpr double kMaxGradientPeriods = 64;

  // The stops of a repeated or reflected linear gradient laid over as many
  // periods as the path's bounds reach along its axis; `coords` grows to
  // span them. The writer's shadings only pad.
  static std::vector<svg::GradientStop> repeated_stops(const svg::Gradient& g, const svg::PathData& path,
                                                      std::array<float, 6>& coords) {
    // The bounds are in the path's coordinates while the axis is in the gradient's, so the corners
    // below go through the inverse transform.
    const std::optional<svg::SvgRect> bounds = path.bounds();
    const std::optional<svg::Affine> inverse = g.transform.inverted();
    const double dx = g.x2 - g.x1, dy = g.y2 - g.y1, length2 = dx * dx + dy * dy;
    // Without bounds, an inverse or an axis of positive length no periods can be counted; stops
    // and coords stay as they are and the gradient is padded.
    if (!bounds || !inverse || !(length2 > 0)) return g.stops;
    double t_min = 0, t_max = 1;
    // Bit 0 of the counter adds the width and bit 1 the height, which visits all four corners. An
    // affine map of a rectangle has its extremes at corners, so these suffice.
    for (int corner = 0; corner < 4; ++corner) {
      double x = bounds->x + (corner & 1 ? bounds->width : 0), y = bounds->y + (corner & 2 ? bounds->height : 0);
      inverse->apply(x, y);
      // Position along the axis, 0 at its start and 1 at its end. For an axis from x = 0 to 10, a
      // corner at x = 25 gives 250 / 100 = 2.5.
      const double t = ((x - g.x1) * dx + (y - g.y1) * dy) / length2;
      t_min = std::min(t_min, t);
      t_max = std::max(t_max, t);
    }
    // Rounded outwards to whole periods: a reach of 0 to 2.5 gives 0 to 3. Since t starts out as 0
    // to 1, there is at least one period.
    const double first = std::floor(t_min), last = std::ceil(t_max);
    // Written as a negation so that a span that is NaN is turned away too, along with an infinite
    // one.
    if (!(last - first <= kMaxGradientPeriods)) return g.stops;
    const double periods = last - first;
    std::vector<svg::GradientStop> out;
    for (double k = first; k < last; ++k) {
      // fmod keeps the sign of its argument, so without fabs period -1 would give -1 and not count
      // as odd.
      const bool reflected = g.spread == svg::Spread::Reflect && std::fmod(std::fabs(k), 2.0) == 1.0;
      for (std::size_t i = 0; i < g.stops.size(); ++i) {
        // A mirrored period takes the stops from last to first and flips each offset, which keeps
        // the offsets ascending: 0, 0.3, 1 becomes 0, 0.7, 1.
        svg::GradientStop stop = reflected ? g.stops[g.stops.size() - 1 - i] : g.stops[i];
        if (reflected) stop.offset = 1 - stop.offset;
        // Squeezes the period into its share of the whole. With periods from -1 to 2, offset 0.5
        // of period 0 becomes (0 + 1 + 0.5) / 3 = 0.5.
        stop.offset = (k - first + stop.offset) / periods;
        out.push_back(stop);
      }
    }
    // Stretches the axis to match the squeezed offsets: from x = 0 to 10 with periods -1 to 2 it
    // now runs from -10 to 20.
    coords = {static_cast<float>(g.x1 + first * dx), static_cast<float>(g.y1 + first * dy),
              static_cast<float>(g.x1 + last * dx), static_cast<float>(g.y1 + last * dy), 0, 0};
    return out;
  }

  // Pushes what the clip path needs; returns the number of pushes. Several
  // shapes become one path filled by the non-zero rule: their union when
  // every shape winds the same way, as rectangles and circles do.
  std::size_t push_clip(Surface& surface, const svg::ClipPath& clip) {
    std::size_t pushed = 0;
    // The clip path's own clip is pushed first, and successive clips intersect, so only what lies
    // inside both remains.
    if (clip.clip) pushed += push_clip(surface, *clip.clip);
    PathBuilder builder;
    const svg::Affine base = clip.transform;
    library::FillRule rule = library::FillRule::NonZero;
    for (const svg::ClipPath::Shape& shape : clip.shapes) {
      const svg::Affine m = base.then_after(shape.transform);
      // A path has one fill rule, so a shape's own rule can be kept only when it is alone.
      if (clip.shapes.size() == 1) rule = shape.rule;
      append_svg_path(builder, shape.path, m);
    }
    std::optional<Path> path = std::move(builder).finish();
    if (!path) {
      // Nothing is inside: an empty rectangle clips everything away.
      PathBuilder empty;
      empty.push_rect({0, 0}, 0, 0);
      path = std::move(empty).finish();
      if (!path) return pushed;
    }
    surface.push_clip(*path, rule);
    return pushed + 1;
  }

  // Returns nothing when the paint cannot be drawn, and path() then leaves out that fill or
  // stroke. The path is needed only to see how far a repeating gradient must reach.
  std::optional<WriterColor> paint(const svg::Paint& paint, const svg::PathData& path) {
    switch (paint.kind) {
      case svg::Paint::Kind::Color: return WriterColor{Rgb{svg_byte(paint.color.r), svg_byte(paint.color.g), svg_byte(paint.color.b)}};
      case svg::Paint::Kind::Gradient: {
        const svg::Gradient& g = *paint.gradient;
        auto out = std::make_shared<WriterGradient>();
        if (g.kind == svg::Gradient::Kind::Linear) {
          out->kind = WriterGradient::Kind::Linear;
          out->coords = {static_cast<float>(g.x1), static_cast<float>(g.y1), static_cast<float>(g.x2),
                         static_cast<float>(g.y2), 0, 0};
        } else {
          out->kind = WriterGradient::Kind::Radial;
          out->coords = {static_cast<float>(g.fx), static_cast<float>(g.fy), static_cast<float>(g.fr),
                         static_cast<float>(g.cx), static_cast<float>(g.cy), static_cast<float>(g.r)};
        }
        out->transform = svg_matrix(g.transform);
        out->space = ImageSpace::Rgb;
        std::vector<svg::GradientStop> stops = g.stops;
        // Radial gradients keep their stops whatever their spread. The coords must already be set
        // here, since repeated_stops replaces them only when it succeeds.
        if (g.kind == svg::Gradient::Kind::Linear && g.spread != svg::Spread::Pad) {
          stops = repeated_stops(g, path, out->coords);
        }
        for (const svg::GradientStop& stop : stops) {
          WriterGradient::Stop item;
          item.offset = static_cast<float>(stop.offset);
          item.color.c = {stop.color.r, stop.color.g, stop.color.b, 0};
          item.opacity = static_cast<float>(stop.opacity);
          out->stops.push_back(item);
        }
        return WriterColor{PatternPaint{std::move(out), nullptr}};
      }
      case svg::Paint::Kind::Pattern: {
        const svg::Pattern& p = *paint.pattern;
        const float w = static_cast<float>(p.tile.width), h = static_cast<float>(p.tile.height);
        // The negated comparison also catches a NaN side. The depth check stops patterns whose
        // content uses further patterns from nesting without end.
        if (!(w > 0 && h > 0) || !std::isfinite(w) || !std::isfinite(h) || depth_ > kMaxNestedCells) return std::nullopt;
        Surface& cell = ctx_.writer.start_tiling(w, h);
        ++depth_;
        // Moves the tile's corner to the cell's origin, and the pattern's transform below moves it
        // back. For a tile at x = 5, content at 5 is drawn at 0 in the cell and lands at 5 again.
        cell.push_transform(svg_matrix(svg::Affine::translate(-p.tile.x, -p.tile.y)));
        // Full opacity inside the cell; path() applies the paint's opacity to the pattern as a
        // whole.
        group(cell, *p.content, 1);
        cell.pop();
        --depth_;
        std::shared_ptr<WriterTiling> made = ctx_.writer.finish_tiling();
        made->transform = svg_matrix(p.transform.then_after(svg::Affine::translate(p.tile.x, p.tile.y)));
        // Steps equal to the tile's size make the tiles meet edge to edge.
        made->step_x = w;
        made->step_y = h;
        return WriterColor{PatternPaint{nullptr, std::move(made)}};
      }
    }
    return std::nullopt;
  }

  void path(Surface& surface, const svg::PathNode& node, double alpha) {
    PathBuilder builder;
    // No mapping is needed, as the enclosing groups' transforms are already on the surface.
    append_svg_path(builder, node.path, svg::Affine{});
    const std::optional<Path> made = std::move(builder).finish();
    if (!made) return;
    std::optional<Fill> fill;
    if (node.fill) {
      if (auto color = paint(*node.fill, node.path)) {
        fill = Fill{std::move(*color), static_cast<float>(node.fill->opacity * alpha), node.fill_rule};
      }
    }
    std::optional<StrokeStyle> stroke;
    if (node.stroke) {
      if (auto color = paint(node.stroke->paint, node.path)) {
        StrokeStyle style;
        style.paint = std::move(*color);
        style.width = static_cast<float>(node.stroke->width);
        style.miter_limit = static_cast<float>(node.stroke->miter_limit);
        style.cap = node.stroke->cap;
        style.join = node.stroke->join;
        style.opacity = static_cast<float>(node.stroke->paint.opacity * alpha);
        // No entries means a solid line, so the style's dash is left unset.
        if (!node.stroke->dash.empty()) {
          Dash dash;
          for (const double item : node.stroke->dash) dash.array.push_back(static_cast<float>(item));
          dash.offset = static_cast<float>(node.stroke->dash_offset);
          style.dash = std::move(dash);
        }
        stroke = std::move(style);
      }
    }
    if (!fill && !stroke) return;
    surface.set_fill(std::move(fill));
    surface.set_stroke(std::move(stroke));
    surface.draw_path(*made);
    // Cleared again so that later drawing on this surface does not pick up this path's paints.
    surface.set_fill(std::nullopt);
    surface.set_stroke(std::nullopt);
  }

  void image(Surface& surface, const svg::ImageNode& node) {
    auto raster = library::visualize::RasterImage::new_impl(node.data, library::visualize::RasterFormat{node.format},
                                                             std::nullopt);
    // A picture that cannot be decoded or converted is skipped, and the rest of the drawing goes
    // on.
    if (!raster) return;
    // Pictures inside a drawing are smoothed when scaled, as a browser
    // draws them, except where the standard forbids asking readers to
    // interpolate: the drawing never asked for it, so nothing is refused.
    const bool smooth = !ctx_.options.standards.pdfa;
    auto converted = raster_to_pdf_image(*raster, smooth);
    if (!converted) return;
    std::size_t pushed = 0;
    // The clip is in the group's coordinates, so it has to be pushed before the shift to the
    // view's corner.
    if (node.clip) {
      PathBuilder rect;
      rect.push_rect({static_cast<float>(node.clip->x), static_cast<float>(node.clip->y)},
                     static_cast<float>(node.clip->width), static_cast<float>(node.clip->height));
      if (auto path = std::move(rect).finish()) {
        surface.push_clip(*path, library::FillRule::NonZero);
        ++pushed;
      }
    }
    surface.push_transform(svg_matrix(svg::Affine::translate(node.view.x, node.view.y)));
    surface.draw_image(*converted, static_cast<float>(node.view.width), static_cast<float>(node.view.height));
    surface.pop();
    for (std::size_t i = 0; i < pushed; ++i) surface.pop();
  }

  ExportCtx& ctx_;
  // How many cells are open around the current node; raised before drawing into a cell and lowered
  // after, so that siblings do not add up.
  int depth_ = 0;
};

}  // namespace

void draw_svg(ExportCtx& ctx, Surface& surface, const library::visualize::SvgImage& image, float width, float height) {
  const svg::Tree& tree = image.tree();
  // Guards the divisions below; a NaN size fails the comparison as well.
  if (!(tree.width > 0 && tree.height > 0)) return;
  // Each axis is scaled on its own: a 100 by 50 tree drawn at 200 by 200 is scaled by 2 and 4, so
  // keeping proportions is up to the caller.
  surface.push_transform(svg_matrix(svg::Affine::scale(width / tree.width, height / tree.height)));
  PathBuilder frame;
  frame.push_rect({0, 0}, static_cast<float>(tree.width), static_cast<float>(tree.height));
  const std::optional<Path> bounds = std::move(frame).finish();
  // Pushed under the scale and so measured in the tree's units; it cuts off what reaches beyond
  // the canvas.
  if (bounds) surface.push_clip(*bounds, library::FillRule::NonZero);
  SvgDrawer(ctx).group(surface, tree.root, 1);
  if (bounds) surface.pop();
  surface.pop();
}

}  // namespace selvo::pdf
