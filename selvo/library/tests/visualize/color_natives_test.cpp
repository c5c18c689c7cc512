// The colour constructors and methods, `color.spot` and `tint`, the colour
// type's scope and the space casts, through the real call path.

#include "selvo/library/visualize/color_natives.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/collections_support.hpp"
#include "engine_fixture.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/visualize/color_casts.hpp"

namespace selvo::library {
namespace color_natives_test {

using testing::ArgSpec;
using testing::outcome;
// Drives the colour functions the way a script call would: arguments go in as values, and the
// result or error comes back as text to compare. An ArgSpec holds a name, empty for a positional
// argument, then the value and a number marking its place. In the expected text, "@ 9" points at
// the argument marked 9, "@ 3" at the call as a whole, and 1000 is added when the complaint is
// about an argument that should not be there. Most tests feed tables to run, and the others read
// the returned value directly where its text would hide a detail.
constexpr auto invoke = &testing::call_native;

// Finds a function by its name in the colour type's scope. The name has to be bound to a native
// function, since the pointer from native() is dereferenced unchecked.
const NativeFuncData& method(std::string_view name) {
  return *testing::method(Type::of(Kind::Color), name).native();
}

Value i(std::int64_t v) { return Value::from_int(v); }
Value f(double v) { return Value::from_float(v); }
Value s(std::string_view v) { return Value::from_str(Str(v)); }
// Takes the number as written before the percent sign, so pct(50) is the ratio 0.5.
Value pct(double v) { return Value::from_ratio(Ratio(v / 100)); }
Value deg(double v) { return Value::from_angle(Angle::deg(v)); }
Value col(ProcessColor c) { return Value::from_color(Color(c)); }
Value fn(const NativeFuncData& data) { return func_value(Func(data)); }
Value arr(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

// Builds a new colorant on each call, so results that compare equal do so through name and
// fallback, not through a shared pointer.
Value eastern_ink() {
  return colorant_into_value(std::make_shared<const SpotColorant>(
      SpotColorant{std::string("PANTONE 2221 C"), colors::kEastern}));
}
// Fills in the SpotColor directly, without the range check made by the tint method, so callers
// have to pass a tint from 0 to 1.
Value spot(double tint) {
  return Value::from_color(Color(SpotColor{*colorant_of(eastern_ink()), tint}));
}

struct Case {
  std::string_view function;  // a member of the colour type's scope
  std::vector<ArgSpec> args;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (std::size_t n = 0; n < cases.size(); ++n) {
    // Not fatal, so a failing row does not hide the rows after it, and the printed index
    // identifies the row among many with the same function name.
    EXPECT_EQ(outcome(invoke(method(cases[n].function), cases[n].args)), cases[n].expected)
        << cases[n].function << " case " << n;
  }
}

// A string or a colour anywhere among the positional arguments of rgb is taken as the whole
// colour, and the arguments left over are then unexpected. That is why rgb(255, "#fff") complains
// about the 255 marked 9, not about the string. Without one, the components are read in order, and
// the first one absent is named in the error. A named argument does not fill a component.
TEST(ColorNatives, Constructors) {
  Value red = col(colors::kRed);
  // Integers count from 0 to 255 and ratios from 0% to 100%, with both ends allowed. In rgb, 50%
  // is 0.5 * 255 = 127.5, which rounds to 128 and prints as 80. In oklab, a ratio for the B
  // component is scaled by 0.4, so 50% gives 0.2. An alpha of 100% is left out of the text, and a
  // hue of -90deg prints as 270deg.
  run({
      {"luma", {}, "luma(100%)"},
      {"luma", {{"", pct(50), 9}, {"", pct(50), 2}}, "luma(50%, 50%)"},
      {"luma", {{"", i(255), 9}}, "luma(100%)"},
      {"luma", {{"", pct(50), 9}, {"", pct(100), 2}}, "luma(50%)"},
      // A lightness that fails its cast is its error, never white.
      {"luma", {{"", s("x"), 9}}, "expected integer or ratio, found string @ 9"},
      {"luma", {{"", pct(50), 9}, {"", i(1), 2}}, "expected ratio, found integer @ 2"},
      {"rgb", {{"", i(255), 9}, {"", s("#fff"), 2}}, "unexpected argument @ 1009"},
      {"rgb", {{"", i(10), 9}, {"", red, 2}}, "unexpected argument @ 1009"},
      {"rgb", {{"", s("#ff4136"), 9}, {"", pct(50), 2}}, "unexpected argument @ 1002"},
      {"rgb", {{"", red, 9}}, "rgb(\"#ff4136\")"},
      {"rgb", {{"", s("#FFF"), 9}}, "rgb(\"#ffffff\")"},
      {"rgb", {{"", s("fff"), 9}}, "rgb(\"#ffffff\")"},
      {"rgb", {{"", s("#ffffff80"), 9}}, "rgb(\"#ffffff80\")"},
      {"rgb", {{"", s("#12345"), 9}}, "color string has wrong length @ 9"},
      {"rgb", {{"", s("#"), 9}}, "color string has wrong length @ 9"},
      {"rgb", {{"", s("#12g"), 9}}, "color string contains non-hexadecimal letters @ 9"},
      {"rgb", {{"", pct(50), 9}, {"", pct(50), 2}, {"", pct(50), 3}}, "rgb(\"#808080\")"},
      {"rgb", {{"", i(1), 9}, {"", i(2), 2}}, "missing argument: blue component @ 3"},
      {"rgb", {{"", i(256), 9}, {"", i(0), 2}, {"", i(0), 3}},
       "number must be between 0 and 255 @ 9"},
      {"rgb", {{"", i(-1), 9}, {"", i(0), 2}, {"", i(0), 3}},
       "number must be between 0 and 255 @ 9"},
      {"rgb", {{"", pct(101), 9}, {"", i(0), 2}, {"", i(0), 3}},
       "ratio must be between 0% and 100% @ 9"},
      {"rgb", {{"", i(0), 9}, {"", i(0), 2}, {"", i(0), 3}, {"", i(0), 4}, {"", i(0), 5}},
       "unexpected argument @ 1005"},
      {"rgb", {{"", i(0), 9}, {"x", i(0), 2}}, "missing argument: green component @ 3"},
      {"cmyk", {{"", pct(1), 9}, {"", pct(2), 2}, {"", pct(3), 3}},
       "missing argument: key/black component @ 3"},
      {"cmyk", {{"", pct(1), 9}, {"", pct(2), 2}, {"", pct(3), 3}, {"", pct(4), 4}},
       "cmyk(1%, 2%, 3%, 4%)"},
      {"cmyk", {{"", i(1), 9}}, "expected ratio, found integer @ 9"},
      {"oklab", {{"", pct(50), 9}, {"", f(0.12345), 2}, {"", pct(50), 3}},
       "oklab(50%, 0.123, 0.2)"},
      {"oklab", {{"", pct(50), 9}}, "missing argument: A component @ 3"},
      {"oklab", {{"", pct(50), 9}, {"", f(0), 2}}, "missing argument: B component @ 3"},
      {"oklch", {{"", pct(70), 9}, {"", f(0.15), 2}, {"", deg(200), 3}},
       "oklch(70%, 0.15, 200deg)"},
      {"oklch", {{"", pct(70), 9}, {"", f(0.15), 2}}, "missing argument: hue component @ 3"},
      {"oklch", {}, "missing argument: lightness component @ 3"},
      {"oklch", {{"", pct(70), 9}}, "missing argument: chroma component @ 3"},
      {"hsl", {{"", deg(-90), 9}, {"", pct(50), 2}, {"", pct(50), 3}},
       "color.hsl(270deg, 50%, 50%)"},
      {"hsl", {{"", deg(30), 9}, {"", pct(50), 2}, {"", pct(60), 3}, {"", pct(50), 4}},
       "color.hsl(30deg, 50%, 60%, 50%)"},
      {"hsl", {}, "missing argument: hue component @ 3"},
      {"hsl", {{"", deg(30), 9}}, "missing argument: saturation component @ 3"},
      {"hsl", {{"", deg(30), 9}, {"", pct(5), 2}}, "missing argument: lightness component @ 3"},
      {"hsv", {{"", deg(30), 9}, {"", pct(5), 2}}, "missing argument: value component @ 3"},
      {"hsv", {{"", deg(30), 9}, {"", pct(50), 2}, {"", pct(60), 3}},
       "color.hsv(30deg, 50%, 60%)"},
      {"linear-rgb", {{"", pct(10), 9}, {"", pct(20), 2}, {"", pct(30), 3}},
       "color.linear-rgb(10%, 20%, 30%)"},
      {"linear-rgb", {{"", pct(10), 9}}, "missing argument: green component @ 3"},
      {"linear-rgb", {{"", pct(10), 9}, {"", pct(10), 2}}, "missing argument: blue component @ 3"},
      {"rgb", {}, "missing argument: red component @ 3"},
      {"rgb", {{"", i(1), 9}}, "missing argument: green component @ 3"},
      {"cmyk", {}, "missing argument: cyan component @ 3"},
      {"cmyk", {{"", pct(1), 9}}, "missing argument: magenta component @ 3"},
      {"cmyk", {{"", pct(1), 9}, {"", pct(1), 2}}, "missing argument: yellow component @ 3"},
      // A spot colour converts through its process form: the fallback
      // lightened by 1 - tint.
      {"rgb", {{"", spot(1), 9}}, "rgb(\"#239dad\")"},
  });
}

// The text form wraps hues into one turn, so the table above cannot show whether the constructor
// stored the angle as given. Here the raw components are read instead.
TEST(ColorNatives, ConstructorsKeepHuesAndConvertColours) {
  // Dereferences the result and reads it as a process colour, so it suits just those calls that
  // succeed and return one.
  auto stored = [](const NativeFuncData& data, std::vector<ArgSpec> args) {
    return invoke(data, std::move(args))->as_color().process().components();
  };
  // The hue stays at 400 and is not reduced to 40. It is component 0 for Hsl and component 2 for
  // Oklch.
  EXPECT_EQ(stored(kColorHsl, {{"", deg(400), 9}, {"", pct(50), 2}, {"", pct(50), 3}})[0], 400.0f);
  EXPECT_EQ(stored(kColorOklch, {{"", pct(50), 9}, {"", f(0.1), 2}, {"", deg(-30), 3}})[2],
            -30.0f);
  Value luma_of_red = *invoke(kColorLuma, {{"", col(colors::kRed), 9}});
  EXPECT_EQ(luma_of_red.as_color().process(), colors::kRed.to_luma());
  // A tint of 0.5 turns into lightening the fallback by 1 - 0.5 = 0.5, and the conversion to sRGB
  // comes after that.
  Value blue_half = *invoke(kColorRgb, {{"", Value::from_color(Color(SpotColor{
      std::make_shared<const SpotColorant>(SpotColorant{std::nullopt, colors::kBlue}), 0.5})), 9}});
  EXPECT_EQ(blue_half.as_color().process(), colors::kBlue.lighten(0.5).to_rgb());
  // A luma colour uses the first two components, lightness and alpha, and the remaining two are
  // zero here.
  EXPECT_EQ(invoke(kColorLuma, {})->as_color().process().components(), (Vec4{1, 1, 0, 0}));
}

// The colour a method works on is passed as its first positional argument, here marked 9, so the
// method's own parameters start at the second.
TEST(ColorNatives, Methods) {
  Value red = col(colors::kRed);
  // An alpha of 0.5 leaves room to move both ways. Opacifying by 50% covers half the way to 1,
  // giving 0.75 or bf, while -50% takes half of the alpha away, giving 0.25 or 40.
  Value half_red = col(colors::kRed.with_alpha(0.5f));
  // The fourth CMYK component is an ink and not an alpha. Opacify therefore refuses this colour,
  // and components keeps all four values even with alpha set to false.
  Value dim_cmyk = col(ProcessColor::cmyk(0.1f, 0.2f, 0.3f, 0.4f));
  // Lightening a spot colour scales its tint down, 0.4 * (1 - 0.5) = 0.2, and darkening covers
  // part of the way to full ink, 0.4 + 0.6 * 0.5 = 0.7. Lightening by 200% would fall below zero
  // and stops at 0%. A space is given as the constructor function itself, so the string "rgb" is
  // refused. When space is given twice, a bad second value is still reported at its own mark.
  run({
      {"transparentize", {{"", red, 9}, {"", pct(50), 2}}, "rgb(\"#ff413680\")"},
      {"opacify", {{"", half_red, 9}, {"", pct(100), 2}}, "rgb(\"#ff4136\")"},
      {"opacify", {{"", half_red, 9}, {"", pct(50), 2}}, "rgb(\"#ff4136bf\")"},
      {"opacify", {{"", half_red, 9}, {"", pct(-50), 2}}, "rgb(\"#ff413640\")"},
      {"opacify", {{"", dim_cmyk, 9}, {"", pct(10), 2}}, "CMYK does not have an alpha component @ 3"},
      {"opacify", {{"", spot(0.4), 9}, {"", pct(10), 2}},
       "spot colors do not have an alpha component @ 3"},
      {"opacify", {{"", col(ProcessColor::luma(0.5f, 0.5f)), 9}, {"", pct(50), 2}},
       "luma(50%, 75%)"},
      {"opacify", {{"", red, 9}}, "missing argument: scale @ 3"},
      {"lighten", {{"", red, 9}}, "missing argument: factor @ 3"},
      {"lighten", {{"", red, 9}, {"", pct(20), 2}, {"", i(1), 4}}, "unexpected argument @ 1004"},
      {"lighten", {{"", spot(0.4), 9}, {"", pct(50), 2}},
       "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(20%)"},
      {"darken", {{"", spot(0.4), 9}, {"", pct(50), 2}},
       "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(70%)"},
      {"lighten", {{"", spot(0.4), 9}, {"", pct(200), 2}},
       "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(0%)"},
      {"lighten", {{"", spot(0.4), 9}, {"", pct(-50), 2}},
       "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(60%)"},
      {"negate", {{"", spot(0.4), 9}},
       "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(60%)"},
      {"saturate", {{"", col(ProcessColor::luma(0.5f)), 9}, {"", pct(10), 2}},
       "cannot saturate grayscale color @ 3 | try converting your color to RGB first"},
      {"saturate", {{"", spot(0.4), 9}, {"", pct(10), 2}},
       "cannot saturate spot color @ 3 | try using the fallback color instead"},
      {"desaturate", {{"", spot(0.4), 9}, {"", pct(10), 2}},
       "cannot desaturate spot color @ 3 | try using the fallback color instead"},
      {"rotate", {{"", red, 9}, {"", deg(10), 2}, {"space", fn(kColorRgb), 5}},
       "this color space does not support hue rotation @ 3"},
      {"rotate", {{"", red, 9}, {"", deg(10), 2}, {"space", s("rgb"), 5}},
       "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or "
       "`color.hsv`, found string @ 5"},
      {"rotate", {{"", red, 9}}, "missing argument: angle @ 3"},
      {"negate", {{"", red, 9}, {"space", s("rgb"), 5}},
       "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, "
       "`color.hsv`, or spot colorant, found string @ 5"},
      {"negate", {{"", red, 9}, {"space", fn(kColorLuma), 5}, {"space", fn(kSpotConstruct), 6}},
       "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, "
       "`color.hsv`, or spot colorant @ 6"},
      {"to-hex", {{"", red, 9}}, "\"#ff4136\""},
      {"to-hex", {{"", spot(1), 9}}, "\"#239dad\""},
      {"to-hex", {{"", col(ProcessColor::rgb(0.5f, 0.5f, 0.5f)), 9}}, "\"#808080\""},
      {"components", {{"", col(ProcessColor::rgb(0.4f, 0.6f, 0.8f)), 9}},
       "(40%, 60%, 80%, 100%)"},
      {"components", {{"", col(ProcessColor::rgb(0.4f, 0.6f, 0.8f)), 9}, {"alpha", Value::from_bool(false), 2}},
       "(40%, 60%, 80%)"},
      {"components", {{"", dim_cmyk, 9}, {"alpha", Value::from_bool(false), 2}},
       "(10%, 20%, 30%, 40%)"},
      {"components", {{"", col(ProcessColor::luma(0.5f)), 9}, {"alpha", Value::from_bool(false), 2}},
       "(50%,)"},
      {"components", {{"", spot(0.4), 9}, {"alpha", Value::from_bool(true), 2}}, "(40%,)"},
      {"components", {{"", col(ProcessColor::hsl(-30, 0.5f, 0.5f)), 9}},
       "(330deg, 50%, 50%, 100%)"},
      {"components", {{"", col(ProcessColor::oklch(0.5f, 0.25f, 720, 1)), 9}},
       "(50%, 0.25, 0deg, 100%)"},
      {"space", {{"", dim_cmyk, 9}}, "cmyk"},
      {"space", {{"", col(ProcessColor::hsl(0, 0, 0)), 9}}, "hsl"},
      {"space", {{"", spot(0.4), 9}}, "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\"))"},
  });
}

TEST(ColorNatives, SpaceOfAColourIsItsConstructor) {
  // Pairs a colour with the constructor that stands for its space. The pointer refers to one of
  // the global function records, so it stays valid while the rows are copied.
  struct Row {
    ProcessColor color;
    const NativeFuncData* constructor;
  };
  for (const Row& row : std::vector<Row>{{ProcessColor::luma(0.5f), &kColorLuma},
                                         {ProcessColor::oklab(0.5f, 0, 0), &kColorOklab},
                                         {ProcessColor::oklch(0.5f, 0, 0), &kColorOklch},
                                         {colors::kRed, &kColorRgb},
                                         {ProcessColor::linear_rgb(0, 0, 0), &kColorLinearRgb},
                                         {ProcessColor::cmyk(0, 0, 0, 0), &kColorCmyk},
                                         {ProcessColor::hsl(0, 0, 0), &kColorHsl},
                                         {ProcessColor::hsv(0, 0, 0), &kColorHsv}}) {
    Value space = *invoke(method("space"), {{"", col(row.color), 9}});
    EXPECT_TRUE(ops::equal(space, fn(*row.constructor))) << row.constructor->name;
    // Closes the circle: the function returned as the space casts back to the enum value of the
    // colour it came from, so it can be passed on as a space argument.
    EXPECT_EQ(FromValue<ProcessColorSpace>::cast(space).value(), row.color.space());
  }
}

TEST(ColorNatives, Mix) {
  Value red = col(colors::kRed);
  Value blue = col(colors::kBlue);
  // A bare colour and an array of colour and weight can stand side by side, and an array of three
  // items is refused. When several arguments are bad, their errors are reported together, joined
  // in the text by ";;". With no colours at all the sum of weights is 0, so the call fails on the
  // weights. Tints of 20% and 60% in the same ink average to 40%.
  run({
      {"mix", {}, "sum of weights must be positive @ 3"},
      {"mix", {{"", arr({red, i(0)}), 9}, {"", arr({blue, i(0)}), 2}},
       "sum of weights must be positive @ 3"},
      {"mix", {{"", red, 9}, {"", blue, 2}, {"", col(colors::kGreen), 4}, {"space", fn(kColorHsl), 5}},
       "cannot mix more than two colors in a hue-based space @ 3"},
      {"mix", {{"", red, 9}, {"", pct(50), 2}}, "expected color or array, found ratio @ 2"},
      {"mix", {{"", i(1), 9}, {"", arr({red, i(1), i(2)}), 2}},
       "expected color or array, found integer @ 9 ;; expected a color or color-weight pair @ 2"},
      {"mix", {{"", red, 9}, {"space", fn(kColorRgb), 5}, {"mode", i(1), 6}},
       "unexpected argument: mode @ 1006"},
      {"mix", {{"", spot(0.2), 9}, {"", spot(0.6), 2}},
       "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(40%)"},
  });
  // Weights may be ratios or integers, and 70% to 30% has the same proportions as 7 to 3.
  Value weighted = *invoke(method("mix"), {{"", arr({red, pct(70)}), 9}, {"", arr({blue, pct(30)}), 2}});
  Value whole = *invoke(method("mix"), {{"", arr({red, i(7)}), 9}, {"", arr({blue, i(3)}), 2}});
  // Relative weights: only their proportions count (up to single-precision
  // rounding, so compared as bytes).
  EXPECT_EQ(weighted.as_color().to_hex(), whole.as_color().to_hex());
  // One colour still goes through the default space, so the text is that of the Oklab form of red
  // and not its hexadecimal form.
  EXPECT_EQ(outcome(invoke(method("mix"), {{"", red, 9}})),
            repr(col(colors::kRed.to_oklab())));
}

TEST(ColorNatives, SpotColorants) {
  Value blue = col(colors::kBlue);
  auto call = [](const NativeFuncData& data, std::vector<ArgSpec> args) {
    return outcome(invoke(data, std::move(args)));
  };
  // The name can be none, the word "all" or any other string, and an integer is refused. The name
  // is checked against these forms before its text is shown in the result.
  EXPECT_EQ(call(kSpotConstruct, {{"", Value::none(), 9}, {"", blue, 2}}),
            "color.spot(none, rgb(\"#0074d9\"))");
  EXPECT_EQ(call(kSpotConstruct, {{"", s("all"), 9}, {"", blue, 2}}),
            "color.spot(\"all\", rgb(\"#0074d9\"))");
  EXPECT_EQ(call(kSpotConstruct, {{"", i(1), 9}, {"", blue, 2}}),
            "expected \"all\", string, or none, found integer @ 9");
  // The fallback has to be a process colour, so a spot colour cannot serve as the fallback of
  // another.
  EXPECT_EQ(call(kSpotConstruct, {{"", s("x"), 9}, {"", spot(0.5), 2}}),
            "spot color found where process color is required @ 2");
  EXPECT_EQ(call(kSpotConstruct, {}), "missing argument: name @ 3");
  EXPECT_EQ(call(kSpotConstruct, {{"", s("x"), 9}}), "missing argument: fallback @ 3");

  // The tint method belongs to the colorant type and not to the colour type, so the method helper
  // above cannot find it.
  const Scope& spot_scope = type_scope(Type(spot_colorant_type_record()));
  const NativeFuncData& tint = *value_as_func(spot_scope.get("tint")->value)->native();
  EXPECT_EQ(call(tint, {{"", eastern_ink(), 9}, {"", pct(70), 2}}),
            "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(70%)");
  // The range error is reported at the ratio marked 2, not at the call.
  EXPECT_EQ(call(tint, {{"", eastern_ink(), 9}, {"", pct(120), 2}}),
            "spot color tint must not exceed 100% @ 2");
  EXPECT_EQ(call(tint, {{"", eastern_ink(), 9}}), "missing argument: value @ 3");
  EXPECT_EQ(call(tint, {{"", blue, 9}, {"", pct(50), 2}}),
            "expected spot colorant, found color @ 9");

  // Colorants made apart with equal names and fallbacks are one colorant.
  Value a = *invoke(kSpotConstruct, {{"", s("ink"), 9}, {"", blue, 2}});
  Value b = *invoke(kSpotConstruct, {{"", s("ink"), 9}, {"", blue, 2}});
  EXPECT_TRUE(ops::equal(a, b));
  EXPECT_FALSE(ops::equal(a, eastern_ink()));
  // Equal values need equal hashes, or a hashed collection could hold the same ink twice.
  EXPECT_EQ(utils::hash128(a), utils::hash128(b));
  // Compares addresses: calling the colorant type runs the very function that is bound as spot in
  // the colour type's scope.
  EXPECT_EQ(type_constructor(Type(spot_colorant_type_record()))->native(), &kSpotConstruct);
}

TEST(ColorNatives, SpaceCasts) {
  // One value tried against both casts. An empty string means that the cast succeeds, and other
  // text is the exact error message.
  struct Row {
    Value value;
    std::string process;
    std::string any;
  };
  // The two lists differ in their last part: a cast to any space also takes a spot colorant, while
  // a cast to a process space names the eight constructors.
  const std::string kProcess =
      "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or "
      "`color.hsv`";
  const std::string kAny =
      "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, "
      "`color.hsv`, or spot colorant";
  // A value of the wrong type adds what was found to the message. A function that is not one of
  // the constructors, such as mix, has the right type, so its message stops after the list.
  for (const Row& row : std::vector<Row>{
           {s("rgb"), kProcess + ", found string", kAny + ", found string"},
           {fn(method("mix")), kProcess, kAny},
           {i(1), kProcess + ", found integer", kAny + ", found integer"},
           {eastern_ink(), kProcess + ", found spot colorant", ""},
           {fn(kColorRgb), "", ""}}) {
    auto process = FromValue<ProcessColorSpace>::cast(row.value);
    // The error is read just when the cast has failed, since a successful result holds none.
    EXPECT_EQ(process ? "" : process.error().message, row.process) << repr(row.value);
    auto any = FromValue<ColorSpace>::cast(row.value);
    EXPECT_EQ(any ? "" : any.error().message, row.any) << repr(row.value);
  }
  EXPECT_EQ(FromValue<ColorSpace>::cast(fn(kColorRgb)).value(), ColorSpace(ProcessColorSpace::Srgb));
  // A colorant value works as a space of its own and keeps its fallback, which a later conversion
  // compares.
  EXPECT_EQ(FromValue<ColorSpace>::cast(eastern_ink())->colorant()->fallback, colors::kEastern);
  // The wrapped type takes auto as well, which stands apart from naming a particular space.
  EXPECT_TRUE(FromValue<Smart<ColorSpace>>::cast(Value::auto_())->is_auto());
}

TEST(ColorNatives, TheColourTypesScope) {
  // Collected in the scope's own iteration order, so moving a definition fails the comparison
  // below just as adding or removing one does.
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(Type::of(Kind::Color))) names.push_back(name.str());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "black", "gray", "white", "silver", "navy", "blue", "aqua", "teal",
                       "eastern", "purple", "fuchsia", "maroon", "red", "orange", "yellow",
                       "olive", "green", "lime", "map", "luma", "oklab", "oklch", "linear-rgb",
                       "rgb", "cmyk", "hsl", "hsv", "components", "space", "to-hex", "lighten",
                       "darken", "saturate", "desaturate", "negate", "rotate", "mix",
                       "transparentize", "opacify", "spot"}));
  // The colour type has no constructor, so colours are made through the functions in its scope.
  EXPECT_FALSE(type_constructor(Type::of(Kind::Color)).has_value());

  Scope globals;
  bind_color_globals(globals);
  const Scope& scope = type_scope(Type::of(Kind::Color));
  EXPECT_TRUE(ops::equal(globals.get("red")->value, scope.get("red")->value));
  EXPECT_EQ(repr(scope.get("gray")->value), "luma(66.67%)");
  EXPECT_EQ(repr(scope.get("eastern")->value), "rgb(\"#239dad\")");
  EXPECT_NE(globals.get("cmyk"), nullptr);
  EXPECT_EQ(globals.get("hsl"), nullptr);
  // The count fits the eighteen named colours plus luma, oklab, oklch, rgb and cmyk. The hsl, hsv
  // and linear-rgb constructors are reached through the colour type, which is why messages write
  // them with the prefix color.
  EXPECT_EQ(globals.size(), 23u);

  const Value& map = scope.get("map")->value;
  // Fatal, because as_module is called on the value next.
  ASSERT_TRUE(map.is(Kind::Module));
  // One binding for each predefined colour map.
  EXPECT_EQ(map.as_module().scope().size(), 15u);
  const Value& viridis = map.as_module().scope().get("viridis")->value;
  EXPECT_EQ(viridis.as_array().size(), 9u);
  // Later look-ups share the one module.
  EXPECT_TRUE(ops::equal(type_scope(Type::of(Kind::Color)).get("map")->value, map));
}

}  // namespace color_natives_test
}  // namespace selvo::library
