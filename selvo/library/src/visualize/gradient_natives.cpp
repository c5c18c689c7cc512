// The gradient type, declared in tools/natives/gradient.txt.

#include "selvo/library/visualize/gradient_natives.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/visualize/color_casts.hpp"
#include "selvo/library/visualize/color_natives.hpp"
#include "selvo/library/visualize/gradient.hpp"

namespace selvo::library {
namespace {

CastInfo returns_gradient() { return CastInfo::of(Kind::Gradient); }
CastInfo returns_space() { return CastInfo::type(Type(spot_colorant_type_record())) + CastInfo::any(); }
// Covers both results of gradient_relative: auto, and the name of an explicit placement.
CastInfo returns_relative() { return FromValue<Smart<RelativeTo>>::info(); }
// None belongs here because gradient_angle has no angle to give for a radial gradient.
CastInfo returns_angle_or_none() { return CastInfo::of(Kind::Angle) + CastInfo::of(Kind::None); }
// Fits the center getters, which give a pair of ratios, or none for a kind of gradient that lacks
// the field.
CastInfo returns_array_or_none() { return CastInfo::of(Kind::Array) + CastInfo::of(Kind::None); }
CastInfo returns_ratio_or_none() { return CastInfo::of(Kind::Ratio) + CastInfo::of(Kind::None); }

// The order is x, then y, so a center at a quarter across and halfway down reads as (25%, 50%).
Value axes_value(const Axes<Ratio>& axes) {
  return Value::from_array(Array{Value::from_ratio(axes.x), Value::from_ratio(axes.y)});
}

Value half_axes() { return axes_value({Ratio(0.5), Ratio(0.5)}); }

// Takes the vector by value so that each stop can be moved out of it. Order is kept, and each stop
// keeps its own span, so a complaint about one stop can point at that stop.
std::vector<SpannedStop> spanned_stops(std::vector<Spanned<GradientStop>> stops) {
  std::vector<SpannedStop> out;
  out.reserve(stops.size());
  for (Spanned<GradientStop>& stop : stops) out.push_back({std::move(stop.v), stop.span});
  return out;
}

// An absent `space` has no span to point a hint at.
SpaceArg space_arg(const Spanned<std::optional<Smart<ColorSpace>>>& space) {
  // Three cases reach this point. An absent argument gives an empty SpaceArg. An explicit auto
  // gives no color space but still carries its span. A named space gives both.
  if (!space.v) return SpaceArg{};
  return SpaceArg{space.v->custom(), space.span};
}

// The result must hold a value, so callers return the error first. The gradient is moved out,
// which leaves `made` spent after the call.
Value gradient_value(DiagResult<Gradient>& made) {
  return Value::from_gradient(std::move(made).value());
}

// Counts beyond any int64 are refused by the operation's own bounds.
Spanned<std::int64_t> count_arg(Spanned<std::uint64_t> count) {
  // The clamp has to come before the cast: 2^64 - 1 cast directly would become -1, while clamped
  // it becomes 9223372036854775807 and stays a huge count. Values up to that limit pass unchanged.
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return {static_cast<std::int64_t>(std::min(count.v, kMax)), count.span};
}

// The named field of one kind of gradient, none for the others.
template <class Kind, class Read>
Value field_of(const Gradient& gradient, Read read) {
  // Inside this template `Kind` is the gradient struct asked for, hiding the value kind enum used
  // by the cast helpers above. `read` runs only when the gradient holds that struct, so it never
  // sees a null pointer.
  if (const auto* kind = std::get_if<Kind>(&gradient.kind())) return read(*kind);
  return Value::none();
}

}  // namespace

#include "gradient_natives.inc"

namespace {

// Takes `args` itself because angle and direction depend on each other: they are read by hand
// here, while the other settings arrive already parsed.
DiagResult<Value> gradient_linear(const CallSite& call, std::vector<Spanned<GradientStop>> stops,
                                  Spanned<std::optional<Smart<ColorSpace>>> space,
                                  std::optional<Smart<RelativeTo>> relative, Args& args) {
  // An angle overrides the direction; a direction given as well is left in
  // the list, and the call reports it.
  SELVO_TRY(std::optional<Angle> angle, args.named<Angle>("angle"));
  // Presence is tested, not the value, so an explicit angle of 0deg still wins over a direction.
  if (!angle) {
    SELVO_TRY(std::optional<Dir> dir, args.named<Dir>("dir"));
    angle = Angle::zero();
    // Directions become clockwise angles starting from left to right, so top to bottom is 90
    // degrees and bottom to top is 270. With neither argument given, the direction falls back to
    // LTR and the angle stays zero.
    switch (dir.value_or(Dir::LTR).code()) {
      case Dir::LTR: break;
      case Dir::RTL: angle = Angle::deg(180); break;
      case Dir::TTB: angle = Angle::deg(90); break;
      case Dir::BTT: angle = Angle::deg(270); break;
    }
  }
  auto stop_list = spanned_stops(std::move(stops));
  // An absent `relative` and an explicit auto both arrive as nullopt, which gradient_relative
  // later reads back as auto.
  auto made = Gradient::linear(call.span, stop_list, space_arg(space),
                               relative ? relative->custom() : std::nullopt, *angle);
  // The error must leave here, before gradient_value, which takes the value without checking.
  if (!made) return utils::unexpected(std::move(made).error());
  return gradient_value(made);
}

// A focal center that is absent or auto is passed on as nullopt, leaving the choice to
// Gradient::radial. The focal radius is the one geometric setting here that travels with its span.
DiagResult<Value> gradient_radial(const CallSite& call, std::vector<Spanned<GradientStop>> stops,
                                  Spanned<std::optional<Smart<ColorSpace>>> space,
                                  std::optional<Smart<RelativeTo>> relative, Axes<Ratio> center,
                                  Ratio radius, std::optional<Smart<Axes<Ratio>>> focal_center,
                                  Spanned<Ratio> focal_radius) {
  auto stop_list = spanned_stops(std::move(stops));
  auto made = Gradient::radial(call.span, stop_list, space_arg(space),
                               relative ? relative->custom() : std::nullopt, center, radius,
                               focal_center ? focal_center->custom() : std::nullopt, focal_radius.v,
                               focal_radius.span);
  if (!made) return utils::unexpected(std::move(made).error());
  return gradient_value(made);
}

// The angle is an ordinary parameter here: unlike gradient_linear, this constructor reads no
// direction and needs no access to the raw arguments.
DiagResult<Value> gradient_conic(const CallSite& call, std::vector<Spanned<GradientStop>> stops,
                                 Angle angle, Spanned<std::optional<Smart<ColorSpace>>> space,
                                 std::optional<Smart<RelativeTo>> relative, Axes<Ratio> center) {
  auto stop_list = spanned_stops(std::move(stops));
  auto made = Gradient::conic(call.span, stop_list, space_arg(space),
                              relative ? relative->custom() : std::nullopt, angle, center);
  if (!made) return utils::unexpected(std::move(made).error());
  return gradient_value(made);
}

DiagResult<Value> gradient_sharp(const CallSite&, Gradient self, Spanned<std::uint64_t> steps,
                                 Spanned<Ratio> smoothness) {
  // The step count is clamped by count_arg but keeps its span, so a refusal can still point at the
  // argument. The outcome is a separate gradient, returned in place of `self`.
  auto made = self.sharp(count_arg(steps), smoothness);
  if (!made) return utils::unexpected(std::move(made).error());
  return gradient_value(made);
}

DiagResult<Value> gradient_repeat(const CallSite&, Gradient self,
                                  Spanned<std::uint64_t> repetitions, bool mirror) {
  // Repetitions go through the same clamp as the steps of gradient_sharp, so an oversized count
  // cannot turn negative on the way.
  auto made = self.repeat(count_arg(repetitions), mirror);
  if (!made) return utils::unexpected(std::move(made).error());
  return gradient_value(made);
}

DiagResult<Value> gradient_kind(const CallSite&, Gradient self) {
  // The table is indexed by the position of the active alternative in the gradient's variant, so
  // its order must match that variant: linear, radial, conic. A new kind needs an entry at its own
  // position, or the lookup would read past the end.
  static constexpr const NativeFuncData* kKinds[] = {&kGradientLinear, &kGradientRadial,
                                                     &kGradientConic};
  return func_value(Func(*kKinds[self.kind().index()]));
}

DiagResult<Value> gradient_stops(const CallSite&, Gradient self) {
  Array out;
  out.reserve(self.color_stops().size());
  // Each stop becomes a pair of color and offset, such as (red, 0%), in the order in which the
  // gradient stores them.
  for (const ColorStop& stop : self.color_stops()) {
    out.push_back(Value::from_array(Array{Value::from_color(stop.color),
                                          Value::from_ratio(stop.offset)}));
  }
  return Value::from_array(std::move(out));
}

DiagResult<Value> gradient_space(const CallSite&, Gradient self) {
  return space_into_value(self.space());
}

DiagResult<Value> gradient_relative(const CallSite&, Gradient self) {
  // No stored placement means auto. This check must precede the dereference below.
  if (!self.relative()) return Value::auto_();
  // Whatever is not Self is reported as "parent", so a further placement would need its own case
  // here.
  return Value::from_str(Str(*self.relative() == RelativeTo::Self ? "self" : "parent"));
}

DiagResult<Value> gradient_angle(const CallSite&, Gradient self) {
  // Two kinds have an angle but field_of handles one, so linear is tried first and conic goes
  // through the helper. A radial gradient matches neither and yields none.
  if (const auto* linear = std::get_if<LinearGradient>(&self.kind())) {
    return Value::from_angle(linear->angle);
  }
  return field_of<ConicGradient>(self, [](const ConicGradient& g) {
    return Value::from_angle(g.angle);
  });
}

DiagResult<Value> gradient_center(const CallSite&, Gradient self) {
  // Same pattern as gradient_angle, with radial and conic as the kinds that have a center. A
  // linear gradient yields none.
  if (const auto* radial = std::get_if<RadialGradient>(&self.kind())) {
    return axes_value(radial->center);
  }
  return field_of<ConicGradient>(self, [](const ConicGradient& g) { return axes_value(g.center); });
}

// Just radial gradients have a radius; linear and conic ones give none instead of an error.
DiagResult<Value> gradient_radius(const CallSite&, Gradient self) {
  return field_of<RadialGradient>(self, [](const RadialGradient& g) {
    return Value::from_ratio(g.radius);
  });
}

// The stored focal center is a plain pair of ratios, so one left to auto on construction reads
// back as coordinates, not as auto.
DiagResult<Value> gradient_focal_center(const CallSite&, Gradient self) {
  return field_of<RadialGradient>(self, [](const RadialGradient& g) {
    return axes_value(g.focal_center);
  });
}

DiagResult<Value> gradient_focal_radius(const CallSite&, Gradient self) {
  return field_of<RadialGradient>(self, [](const RadialGradient& g) {
    return Value::from_ratio(g.focal_radius);
  });
}

DiagResult<Value> gradient_sample(const CallSite&, Gradient self, RatioOrAngle t) {
  return Value::from_color(self.sample(t));
}

DiagResult<Value> gradient_samples(const CallSite&, Gradient self, std::vector<RatioOrAngle> ts) {
  Array out;
  out.reserve(ts.size());
  // All positions are sampled in one call, and the colors are moved out of its result as the array
  // is filled. An empty list of positions simply adds nothing here.
  for (Color& color : self.samples(ts)) out.push_back(Value::from_color(std::move(color)));
  return Value::from_array(std::move(out));
}

}  // namespace

// Constant initialization makes this record ready before any dynamic initializer runs, so other
// static objects can refer to it at startup. The type is given as a function for that reason:
// Type::of is called on request, not while the record is built.
constinit const NativeTypeData kGradientType{
    .type = [] { return Type::of(Kind::Gradient); },
    .docs =
        "A color gradient.\n\n"
        "Gradients come in three kinds: linear gradients (`gradient.linear`), radial "
        "gradients (`gradient.radial`) and conic gradients (`gradient.conic`).\n\n"
        "A gradient can be used for the following purposes:\n"
        "- As a fill to paint the interior of a shape: `rect(fill: gradient.linear(..))`\n"
        "- As a stroke to paint the outline of a shape: `rect(stroke: 1pt + "
        "gradient.linear(..))`\n"
        "- As the fill of text: `set text(fill: gradient.linear(..))`\n"
        "- As a color map you can sample from: `gradient.linear(..).sample(50%)`\n\n"
        "```example\n#set rect(width: 100%, height: 20pt)\n"
        "#rect(fill: gradient.linear(red, blue))\n```\n\n"
        "Gradients on text work only with the relative placement `auto` (the default) or "
        "`{\"parent\"}`.\n\n"
        "# Stops <stops>\n"
        "A gradient is made of stops: each stop has a color and an offset. The offset is a "
        "ratio between `{0%}` and `{100%}`; when no stop has one, the stops are spread "
        "evenly. The predefined color maps (`color.map`) serve as stops: "
        "`gradient.linear(..color.map.viridis)`.\n\n"
        "# Relativeness <relativeness>\n"
        "The `{0%}` and `{100%}` positions follow the painted shape (`{\"self\"}`) or, for "
        "text, the closest ancestor container (`{\"parent\"}`). For shapes at the top level, "
        "the page is the ancestor.\n\n"
        "# Color spaces and interpolation\n"
        "Gradients interpolate in Oklab by default. Each space and whether it is "
        "perceptually uniform:\n\n"
        "| Color space | Perceptually uniform? |\n|---|---|\n"
        "| Oklab | Yes |\n| Oklch | Yes |\n| sRGB | No |\n| linear-RGB | Yes |\n"
        "| CMYK | No |\n| Grayscale | Yes |\n| HSL | No |\n| HSV | No |\n\n"
        "# Direction\n"
        "Angles run clockwise: `{0deg}` from left to right, `{90deg}` from top to bottom, "
        "`{180deg}` from right to left and `{270deg}` from bottom to top.\n\n"
        "# Note on file sizes\n"
        "PDF output adds stops in between for the Oklab, Oklch, HSV, HSL and linear-RGB "
        "spaces, which PDF cannot interpolate in, so gradients in these spaces make "
        "slightly larger files.",
    .source_file = "visualize/gradient_natives.cpp",
    .path = "Gradient",
    .define_scope = &bind_gradient_natives,
};

}  // namespace selvo::library
