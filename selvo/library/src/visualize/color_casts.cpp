/*
 * Turns dynamic values into the typed arguments that colour and gradient functions take. Each
 * target type has a pair: info describes what is accepted, and cast tests the value's kind, reads
 * it with the matching accessor and returns either the typed result or a hinted error. Most
 * refusals are built from info, so the two have to change together. Range checks and the colour
 * space names have messages of their own, and the pair types reuse the casts of their elements.
 */
#include "selvo/library/visualize/color_casts.hpp"

#include "selvo/library/foundations/value.hpp"
#include "selvo/library/visualize/color_natives.hpp"

namespace selvo::library {
namespace {

using utils::unexpected;

utils::Expected<double, HintedString> ratio_in_unit(const Value& v) {
  double r = v.as_ratio().get();
  // Both ends are allowed. The two component casts share this check, so their limits and wording
  // agree.
  if (r < 0 || r > 1) return unexpected(unhinted("ratio must be between 0% and 100%"));
  return r;
}

}  // namespace

CastInfo FromValue<Component>::info() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Ratio); }
utils::Expected<Component, HintedString> FromValue<Component>::cast(const Value& v) {
  if (v.is(Kind::Int)) {
    std::int64_t n = v.as_int();
    // The integer form is a byte value and is scaled to 0 to 1: 51 becomes 0.2 and 255 becomes 1.
    // The ratio form is already on that scale.
    if (n < 0 || n > 255) return unexpected(unhinted("number must be between 0 and 255"));
    return Component{static_cast<double>(n) / 255.0};
  }
  if (v.is(Kind::Ratio)) {
    SELVO_TRY(auto r, ratio_in_unit(v));
    return Component{r};
  }
  return unexpected(info().error(v));
}

CastInfo FromValue<RatioComponent>::info() { return CastInfo::of(Kind::Ratio); }
utils::Expected<RatioComponent, HintedString> FromValue<RatioComponent>::cast(const Value& v) {
  if (!v.is(Kind::Ratio)) return unexpected(info().error(v));
  SELVO_TRY(auto r, ratio_in_unit(v));
  return RatioComponent{r};
}

CastInfo FromValue<ChromaComponent>::info() {
  return CastInfo::of(Kind::Float) + CastInfo::of(Kind::Ratio);
}
utils::Expected<ChromaComponent, HintedString> FromValue<ChromaComponent>::cast(const Value& v) {
  // An integer is accepted as a float, so info lists only Float and Ratio. Chroma isn't limited to
  // a range here.
  if (v.is(Kind::Int)) return ChromaComponent{static_cast<double>(v.as_int())};
  if (v.is(Kind::Float)) return ChromaComponent{v.as_float()};
  // A ratio is relative to a chroma of 0.4, so 50% becomes 0.2.
  if (v.is(Kind::Ratio)) return ChromaComponent{v.as_ratio().get() * 0.4};
  return unexpected(info().error(v));
}

CastInfo FromValue<Weight>::info() { return CastInfo::of(Kind::Float) + CastInfo::of(Kind::Ratio); }
// Numbers and ratios share one scale: 50% and 0.5 give the same weight. No range is enforced here.
utils::Expected<Weight, HintedString> FromValue<Weight>::cast(const Value& v) {
  if (v.is(Kind::Int)) return Weight{static_cast<double>(v.as_int())};
  if (v.is(Kind::Float)) return Weight{v.as_float()};
  if (v.is(Kind::Ratio)) return Weight{v.as_ratio().get()};
  return unexpected(info().error(v));
}

CastInfo FromValue<Color>::info() { return CastInfo::of(Kind::Color); }
utils::Expected<Color, HintedString> FromValue<Color>::cast(const Value& v) {
  if (v.is_color()) return v.as_color();
  return unexpected(info().error(v));
}

CastInfo FromValue<WeightedColor>::info() {
  return CastInfo::of(Kind::Color) + CastInfo::of(Kind::Array);
}
utils::Expected<WeightedColor, HintedString> FromValue<WeightedColor>::cast(const Value& v) {
  // A bare colour gets weight 1, the same as a pair with 100%.
  if (v.is_color()) return WeightedColor{v.as_color(), 1.0};
  if (!v.is(Kind::Array)) return unexpected(info().error(v));
  const Array& items = v.as_array();
  // The length must be checked before the two elements are read. A bad element is then reported by
  // its own cast, not as a bad pair.
  if (items.size() != 2) return unexpected(unhinted("expected a color or color-weight pair"));
  SELVO_TRY(auto color, FromValue<Color>::cast(items[0]));
  SELVO_TRY(auto weight, FromValue<Weight>::cast(items[1]));
  return WeightedColor{color, weight.v};
}

CastInfo FromValue<ProcessColor>::info() { return CastInfo::of(Kind::Color); }
utils::Expected<ProcessColor, HintedString> FromValue<ProcessColor>::cast(const Value& v) {
  if (!v.is_color()) return unexpected(info().error(v));
  const Color& color = v.as_color();
  // A spot colour is refused and not replaced by its fallback, so the loss of the colorant is
  // never silent.
  if (color.is_spot()) {
    return unexpected(unhinted("spot color found where process color is required"));
  }
  return color.process();
}

CastInfo FromValue<Gradient>::info() { return CastInfo::of(Kind::Gradient); }
utils::Expected<Gradient, HintedString> FromValue<Gradient>::cast(const Value& v) {
  if (v.is_gradient()) return v.as_gradient();
  return unexpected(info().error(v));
}

CastInfo FromValue<GradientStop>::info() {
  return CastInfo::of(Kind::Color) + CastInfo::of(Kind::Array);
}
utils::Expected<GradientStop, HintedString> FromValue<GradientStop>::cast(const Value& v) {
  // A bare colour leaves the offset empty, which keeps it distinct from a stop placed at 0%.
  if (v.is_color()) return GradientStop{v.as_color(), std::nullopt};
  if (!v.is(Kind::Array)) return unexpected(info().error(v));
  const Array& items = v.as_array();
  if (items.size() != 2) {
    return unexpected(unhinted("a color stop must contain exactly two entries"));
  }
  SELVO_TRY(auto color, FromValue<Color>::cast(items[0]));
  // The error describes the second entry and not the whole array. Only a ratio is accepted, and
  // its range isn't checked here.
  if (!items[1].is(Kind::Ratio)) return unexpected(CastInfo::of(Kind::Ratio).error(items[1]));
  return GradientStop{color, items[1].as_ratio()};
}

CastInfo FromValue<RatioOrAngle>::info() {
  return CastInfo::of(Kind::Ratio) + CastInfo::of(Kind::Angle);
}
utils::Expected<RatioOrAngle, HintedString> FromValue<RatioOrAngle>::cast(const Value& v) {
  if (v.is(Kind::Ratio)) return RatioOrAngle(v.as_ratio());
  if (v.is(Kind::Angle)) return RatioOrAngle(v.as_angle());
  return unexpected(info().error(v));
}

CastInfo FromValue<RelativeTo>::info() {
  return CastInfo::value(Value::from_str(Str("self")),
                         "Relative to itself (its own bounding box).") +
         CastInfo::value(Value::from_str(Str("parent")),
                         "Relative to its parent (the parent's bounding box).");
}
// The strings must match those in info exactly. Any other string falls through to the same error
// as a value of the wrong kind.
utils::Expected<RelativeTo, HintedString> FromValue<RelativeTo>::cast(const Value& v) {
  if (v.is(Kind::Str)) {
    if (v.as_str().view() == "self") return RelativeTo::Self;
    if (v.as_str().view() == "parent") return RelativeTo::Parent;
  }
  return unexpected(info().error(v));
}

namespace {

// The refusal of a value that names no space: the expected list, and for a
// value that is not even a function, the type found.
HintedString space_refusal(const Value& v, std::string_view expected) {
  std::string text(expected);
  // For a function the type found is left out: a function is the right kind of value, just not one
  // that names a space.
  if (!v.is(Kind::Func)) text += ", found " + std::string(v.ty().long_name());
  return HintedString{std::move(text), {}};
}

constexpr std::string_view kProcessSpaces =
    "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or "
    "`color.hsv`";
constexpr std::string_view kColorSpaces =
    "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, "
    "`color.hsv`, or spot colorant";

// A process space is written as its constructor function, such as rgb. The kind is tested before
// the function is read, and an empty result means that the value names no process space.
std::optional<ProcessColorSpace> named_space(const Value& v) {
  if (!v.is(Kind::Func)) return std::nullopt;
  return constructor_space(v.as_func());
}

}  // namespace

CastInfo FromValue<ProcessColorSpace>::info() { return CastInfo::of(Kind::Func); }
utils::Expected<ProcessColorSpace, HintedString> FromValue<ProcessColorSpace>::cast(const Value& v) {
  if (auto space = named_space(v)) return *space;
  // Uses the list of names because info can say only that a function is expected, which wouldn't
  // help someone who passed the wrong function.
  return unexpected(space_refusal(v, kProcessSpaces));
}

CastInfo FromValue<ColorSpace>::info() {
  return CastInfo::of(Kind::Func) + CastInfo::type(Type(spot_colorant_type_record()));
}
utils::Expected<ColorSpace, HintedString> FromValue<ColorSpace>::cast(const Value& v) {
  // The process spaces are tried first, then spot colorants; colorant_of signals a value of
  // another type with a null pointer.
  if (auto space = named_space(v)) return ColorSpace(*space);
  if (const SharedColorant* colorant = colorant_of(v)) return ColorSpace(*colorant);
  return unexpected(space_refusal(v, kColorSpaces));
}

CastInfo FromValue<SpotColorantName>::info() {
  return CastInfo::value(Value::from_str(Str("all")),
                         "Use all available color plates instead of only a specific colorant.") +
         CastInfo::of(Kind::Str);
}
utils::Expected<SpotColorantName, HintedString> FromValue<SpotColorantName>::cast(const Value& v) {
  if (v.is(Kind::Str)) {
    // This exact text selects all plates, so it must be tested before the general string case.
    // Otherwise it would become an ordinary colorant name.
    if (v.as_str().view() == "all") return SpotColorantName(AllPlates{});
    return SpotColorantName(std::string(v.as_str().view()));
  }
  if (v.is(Kind::Symbol)) return SpotColorantName(std::string(v.as_symbol().get()));
  return unexpected(info().error(v));
}

CastInfo FromValue<SharedColorant>::info() {
  return CastInfo::type(Type(spot_colorant_type_record()));
}
utils::Expected<SharedColorant, HintedString> FromValue<SharedColorant>::cast(const Value& v) {
  // Copies the shared pointer, so the result refers to the same colorant as the value and
  // same_colorant can settle on the pointers.
  if (const SharedColorant* colorant = colorant_of(v)) return *colorant;
  return unexpected(info().error(v));
}

}  // namespace selvo::library
