/*
 * Converts scale amounts to and from values, and resolves a pair of them into one ratio for each
 * axis. An amount is a ratio or a length, and an absent amount stands for auto.
 */
#include "selvo/library/layout/scale.hpp"

#include <string>

namespace selvo::library {

Value into_value(const ScaleAmount& amount) {
  if (const Ratio* ratio = std::get_if<Ratio>(&amount.v)) return Value::from_ratio(*ratio);
  return Value::from_length(std::get<Length>(amount.v));
}

CastInfo FromValue<ScaleAmount>::info() {
  return CastInfo::of(Kind::Ratio) + CastInfo::of(Kind::Length);
}

bool FromValue<ScaleAmount>::castable(const Value& value) {
  return value.is(Kind::Ratio) || value.is(Kind::Length);
}

utils::Expected<ScaleAmount, HintedString> FromValue<ScaleAmount>::cast(const Value& value) {
  if (value.is(Kind::Ratio)) return ScaleAmount(value.as_ratio());
  if (value.is(Kind::Length)) return ScaleAmount(value.as_length());
  return utils::unexpected(info().error(value));
}

HintedResult<Axes<Ratio>> resolve_scale(const std::optional<ScaleAmount>& x,
                                        const std::optional<ScaleAmount>& y, Size natural,
                                        Abs font_size) {
  // Yields an empty optional for auto, which is not an error; the caller decides what auto means
  // once both axes are known.
  auto factor = [&](const std::optional<ScaleAmount>& amount, Abs extent,
                    const char* axis) -> HintedResult<std::optional<Ratio>> {
    if (!amount) return std::optional<Ratio>();
    if (const Ratio* ratio = std::get_if<Ratio>(&amount->v)) return std::optional<Ratio>(*ratio);
    // A length is divided by the natural extent, so a zero extent can't be used. Ratios have
    // returned already and work on an empty body.
    if (extent.nearly_zero()) {
      return utils::unexpected(HintedString{
          std::string("cannot scale a body of zero ") + axis + " to a length",
          {"use a ratio such as `200%` instead"}});
    }
    return std::optional<Ratio>(Ratio(std::get<Length>(amount->v).resolve(font_size) / extent));
  };
  SELVO_TRY(auto fx, factor(x, natural.x, "width"));
  SELVO_TRY(auto fy, factor(y, natural.y, "height"));
  if (!fx && !fy) {
    return utils::unexpected(HintedString{"x and y cannot both be auto", {}});
  }
  // An auto axis copies the other one, which keeps the proportions: a 10pt wide body with x at
  // 20pt and y auto gets 200% on both axes.
  Ratio rx = fx.value_or(fy.value_or(Ratio::one()));
  Ratio ry = fy.value_or(rx);
  return Axes<Ratio>{rx, ry};
}

}  // namespace selvo::library
