/*
 * Turns library paints into what the PDF writer draws with, each paired with an opacity byte.
 * convert_paint is the entry point: solid colours go straight to convert_color, while gradients
 * and tilings first settle whether they are laid out in the content's own space or its
 * container's. Grey and CMYK process colours keep their spaces, other process colours become RGB,
 * and a spot colour becomes a separation with a process fallback.
 */
#include <cmath>
#include <tuple>

#include "convert/context.hpp"
#include "util/rounding.hpp"

namespace selvo::pdf {

// The range is settled before the cast, because casting a float far outside 0 to 255 to a byte is
// undefined. 0.2 gives 51 and 1.2 gives 255.
std::uint8_t component_byte(float component) {
  const float scaled = component * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // also NaN
  if (scaled >= 255.0f) return 255;
  return static_cast<std::uint8_t>(round_half_away(scaled));
}

namespace {

std::uint8_t tint_byte(double tint) {
  const double scaled = tint * 255.0;
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 255.0) return 255;
  return static_cast<std::uint8_t>(round_half_away(scaled));
}

}  // namespace

// The alpha sits behind the colour components, so its index changes with the space: 1 for grey, 3
// for RGB. CMYK fills all four slots with ink and is returned opaque.
std::pair<RegularColor, std::uint8_t> convert_process_color(const library::ProcessColor& color) {
  using library::ColorVariant;
  switch (color.variant()) {
    case ColorVariant::Luma: {
      const library::ProcessColor luma = color.to_luma();
      return {Gray{component_byte(luma[0])}, component_byte(luma[1])};
    }
    case ColorVariant::Cmyk: {
      const library::ProcessColor cmyk = color.to_cmyk();
      return {Cmyk{component_byte(cmyk[0]), component_byte(cmyk[1]), component_byte(cmyk[2]), component_byte(cmyk[3])},
              255};
    }
    default: {
      const library::ProcessColor rgb = color.to_rgb();
      return {Rgb{component_byte(rgb[0]), component_byte(rgb[1]), component_byte(rgb[2])}, component_byte(rgb[3])};
    }
  }
}

ConvertedPaint convert_color(const library::Color& color) {
  if (color.is_process()) {
    auto [regular, alpha] = convert_process_color(color.process());
    WriterColor out = std::visit([](const auto& c) -> WriterColor { return c; }, regular);
    return {std::move(out), alpha};
  }
  const library::SpotColor& spot = color.spot();
  Colorant colorant = NoneColorant{};
  if (spot.colorant->name) {
    colorant = std::visit(
        [](const auto& n) -> Colorant {
          if constexpr (std::is_same_v<std::decay_t<decltype(n)>, std::string>) {
            return n;
          } else {
            return AllColorant{};
          }
        },
        *spot.colorant->name);
  }
  // The fallback's own transparency does not apply: a spot colour is opaque.
  RegularColor fallback = convert_process_color(spot.colorant->fallback).first;
  return {Separation{std::move(colorant), fallback, tint_byte(spot.tint)}, 255};
}

namespace {

// Automatic placement is the parent's on text and the paint's own box
// elsewhere.
bool relative_to_parent(std::optional<library::RelativeTo> relative, bool on_text) {
  return relative.value_or(on_text ? library::RelativeTo::Parent : library::RelativeTo::Self) ==
         library::RelativeTo::Parent;
}

// From the paint's placement space into the drawn content's: the identity
// for its own box, the enclosing container's space for the parent's. A
// transform without an inverse leaves the paint where it is.
Transform base_transform(bool parent, const PaintPlace& place) {
  if (!parent) return Transform::identity();
  // Undoes the content's own transform, under which the paint is drawn. With the content scaled by
  // 2 in an unscaled container the result scales by 0.5, so the paint keeps the container's size.
  if (auto inverse = place.state->transform.invert()) return inverse->pre_concat(place.state->container_transform);
  return Transform::identity();
}

}  // namespace

DiagResult<ConvertedPaint> convert_paint(ExportCtx& ctx, const library::Paint& paint, bool on_text,
                                         const PaintPlace& place) {
  if (const library::Color* color = paint.color()) return convert_color(*color);
  if (const library::Gradient* gradient = paint.gradient()) {
    library::Point origin;
    Size size;
    if (place.box) std::tie(origin, size) = *place.box;
    // A gradient needs an extent to run along, so a zero or NaN side becomes 1pt. Negative sides
    // stay, as they carry the direction.
    auto nonzero = [](Abs side) { return side == Abs::zero() || std::isnan(side.to_raw()) ? Abs::pt(1) : side; };
    size = Size{nonzero(size.x), nonzero(size.y)};
    // Without a state there is no container to measure, so the paint falls back to its own box.
    const bool parent = relative_to_parent(gradient->relative(), on_text) && place.state != nullptr;
    if (parent) {
      origin = library::Point{};
      size = place.state->container_size;
    }
    return ConvertedPaint{convert_gradient(*gradient, base_transform(parent, place), origin, size), 255};
  }
  // What is neither a colour nor a gradient is dereferenced as a tiling, so another kind of paint
  // must be handled above this line.
  const library::Tiling& tiling = *paint.tiling();
  const bool parent = relative_to_parent(tiling.relative(), on_text) && place.state != nullptr;
  SELVO_TRY(auto pattern, convert_tiling(ctx, tiling, base_transform(parent, place)));
  return ConvertedPaint{std::move(pattern), 255};
}

}  // namespace selvo::pdf
