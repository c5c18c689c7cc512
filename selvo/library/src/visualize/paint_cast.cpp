/*
 * Casts colours, gradients and tilings to a paint; paint_of does the conversion, and the kinds in
 * info, also used for the error, must match those in castable.
 */
#include "selvo/library/visualize/paint_cast.hpp"

namespace selvo::library {

CastInfo FromValue<Paint>::info() {
  return CastInfo::of(Kind::Color) + CastInfo::of(Kind::Gradient) + CastInfo::of(Kind::Tiling);
}

bool FromValue<Paint>::castable(const Value& value) {
  return value.is(Kind::Color) || value.is(Kind::Gradient) || value.is(Kind::Tiling);
}

utils::Expected<Paint, HintedString> FromValue<Paint>::cast(const Value& value) {
  if (auto paint = paint_of(value)) return std::move(*paint);
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
