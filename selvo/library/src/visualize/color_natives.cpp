// The colour type and the spot colorant type, declared in
// tools/natives/color.txt.

#include "selvo/library/visualize/color_natives.hpp"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/visualize/color_casts.hpp"
#include "selvo/library/visualize/color_maps.hpp"
#include "selvo/library/visualize/gradient.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace {

// Exposes colours and spot colorants to the language as values, functions and scopes. The colour
// constructors go through `construct`, which reads arguments as a `ConstructorSpec` directs, or
// converts a colour found among them. The method functions hand the work to `Color`, `mix` or the
// colorant and wrap the outcome as a value or a diagnostic. A spot colorant travels as a dynamic
// value around a `ColorantObject`, recognised by the address of the record below. The scope
// functions bind these pieces to names, and the two type tables at the end point to them.
constexpr TypeRecord kSpotRecord{"spot", "spot colorant", "Spot Colorant"};

// Fixed for the program and unlike any other dynamic type's tag: the first
// eight bytes of "spotcolr".
constexpr std::uint64_t kSpotColorantTag = 0x73706f74636f6c72;

// Adapter that lets a shared colorant be stored in a dynamic `Value`. The colorant pointer must
// not be null, since `repr`, `debug` and `hash` dereference it without a check.
class ColorantObject final : public Bounds {
 public:
  explicit ColorantObject(SharedColorant colorant) : colorant_(std::move(colorant)) {}

  const SharedColorant& colorant() const { return colorant_; }

  // The address of this record is the class's identity: `equals` and `colorant_of` compare it
  // before they cast.
  const TypeRecord& type() const override { return kSpotRecord; }
  std::string repr() const override { return colorant_->repr(); }
  std::string debug() const override { return "SpotColorant(" + colorant_->repr() + ")"; }
  void hash(utils::StableHasher& hasher) const override {
    // The tag goes in first, so that a colorant and another dynamic type with the same content
    // bytes feed the hasher different input.
    hasher.write_usize(kSpotColorantTag);
    hash_into(hasher, *colorant_);
  }
  bool equals(const Bounds& other) const override {
    // The record is compared before the cast; the short circuit keeps `static_cast` away from
    // objects of other classes.
    return &other.type() == &kSpotRecord &&
           same_colorant(static_cast<const ColorantObject&>(other).colorant_, colorant_);
  }

 private:
  // Shared with the colours and values made from this colorant, and not reassigned after
  // construction.
  SharedColorant colorant_;
};

CastInfo returns_colorant() { return CastInfo::type(Type(kSpotRecord)); }
CastInfo returns_func_or_colorant() { return CastInfo::of(Kind::Func) + returns_colorant(); }

Value color_value(Color color) { return Value::from_color(std::move(color)); }

// For operations that can fail: `at_call` ties the error to the call site, and a success is
// wrapped like other colours.
DiagResult<Value> color_result(utils::Expected<Color, HintedString> result, const CallSite& call) {
  SELVO_TRY(Color color, at_call(std::move(result), call));
  return color_value(std::move(color));
}

// ---- Constructors ------------------------------------------------------------------

// How a constructor reads one component.
enum class ComponentCast : std::uint8_t { Component, Ratio, Chroma, Hue };

struct ComponentSlot {
  // The missing-argument name; empty for a component that may be left out
  // (its value is then 1: luma's lightness and every alpha).
  std::string_view missing;
  // Selects the type that `eat_component` asks the arguments for, and with it which kinds of value
  // the slot accepts.
  ComponentCast cast;
};

// Describes one constructor as data, so that `construct` can serve them all. `space` and `variant`
// must name the same space: the first is used to convert a given colour, the second to build one
// from components.
struct ConstructorSpec {
  ProcessColorSpace space;
  ColorVariant variant;
  // The components in argument order; the last one is the alpha where the
  // space has one.
  std::array<ComponentSlot, 4> slots;
  // Slots from this index on are not read; luma fills two of the four.
  std::size_t count;
};

// The two alpha slots differ in their cast: luma, Oklab and Oklch read a `RatioComponent`, while
// the RGB, HSL and HSV constructors read a `Component`.
constexpr ComponentSlot kAlphaRatio{"", ComponentCast::Ratio};
constexpr ComponentSlot kAlphaComponent{"", ComponentCast::Component};

// Both slots have an empty name, so a call without arguments is valid and gives lightness 1 and
// alpha 1.
constexpr ConstructorSpec kLumaSpec{ProcessColorSpace::D65Gray, ColorVariant::Luma,
                                    {{{"", ComponentCast::Component}, kAlphaRatio}}, 2};
constexpr ConstructorSpec kOklabSpec{ProcessColorSpace::Oklab, ColorVariant::Oklab,
                                     {{{"lightness component", ComponentCast::Ratio},
                                       {"A component", ComponentCast::Chroma},
                                       {"B component", ComponentCast::Chroma},
                                       kAlphaRatio}},
                                     4};
constexpr ConstructorSpec kOklchSpec{ProcessColorSpace::Oklch, ColorVariant::Oklch,
                                     {{{"lightness component", ComponentCast::Ratio},
                                       {"chroma component", ComponentCast::Chroma},
                                       {"hue component", ComponentCast::Hue},
                                       kAlphaRatio}},
                                     4};
// Shared by `kRgbSpec` and `kLinearRgbSpec`, which differ in space and variant alone.
constexpr std::array<ComponentSlot, 4> kRgbSlots{{{"red component", ComponentCast::Component},
                                                  {"green component", ComponentCast::Component},
                                                  {"blue component", ComponentCast::Component},
                                                  kAlphaComponent}};
constexpr ConstructorSpec kLinearRgbSpec{ProcessColorSpace::LinearRgb, ColorVariant::LinearRgb,
                                         kRgbSlots, 4};
constexpr ConstructorSpec kRgbSpec{ProcessColorSpace::Srgb, ColorVariant::Rgb, kRgbSlots, 4};
// CMYK has no alpha: the fourth slot is the key ink and is required like the others.
constexpr ConstructorSpec kCmykSpec{ProcessColorSpace::Cmyk, ColorVariant::Cmyk,
                                    {{{"cyan component", ComponentCast::Ratio},
                                      {"magenta component", ComponentCast::Ratio},
                                      {"yellow component", ComponentCast::Ratio},
                                      {"key/black component", ComponentCast::Ratio}}},
                                    4};
constexpr ConstructorSpec kHslSpec{ProcessColorSpace::Hsl, ColorVariant::Hsl,
                                   {{{"hue component", ComponentCast::Hue},
                                     {"saturation component", ComponentCast::Component},
                                     {"lightness component", ComponentCast::Component},
                                     kAlphaComponent}},
                                   4};
constexpr ConstructorSpec kHsvSpec{ProcessColorSpace::Hsv, ColorVariant::Hsv,
                                   {{{"hue component", ComponentCast::Hue},
                                     {"saturation component", ComponentCast::Component},
                                     {"value component", ComponentCast::Component},
                                     kAlphaComponent}},
                                   4};

// The next positional argument as a component, or none when there is none.
DiagResult<std::optional<double>> eat_component(Args& args, ComponentCast cast) {
  // Brings the typed results to one shape with three outcomes: an error is passed on, an absent
  // argument becomes an empty optional, and a value is reduced to its double by `get`.
  auto wrap = [](auto result, auto get) -> DiagResult<std::optional<double>> {
    if (!result.has_value()) return utils::unexpected(std::move(result).error());
    if (!*result) return std::optional<double>();
    return std::optional<double>(get(**result));
  };
  switch (cast) {
    case ComponentCast::Component:
      return wrap(args.eat<Component>(), [](Component c) { return c.v; });
    case ComponentCast::Ratio:
      return wrap(args.eat<RatioComponent>(), [](RatioComponent c) { return c.v; });
    case ComponentCast::Chroma:
      return wrap(args.eat<ChromaComponent>(), [](ChromaComponent c) { return c.v; });
    case ComponentCast::Hue:
      // Degrees as given: a hue is not wrapped at construction.
      return wrap(args.eat<Angle>(), [](Angle a) { return a.to_rad() / Angle::kRadPerDeg; });
  }
  // Not reached by the four enumerators above; it stops a value from outside the enum.
  utils::fault("unknown component cast");
}

DiagResult<Value> construct(Args& args, const ConstructorSpec& spec) {
  // A colour anywhere among the positional arguments is converted.
  SELVO_TRY(std::optional<Color> color, args.find<Color>());
  // `to_process` comes first, so a spot colour can be converted as well. The function returns here
  // without reading component arguments.
  if (color) return color_value(color->to_process().to_space(spec.space));

  // Starts at zero, so places beyond `count` hold a defined value.
  std::array<float, 4> c{};
  for (std::size_t i = 0; i < spec.count; ++i) {
    const ComponentSlot& slot = spec.slots[i];
    // Takes positional arguments in order, so the order of the slots in the spec is the order of
    // the parameters in the language.
    SELVO_TRY(std::optional<double> value, eat_component(args, slot.cast));
    // An absent argument is an error when the slot has a name. The loop stops at the first such
    // slot, so `rgb` with one component reports the green one.
    if (!value && !slot.missing.empty()) {
      return utils::unexpected(DiagList{args.missing_argument(slot.missing)});
    }
    // Components are read as doubles and narrowed to float here, which is the precision the colour
    // stores.
    c[i] = static_cast<float>(value.value_or(1.0));
  }
  // Luma has two components, lightness and alpha, and is built by its own factory instead of from
  // four places.
  if (spec.variant == ColorVariant::Luma) return color_value(ProcessColor::luma(c[0], c[1]));
  return color_value(ProcessColor(spec.variant, c));
}

// ---- Components ----------------------------------------------------------------

enum class Part : std::uint8_t { Ratio, Float, Hue };

// Says how `process_components` presents each component of a variant: as a ratio, a plain number
// or an angle.
struct ComponentKinds {
  // Places past `count` are value-initialised to `Ratio` and not read, as with the last two of
  // Luma.
  std::array<Part, 4> parts;
  std::size_t count;  // with the alpha
  // False for CMYK, whose last component is an ink and must not be dropped when the alpha is left
  // out.
  bool has_alpha;
};

// Indexed by ColorVariant.
constexpr std::array<ComponentKinds, 8> kComponentKinds{{
    {{Part::Ratio, Part::Ratio}, 2, true},                               // Luma
    {{Part::Ratio, Part::Float, Part::Float, Part::Ratio}, 4, true},     // Oklab
    {{Part::Ratio, Part::Float, Part::Hue, Part::Ratio}, 4, true},       // Oklch
    {{Part::Ratio, Part::Ratio, Part::Ratio, Part::Ratio}, 4, true},     // Rgb
    {{Part::Ratio, Part::Ratio, Part::Ratio, Part::Ratio}, 4, true},     // LinearRgb
    {{Part::Ratio, Part::Ratio, Part::Ratio, Part::Ratio}, 4, false},    // Cmyk
    {{Part::Hue, Part::Ratio, Part::Ratio, Part::Ratio}, 4, true},       // Hsl
    {{Part::Hue, Part::Ratio, Part::Ratio, Part::Ratio}, 4, true},       // Hsv
}};

Array process_components(const ProcessColor& color, bool alpha) {
  // The variant's numeric value is the index, so the rows of the table must keep the order of the
  // `ColorVariant` enumerators.
  const ComponentKinds& kinds = kComponentKinds[static_cast<std::size_t>(color.variant())];
  // The alpha is the last component where there is one, so leaving it out shortens the loop by
  // one: HSL without alpha gives 3 entries, CMYK stays at 4.
  std::size_t count = kinds.has_alpha && !alpha ? kinds.count - 1 : kinds.count;
  Array out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double x = color[static_cast<int>(i)];
    switch (kinds.parts[i]) {
      case Part::Ratio: out.push_back(Value::from_ratio(Ratio(x))); break;
      case Part::Float: out.push_back(Value::from_float(x)); break;
      // Stored hues can lie outside one turn, for example -60 from `rgb_to_hue`, so they pass
      // through `wrapped_hue_degrees` on the way out. The factor then turns degrees into the
      // radians that `Angle::rad` takes.
      case Part::Hue:
        out.push_back(Value::from_angle(
            Angle::rad(wrapped_hue_degrees(color[static_cast<int>(i)]) * Angle::kRadPerDeg)));
        break;
    }
  }
  return out;
}

// ---- The scope ----------------------------------------------------------------------

struct PredefinedColor {
  std::string_view name;
  ProcessColor color;
};

// The array size is part of the type: change it together with the entries, since a number that is
// too large would leave entries with empty names.
constexpr std::array<PredefinedColor, 18> kPredefinedColors{{
    {"black", colors::kBlack},     {"gray", colors::kGray},       {"white", colors::kWhite},
    {"silver", colors::kSilver},   {"navy", colors::kNavy},       {"blue", colors::kBlue},
    {"aqua", colors::kAqua},       {"teal", colors::kTeal},       {"eastern", colors::kEastern},
    {"purple", colors::kPurple},   {"fuchsia", colors::kFuchsia}, {"maroon", colors::kMaroon},
    {"red", colors::kRed},         {"orange", colors::kOrange},   {"yellow", colors::kYellow},
    {"olive", colors::kOlive},     {"green", colors::kGreen},     {"lime", colors::kLime},
}};

// Called for both the scope of the colour type and the global scope, so a new entry in the table
// shows up in both.
void bind_predefined_colors(Scope& scope) {
  for (const PredefinedColor& entry : kPredefinedColors) {
    scope.define(Str(entry.name), color_value(entry.color));
  }
}

// The module of colour maps, built once with the colour scope and shared.
const Module& color_map_module() {
  // A function-local static is built on the first call, once even if several threads arrive
  // together, and later calls return the same module.
  static const Module kModule = [] {
    Scope scope;
    for (const ColorMap& map : color_maps()) {
      Array entries;
      entries.reserve(map.entries.size());
      // Each stop becomes an ordinary colour value, so a map is a plain array to the language and
      // can be spread into a gradient's arguments.
      for (const ProcessColor& entry : map.entries) entries.push_back(color_value(entry));
      scope.define(Str(map.name), Value::from_array(std::move(entries)));
    }
    return Module::named(SharedString("map"), std::move(scope));
  }();
  return kModule;
}

}  // namespace

#include "color_natives.inc"

namespace {

// The constructors differ in their spec alone; parsing, defaults and errors belong to `construct`.
DiagResult<Value> color_luma(const CallSite&, Args& args) { return construct(args, kLumaSpec); }
DiagResult<Value> color_oklab(const CallSite&, Args& args) { return construct(args, kOklabSpec); }
DiagResult<Value> color_oklch(const CallSite&, Args& args) { return construct(args, kOklchSpec); }
DiagResult<Value> color_linear_rgb(const CallSite&, Args& args) {
  return construct(args, kLinearRgbSpec);
}
DiagResult<Value> color_cmyk(const CallSite&, Args& args) { return construct(args, kCmykSpec); }
DiagResult<Value> color_hsl(const CallSite&, Args& args) { return construct(args, kHslSpec); }
DiagResult<Value> color_hsv(const CallSite&, Args& args) { return construct(args, kHsvSpec); }

DiagResult<Value> color_rgb(const CallSite&, Args& args) {
  // A hexadecimal string anywhere among the positional arguments wins.
  for (const Arg& arg : args.items) {
    // Named arguments are passed over, and a symbol is accepted like a string.
    if (arg.name || !(arg.value.v.is(Kind::Str) || arg.value.v.is(Kind::Symbol))) continue;
    // Copied before `find` runs, because `arg` refers into `args.items` and `find` gets mutable
    // access to the arguments. For the same reason the loop returns after the first match instead
    // of going on.
    const Span span = arg.value.span;
    SELVO_TRY(std::optional<Str> hex, args.find<Str>());
    auto parsed = ProcessColor::from_str(hex->view());
    // The error points at the string itself, not at the whole call.
    if (!parsed) return utils::unexpected(error_at_span(span, SharedString(parsed.error())));
    return color_value(*parsed);
  }
  // Reached when there is no positional string or symbol; a given colour or separate components
  // are handled there.
  return construct(args, kRgbSpec);
}

DiagResult<Value> color_components(const CallSite&, Color self, bool alpha) {
  // A spot colour has one component, its tint, and `alpha` makes no difference to it.
  if (self.is_spot()) return Value::from_array(Array{Value::from_ratio(Ratio(self.spot().tint))});
  return Value::from_array(process_components(self.process(), alpha));
}

DiagResult<Value> color_space(const CallSite&, Color self) {
  // Gives the constructor function for a process colour and the colorant for a spot colour, not a
  // name.
  return space_into_value(self.space());
}

DiagResult<Value> color_to_hex(const CallSite&, Color self) {
  return Value::from_str(Str(self.to_hex()));
}

DiagResult<Value> color_lighten(const CallSite&, Color self, Ratio factor) {
  // `lighten` and `darken` return a colour directly, so no error has to be tied to the call.
  return color_value(self.lighten(factor.get()));
}

DiagResult<Value> color_darken(const CallSite&, Color self, Ratio factor) {
  return color_value(self.darken(factor.get()));
}

DiagResult<Value> color_saturate(const CallSite& call, Color self, Ratio factor) {
  // Saturating can fail, hence `color_result`, which reports the error at the call.
  return color_result(self.saturate(factor.get()), call);
}

DiagResult<Value> color_desaturate(const CallSite& call, Color self, Ratio factor) {
  return color_result(self.desaturate(factor.get()), call);
}

DiagResult<Value> color_negate(const CallSite& call, Color self, Smart<ColorSpace> space) {
  // With an automatic space `custom` gives no space, and the choice is left to `Color::negate`.
  return color_result(self.negate(space.custom()), call);
}

DiagResult<Value> color_rotate(const CallSite& call, Color self, Angle angle,
                               ProcessColorSpace space) {
  // `rotate` takes degrees in single precision, so the angle is converted from radians: half of pi
  // becomes 90.
  const auto degrees = static_cast<float>(angle.to_rad() / Angle::kRadPerDeg);
  return color_result(self.rotate(degrees, space), call);
}

DiagResult<Value> color_mix(const CallSite& call, std::vector<WeightedColor> colors,
                            Smart<ColorSpace> space) {
  // An automatic space reaches `mix` as an empty optional, and `mix` then picks one with
  // `auto_space`. Its errors about weights or too many hues are reported at the call.
  return color_result(mix(colors, space.custom()), call);
}

DiagResult<Value> color_transparentize(const CallSite& call, Color self, Ratio scale) {
  return color_result(self.transparentize(scale.get()), call);
}

DiagResult<Value> color_opacify(const CallSite& call, Color self, Ratio scale) {
  return color_result(self.opacify(scale.get()), call);
}

// The name is optional. The colorant is created as a shared constant, so the values and tints that
// refer to it cannot change it.
DiagResult<Value> spot_construct(const CallSite&, std::optional<SpotColorantName> name,
                                 ProcessColor fallback) {
  return colorant_into_value(
      std::make_shared<const SpotColorant>(SpotColorant{std::move(name), fallback}));
}

DiagResult<Value> spot_tint(const CallSite&, SharedColorant self, Spanned<Ratio> value) {
  auto tint = self->tint(value.v.get());
  // Reported at the argument, because the ratio is what `tint` turned down; `Spanned` carries its
  // position this far.
  if (!tint) return utils::unexpected(error_at_span(value.span, SharedString(tint.error())));
  return color_value(std::move(tint).value());
}

// Indexed by ProcessColorSpace.
constexpr std::array<const NativeFuncData*, kProcessColorSpaceCount> kSpaceConstructors{
    &kColorOklab, &kColorOklch, &kColorRgb, &kColorLuma,
    &kColorLinearRgb, &kColorHsl, &kColorHsv, &kColorCmyk,
};

}  // namespace

// The inverse of `constructor_space`. The enum value is used as an index without a range check, so
// it must be a listed space.
const NativeFuncData& space_constructor(ProcessColorSpace space) {
  return *kSpaceConstructors[static_cast<std::size_t>(space)];
}

std::optional<ProcessColorSpace> constructor_space(const Func& func) {
  const NativeFuncData* native = func.native();
  // A function that is not native cannot be one of the constructors.
  if (native == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < kSpaceConstructors.size(); ++i) {
    // Compares addresses, not names, so a renamed binding is still recognised. The index is cast
    // back to the enum, which means that the table must follow the order of `ProcessColorSpace`; a
    // swapped pair would give the wrong space without an error.
    if (kSpaceConstructors[i] == native) return static_cast<ProcessColorSpace>(i);
  }
  return std::nullopt;
}

// How a space looks to the language: a process space is its constructor function, so
// `constructor_space` can map it back, and a spot space is its colorant.
Value space_into_value(const ColorSpace& space) {
  if (space.is_process()) return func_value(Func(space_constructor(space.process())));
  return colorant_into_value(space.colorant());
}

// Returns the record itself and not a copy, since its address serves as the type's identity.
const TypeRecord& spot_colorant_type_record() { return kSpotRecord; }

// Wraps the pointer without copying the colorant, so the value shares it with the caller's other
// holders. Passing null breaks the rule of `ColorantObject`.
Value colorant_into_value(SharedColorant colorant) {
  return Value::from_dynamic(std::make_shared<const ColorantObject>(std::move(colorant)));
}

// Returns null for values that are not colorants. Otherwise the pointer leads into the object held
// by `value`, so it must not outlive that object; copy the shared pointer to keep the colorant
// longer.
const SharedColorant* colorant_of(const Value& value) {
  // `as_dynamic` is called after the kind is known to be dynamic.
  if (!value.is(Kind::Dyn)) return nullptr;
  const Bounds& object = value.as_dynamic();
  // Only ColorantObject reports this record, so the record identifies the class.
  if (&object.type() != &kSpotRecord) return nullptr;
  return &static_cast<const ColorantObject&>(object).colorant();
}

// Fills the scope of the colour type, as `kColorType` points to it. The map module is bound here
// and not among the globals, so it is reached as `color.map`.
void define_color_scope(Scope& scope) {
  bind_predefined_colors(scope);
  scope.bind_module(Str("map"), color_map_module());
  bind_color_natives(scope);
  scope.bind_native_type(Type(kSpotRecord));
}

// Fills the scope it is given with the colour names and five constructors. Linear RGB, HSL and HSV
// are not bound here; they are reached through the colour type.
void bind_color_globals(Scope& scope) {
  bind_predefined_colors(scope);
  for (const NativeFuncData* function : {&kColorLuma, &kColorOklab, &kColorOklch, &kColorRgb,
                                         &kColorCmyk}) {
    scope.bind_native_func(*function);
  }
}

// `constinit` has the table set up at compile time, so it does not depend on the order in which
// other globals start. The type comes from a function that runs when asked. No constructor is set,
// unlike in the spot type's table below.
constinit const NativeTypeData kColorType{
    .type = [] { return Type::of(Kind::Color); },
    .docs = "A color in a specific color space.\n\n"
            "Selvo supports:\n"
            "- sRGB through the `rgb` function\n"
            "- Device CMYK through the `cmyk` function\n"
            "- D65 Gray through the `luma` function\n"
            "- Oklab through the `oklab` function\n"
            "- Oklch through the `oklch` function\n"
            "- Linear RGB through the `color.linear-rgb` function\n"
            "- HSL through the `color.hsl` function\n"
            "- HSV through the `color.hsv` function\n"
            "- Spot colors through `color.spot` and the colorant's `tint`\n\n"
            "```example\n#rect(fill: aqua)\n```\n\n"
            "# Predefined colors\n"
            "Selvo defines the following built-in colors: `black`, `gray`, `silver`, `white`, "
            "`navy`, `blue`, `aqua`, `teal`, `eastern`, `purple`, `fuchsia`, `maroon`, `red`, "
            "`orange`, `yellow`, `olive`, `green` and `lime`.\n\n"
            "# Predefined color maps <predefined-color-maps>\n"
            "The module `color.map` holds fifteen arrays of colors that serve as gradient "
            "stops, as in `gradient.linear(..color.map.viridis)`. Popular presets without a "
            "free licence are left out, and so is the Jet map, which is not color-blind "
            "friendly.",
    .source_file = "visualize/color_natives.cpp",
    .path = "Color",
    .define_scope = &define_color_scope,
};

// Has a constructor, so the type can be called to create a colorant. It is given as a function
// that returns the address of `kSpotConstruct`, looked up when it is called.
constinit const NativeTypeData kSpotColorantType{
    .type = [] { return Type(kSpotRecord); },
    .docs = "A spot colorant from which spot colors can be created.\n\n"
            "A spot color asks the print shop for one specific ink at a given tint "
            "instead of a mix of process inks.\n\n"
            "```example\n#let teal-ink = color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\"))\n"
            "#square(fill: teal-ink.tint(70%))\n```",
    .source_file = "visualize/color_natives.cpp",
    .path = "SpotColorant",
    .constructor = [] { return &kSpotConstruct; },
    .define_scope = &bind_spot_natives,
};

}  // namespace selvo::library
