/*
 * Draws geometric shapes onto a writer surface. handle_shape builds a path from the geometry,
 * converts the fill and stroke through convert_paint and convert_stroke, and draws both in one
 * call under the frame's current transform. The path's segment buffer is borrowed from the frame
 * context and handed back after drawing, so that successive shapes can reuse its memory.
 */
#include <cmath>
#include <limits>

#include "convert/context.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::pdf {

namespace {

PathPoint point(const library::Point& p) { return {to_points(p.x), to_points(p.y)}; }

// A dash pattern a reader can follow: every entry finite and not negative,
// and at least one above zero. A pattern that is not one draws solid, as
// a reader would otherwise refuse the file or never advance.
std::optional<Dash> convert_dash(const library::FixedDashPattern& pattern) {
  Dash dash;
  bool any_positive = false;
  for (const Abs& length : pattern.array) {
    const float value = to_points(length);
    if (!std::isfinite(value) || value < 0) return std::nullopt;
    any_positive = any_positive || value > 0;
    dash.array.push_back(value);
  }
  // An empty array passes as a dash without entries; {0, 0} is turned down and {0, 3} is kept.
  if (!dash.array.empty() && !any_positive) return std::nullopt;
  const float offset = to_points(pattern.phase);
  dash.offset = std::isfinite(offset) ? offset : 0;
  return dash;
}

}  // namespace

// Only appends to the builder, so the caller decides when the path is finished.
void convert_curve(const library::Curve& curve, PathBuilder& builder) {
  for (const library::CurveItem& item : curve.items) {
    std::visit(
        [&](const auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, library::CurveItem::Move>) {
            builder.move_to(point(entry.to));
          } else if constexpr (std::is_same_v<T, library::CurveItem::Line>) {
            builder.line_to(point(entry.to));
          } else if constexpr (std::is_same_v<T, library::CurveItem::Cubic>) {
            builder.cubic_to(point(entry.control1), point(entry.control2), point(entry.to));
          } else {
            builder.close();
          }
        },
        item.v);
  }
}

DiagResult<StrokeStyle> convert_stroke(ExportCtx& ctx, const library::FixedStroke& stroke, bool on_text,
                                       const PaintPlace& place) {
  SELVO_TRY(auto paint, convert_paint(ctx, stroke.paint, on_text, place));
  StrokeStyle out;
  out.paint = paint.color;
  out.width = to_points(stroke.thickness);
  out.miter_limit = static_cast<float>(stroke.miter_limit);
  out.cap = stroke.cap;
  out.join = stroke.join;
  // Brings the opacity byte back to the 0 to 1 range: 51 becomes 0.2.
  out.opacity = paint.opacity / 255.0f;
  if (stroke.dash) out.dash = convert_dash(*stroke.dash);
  return out;
}

DiagResult<void> handle_shape(FrameCtx& ctx, const library::Shape& shape, Surface& surface, ExportCtx& export_ctx) {
  const auto timing = utils::TimingScope::create("handle shape");
  PathBuilder builder(std::move(ctx.path_room));
  std::visit(
      [&](const auto& geometry) {
        using T = std::decay_t<decltype(geometry)>;
        if constexpr (std::is_same_v<T, library::LineGeometry>) {
          builder.move_to({0, 0});
          builder.line_to(point(geometry.end));
        } else if constexpr (std::is_same_v<T, library::RectGeometry>) {
          const float w = to_points(geometry.size.x);
          const float h = to_points(geometry.size.y);
          constexpr float kMax = std::numeric_limits<float>::max();
          // A side that is not finite, or sits at the float limit, adds no rectangle at all.
          // Otherwise a width of -10 gives a rectangle that starts at x = -10 and is 10 wide.
          if (std::isfinite(w) && std::isfinite(h) && std::fabs(w) < kMax && std::fabs(h) < kMax) {
            // A negative side covers the region between 0 and that side.
            builder.push_rect({std::min(w, 0.0f), std::min(h, 0.0f)}, std::fabs(w), std::fabs(h));
          }
        } else {
          convert_curve(geometry, builder);
        }
      },
      shape.geometry);
  std::optional<Path> path = std::move(builder).finish();
  if (!path) return {};

  // The box gradients are laid onto, running the way a rectangle was drawn;
  // only they need it.
  auto paint_box = [&](const library::Paint& paint, bool with_stroke) {
    if (paint.gradient() == nullptr) return PaintPlace{&ctx.state(), std::nullopt};
    // The stroke counts towards the box only when the stroke itself is being painted, so a fill's
    // gradient keeps to the bare geometry.
    const library::Rect box = library::bbox(shape.geometry, with_stroke && shape.stroke ? &*shape.stroke : nullptr);
    library::Point origin = box.min;
    Size size{box.max.x - box.min.x, box.max.y - box.min.y};
    if (const auto* rect = std::get_if<library::RectGeometry>(&shape.geometry)) {
      // signbit also sees a negative zero. A box from -10 to 0 becomes origin 0 with width -10, so
      // the gradient runs from right to left.
      if (std::signbit(rect->size.x.to_raw())) {
        origin.x = origin.x + size.x;
        size.x = -size.x;
      }
      if (std::signbit(rect->size.y.to_raw())) {
        origin.y = origin.y + size.y;
        size.y = -size.y;
      }
    }
    return PaintPlace{&ctx.state(), std::pair{origin, size}};
  };
  std::optional<Fill> fill;
  if (shape.fill) {
    SELVO_TRY(auto paint, convert_paint(export_ctx, *shape.fill, false, paint_box(*shape.fill, false)));
    fill = Fill{paint.color, paint.opacity / 255.0f, shape.fill_rule};
  }
  std::optional<StrokeStyle> stroke;
  // PDF draws a zero-width line as thin as the device can, so a stroke without thickness is
  // dropped instead.
  if (shape.stroke && to_points(shape.stroke->thickness) > 0) {
    SELVO_TRY(auto converted, convert_stroke(export_ctx, *shape.stroke, false, paint_box(shape.stroke->paint, true)));
    stroke = std::move(converted);
  }
  // Both conversions are done by now, so an error in either returns before a transform is pushed
  // and left unpopped.
  if (fill || stroke) {
    surface.push_transform(writer_transform(ctx.state().transform));
    // Set even when empty, so that a paint from an earlier shape is not used again.
    surface.set_fill(std::move(fill));
    surface.set_stroke(std::move(stroke));
    surface.draw_path(*path);
    surface.pop();
  }
  // Hands the segment buffer back for the next shape; the path must not be drawn after this.
  ctx.path_room = std::move(path->segments);
  return {};
}

}  // namespace selvo::pdf
