/*
 * Renders a tree by walking it recursively with one cairo context, then measures how far two such
 * pictures are apart. `rasterise` scales the context to the wanted size, lets a `Painter` draw the
 * root group and copies the result out with `read_surface`. The matrix and clip of the context are
 * shared by all drawing steps, so each group saves them on entry and restores them on exit. Masks
 * are drawn off screen through the same context, while pattern tiles get a context and a `Painter`
 * of their own. `differing_share` compares straight colours, which `Pixels` works out from the
 * stored premultiplied ones.
 */
#pragma once
// Test helper: draws an SVG tree with cairo into premultiplied ARGB pixels,
// so that tests can compare the tree with a reference rendering. Only the
// tests use it; the engine draws the tree as PDF vector content.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/library/visualize/svg_tree.hpp"

namespace svg_raster {

namespace svg = selvo::library::visualize::svg;

// `argb` holds width × height entries without row padding. `at` does no range check, so x and y
// must lie inside the picture.
struct Pixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // premultiplied, rows from the top
  std::uint32_t at(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
  // Straight colour channels and alpha of a pixel, 0 to 255.
  std::array<int, 4> rgba(int x, int y) const {
    const std::uint32_t p = at(x, y);
    const int a = static_cast<int>(p >> 24);
    // Returning here also keeps the division below from dividing by zero.
    if (a == 0) return {0, 0, 0, 0};
    // Undoes the premultiplication, rounding to nearest: a channel of 64 at alpha 128 gives (64 *
    // 255 + 64) / 128 = 128. The cap matters when a channel is larger than its alpha.
    auto un = [&](int c) { return std::min(255, (c * 255 + a / 2) / a); };
    return {un(static_cast<int>((p >> 16) & 255)), un(static_cast<int>((p >> 8) & 255)), un(static_cast<int>(p & 255)), a};
  }
};

// Needs an image surface with 32-bit pixels, and leaves its ownership with the caller.
inline Pixels read_surface(cairo_surface_t* surface) {
  // Finishes pending drawing, so that the memory read below is up to date.
  cairo_surface_flush(surface);
  Pixels out;
  out.width = cairo_image_surface_get_width(surface);
  out.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  out.argb.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    // Rows are found by the stride, in bytes, because cairo may pad them. The copy drops the
    // padding.
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    std::copy(row, row + out.width, out.argb.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  }
  return out;
}

// Borrows the context: whoever created it must keep it alive while painting and destroy it
// afterwards.
class Painter {
 public:
  explicit Painter(cairo_t* cr) : cr_(cr) {}

  void group(const svg::Group& group) {
    cairo_save(cr_);
    apply(group.transform);
    // Comes after the transform, so the clip path is read in the group's own coordinates, and
    // before the off-screen group, so it also bounds what is composited back.
    if (group.clip) clip(*group.clip);
    // Opacity and masks apply to the group as a whole, so its children are first drawn off screen.
    // Faded one by one, two overlapping black shapes at 0.5 would reach 0.75 where they overlap.
    const bool isolated = group.opacity < 1 || group.mask;
    if (isolated) cairo_push_group(cr_);
    for (const svg::Node& node : group.children) {
      switch (node.kind) {
        case svg::Node::Kind::Group: this->group(*node.group); break;
        case svg::Node::Kind::Path: path(*node.path); break;
        case svg::Node::Kind::Image: image(*node.image); break;
      }
    }
    if (isolated) {
      cairo_pattern_t* content = cairo_pop_group(cr_);
      if (group.mask) {
        cairo_pattern_t* mask = mask_pattern(*group.mask);
        cairo_set_source(cr_, content);
        // `cairo_mask` takes no opacity, so the masked content goes through a second off-screen
        // group, which is then painted with the alpha.
        if (group.opacity < 1) {
          cairo_push_group(cr_);
          cairo_set_source(cr_, content);
          cairo_mask(cr_, mask);
          cairo_pattern_t* masked = cairo_pop_group(cr_);
          cairo_set_source(cr_, masked);
          cairo_paint_with_alpha(cr_, group.opacity);
          cairo_pattern_destroy(masked);
        } else {
          cairo_mask(cr_, mask);
        }
        cairo_pattern_destroy(mask);
      } else {
        cairo_set_source(cr_, content);
        cairo_paint_with_alpha(cr_, group.opacity);
      }
      cairo_pattern_destroy(content);
    }
    cairo_restore(cr_);
  }

 private:
  void apply(const svg::Affine& m) {
    // The fields are in cairo's order, which makes x' = a * x + c * y + e and y' = b * x + d * y +
    // f.
    cairo_matrix_t matrix{m.a, m.b, m.c, m.d, m.e, m.f};
    cairo_transform(cr_, &matrix);
  }

  // Adds to the current path without starting a new one, which lets `clip` collect several shapes.
  // Callers begin the path themselves. `m` is applied to the points before cairo's own matrix.
  void trace(const svg::PathData& data, const svg::Affine& m = {}) {
    for (const svg::Segment& s : data.segments) {
      auto p = [&](int i) {
        // Copies, since `apply` changes its arguments in place and the tree must stay as it is.
        double x = s.p[i].x, y = s.p[i].y;
        m.apply(x, y);
        return std::pair{x, y};
      };
      switch (s.kind) {
        case svg::Segment::Kind::Move: {
          auto [x, y] = p(0);
          cairo_move_to(cr_, x, y);
          break;
        }
        case svg::Segment::Kind::Line: {
          auto [x, y] = p(0);
          cairo_line_to(cr_, x, y);
          break;
        }
        case svg::Segment::Kind::Cubic: {
          auto [x1, y1] = p(0);
          auto [x2, y2] = p(1);
          auto [x, y] = p(2);
          cairo_curve_to(cr_, x1, y1, x2, y2, x, y);
          break;
        }
        case svg::Segment::Kind::Close: cairo_close_path(cr_); break;
      }
    }
  }

  void clip(const svg::ClipPath& clip) {
    // Cairo intersects each new clip with the current one, so the clip path's own clip and this
    // one both hold. They last until the enclosing `group` restores the context.
    if (clip.clip) this->clip(*clip.clip);
    cairo_new_path(cr_);
    for (const svg::ClipPath::Shape& shape : clip.shapes) trace(shape.path, clip.transform.then_after(shape.transform));
    // One path has one fill rule, so even-odd is used just for a lone shape. Across several shapes
    // it would cut holes where two of them overlap.
    const bool even_odd = clip.shapes.size() == 1 && clip.shapes[0].rule == selvo::library::FillRule::EvenOdd;
    cairo_set_fill_rule(cr_, even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // A clip path without shapes hides everything, as this rectangle encloses no area.
    if (clip.shapes.empty()) cairo_rectangle(cr_, 0, 0, 0, 0);
    cairo_clip(cr_);
  }

  // Draws the mask's content off screen and turns its luminance into alpha, the one channel
  // `cairo_mask` reads. Pixels outside the region stay at zero and so hide the content. The caller
  // destroys the returned pattern.
  cairo_pattern_t* mask_pattern(const svg::Mask& mask) {
    cairo_push_group(cr_);
    cairo_rectangle(cr_, mask.region.x, mask.region.y, mask.region.width, mask.region.height);
    cairo_clip(cr_);
    if (mask.content) group(*mask.content);
    cairo_pattern_t* pattern = cairo_pop_group(cr_);
    cairo_surface_t* surface = nullptr;
    // The surface still belongs to the pattern, so it is not destroyed here.
    cairo_pattern_get_surface(pattern, &surface);
    cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
    cairo_surface_flush(image);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        const std::uint32_t p = row[x];
        // Premultiplied channels: luminance times alpha directly.
        const double lum = 0.2125 * ((p >> 16) & 255) + 0.7154 * ((p >> 8) & 255) + 0.0721 * (p & 255);
        // Opaque pure green gives 0.7154 * 255 = 182.4, so the pixel becomes alpha 182 with empty
        // colour channels.
        row[x] = static_cast<std::uint32_t>(std::lround(std::clamp(lum, 0.0, 255.0))) << 24;
      }
    }
    // Cairo has to be told about pixels written behind its back, and unmapping then brings them
    // back into the surface and frees the mapped image.
    cairo_surface_mark_dirty(image);
    cairo_surface_unmap_image(surface, image);
    return pattern;
  }

  // Returns a new pattern that the caller must destroy. `path` has already traced its outline on
  // `cr_` by then, so nothing here may start a new path on that context.
  cairo_pattern_t* source(const svg::Paint& paint) {
    switch (paint.kind) {
      case svg::Paint::Kind::Color:
        return cairo_pattern_create_rgba(paint.color.r, paint.color.g, paint.color.b, paint.opacity);
      case svg::Paint::Kind::Gradient: {
        const svg::Gradient& g = *paint.gradient;
        // For a radial gradient, offset 0 lies on the focal circle and offset 1 on the outer one.
        cairo_pattern_t* p = g.kind == svg::Gradient::Kind::Linear
                                 ? cairo_pattern_create_linear(g.x1, g.y1, g.x2, g.y2)
                                 : cairo_pattern_create_radial(g.fx, g.fy, g.fr, g.cx, g.cy, g.r);
        for (const svg::GradientStop& stop : g.stops) {
          cairo_pattern_add_color_stop_rgba(p, stop.offset, stop.color.r, stop.color.g, stop.color.b,
                                            stop.opacity * paint.opacity);
        }
        cairo_pattern_set_extend(p, g.spread == svg::Spread::Reflect  ? CAIRO_EXTEND_REFLECT
                                    : g.spread == svg::Spread::Repeat ? CAIRO_EXTEND_REPEAT
                                                                      : CAIRO_EXTEND_PAD);
        // A cairo pattern matrix leads from user space to pattern space, the opposite way to the
        // gradient's transform, hence the inverse.
        if (auto inverse = g.transform.inverted()) {
          cairo_matrix_t m{inverse->a, inverse->b, inverse->c, inverse->d, inverse->e, inverse->f};
          cairo_pattern_set_matrix(p, &m);
        }
        return p;
      }
      case svg::Paint::Kind::Pattern: {
        const svg::Pattern& pat = *paint.pattern;
        cairo_rectangle_t extents{0, 0, pat.tile.width, pat.tile.height};
        // Records the drawing instead of pixels, so a tile is replayed at the final scale. The
        // extents set the distance at which it repeats.
        cairo_surface_t* cell = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
        cairo_t* inner = cairo_create(cell);
        // Moves the tile's corner to the origin, where the extents start: with a tile at x = 10,
        // content at 10 lands on 0. `placed` below brings the corner back.
        cairo_translate(inner, -pat.tile.x, -pat.tile.y);
        Painter(inner).group(*pat.content);
        cairo_destroy(inner);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(cell);
        // The pattern keeps its own reference to the surface.
        cairo_surface_destroy(cell);
        cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
        const svg::Affine placed = pat.transform.then_after(svg::Affine::translate(pat.tile.x, pat.tile.y));
        if (auto inverse = placed.inverted()) {
          cairo_matrix_t m{inverse->a, inverse->b, inverse->c, inverse->d, inverse->e, inverse->f};
          cairo_pattern_set_matrix(p, &m);
        }
        // A surface pattern has no opacity of its own, so it is painted faded into an off-screen
        // group, and the pattern of that group is returned instead.
        if (paint.opacity < 1) {
          cairo_push_group(cr_);
          cairo_set_source(cr_, p);
          cairo_paint_with_alpha(cr_, paint.opacity);
          cairo_pattern_destroy(p);
          return cairo_pop_group(cr_);
        }
        return p;
      }
    }
    return cairo_pattern_create_rgba(0, 0, 0, 0);
  }

  void path(const svg::PathNode& node) {
    // The fill comes first, so the stroke lies on top of it. `cairo_fill` uses up the path, which
    // is why the stroke traces it again.
    if (node.fill) {
      cairo_new_path(cr_);
      trace(node.path);
      cairo_set_fill_rule(cr_, node.fill_rule == selvo::library::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                                    : CAIRO_FILL_RULE_WINDING);
      cairo_pattern_t* p = source(*node.fill);
      cairo_set_source(cr_, p);
      cairo_fill(cr_);
      cairo_pattern_destroy(p);
    }
    if (node.stroke) {
      const svg::SvgStroke& s = *node.stroke;
      cairo_new_path(cr_);
      trace(node.path);
      // The context keeps line settings from one path to the next, so all of them are set for each
      // stroke. An empty dash list passes a count of 0, which turns dashing off.
      cairo_set_line_width(cr_, s.width);
      cairo_set_line_cap(cr_, s.cap == selvo::library::LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                              : s.cap == selvo::library::LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                         : CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr_, s.join == selvo::library::LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                               : s.join == selvo::library::LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                           : CAIRO_LINE_JOIN_MITER);
      cairo_set_miter_limit(cr_, s.miter_limit);
      cairo_set_dash(cr_, s.dash.data(), static_cast<int>(s.dash.size()), s.dash_offset);
      cairo_pattern_t* p = source(s.paint);
      cairo_set_source(cr_, p);
      cairo_stroke(cr_);
      cairo_pattern_destroy(p);
    }
  }

  void image(const svg::ImageNode& node) {
    namespace vis = selvo::library::visualize;
    auto raster = vis::RasterImage::new_impl(node.data, vis::RasterFormat{node.format}, std::nullopt);
    // An image that can't be decoded, or whose samples aren't 8 bits deep, draws nothing.
    if (!raster || raster->pixels().depth != vis::SampleDepth::U8) return;
    const auto& px = raster->pixels();
    const int w = static_cast<int>(px.width), h = static_cast<int>(px.height);
    const std::uint32_t channels = vis::channel_count(px.color);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < w; ++x) {
        // Samples are interleaved without row padding: with w = 10 and 4 channels, pixel (3, 2)
        // starts at (2 * 10 + 3) * 4 = 92.
        const std::uint8_t* s = px.samples.data() + (static_cast<std::size_t>(y) * w + x) * channels;
        // One or two channels mean grey, copied to all three colours. The second of two channels,
        // or the fourth of four, is the alpha.
        std::uint32_t r = s[0], g = s[0], b = s[0], a = 255;
        if (channels >= 3) {
          g = s[1];
          b = s[2];
        }
        if (channels == 2) a = s[1];
        if (channels == 4) a = s[3];
        // Premultiplies as the surface format demands: 200 at alpha 128 becomes 100. Rounding down
        // keeps each colour at or below its alpha.
        row[x] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
      }
    }
    cairo_surface_mark_dirty(surface);
    cairo_save(cr_);
    // Set before the move below, so the clip rectangle is in the same coordinates as the view.
    if (node.clip) {
      cairo_rectangle(cr_, node.clip->x, node.clip->y, node.clip->width, node.clip->height);
      cairo_clip(cr_);
    }
    cairo_translate(cr_, node.view.x, node.view.y);
    // Fits the pixel grid to the view: 200 pixels in a view 50 wide are scaled by 0.25.
    cairo_scale(cr_, node.view.width / w, node.view.height / h);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(surface);
  }

  cairo_t* cr_;
};

// The tree drawn at `width` by `height` pixels, its size stretched to fit.
inline Pixels rasterise(const svg::Tree& tree, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // Width and height scale separately, so the proportions may change: a 24 by 48 tree drawn at 96
  // by 96 is scaled by 4 and by 2. The tree's size must not be zero.
  cairo_scale(cr, width / tree.width, height / tree.height);
  cairo_rectangle(cr, 0, 0, tree.width, tree.height);
  cairo_clip(cr);
  Painter(cr).group(tree.root);
  cairo_destroy(cr);
  Pixels out = read_surface(surface);
  cairo_surface_destroy(surface);
  return out;
}

// The share of pixels whose straight colour or alpha differ by more than
// `tolerance` (0 to 255) in some channel; colour only counts where either
// pixel is visible enough for it to show.
inline double differing_share(const Pixels& a, const Pixels& b, int tolerance) {
  std::size_t differing = 0;
  // The size of `a` drives the loops, so `b` must have the same size, and there must be at least
  // one pixel to divide by.
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const auto p = a.rgba(x, y), q = b.rgba(x, y);
      bool off = std::abs(p[3] - q[3]) > tolerance;
      // At low alpha the straight colours are too coarse to compare: at alpha 4, one step in a
      // stored channel becomes 64. A fully transparent pixel reads as black, so it can still
      // differ in colour from a visible one.
      if (!off && std::max(p[3], q[3]) > 32) {
        for (int c = 0; c < 3; ++c) off = off || std::abs(p[c] - q[c]) > tolerance;
      }
      if (off) ++differing;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(a.width) * a.height);
}

}  // namespace svg_raster
