// The gradient constructors and methods through the real call path: their
// argument reading, messages, text forms and accessors.

#include "selvo/library/visualize/gradient_natives.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/collections_support.hpp"
#include "engine_fixture.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/visualize/color_natives.hpp"
#include "selvo/library/visualize/gradient.hpp"

namespace selvo::library {
namespace gradient_natives_test {

using testing::ArgSpec;
using testing::outcome;
// A function pointer, so it is called like a plain function. Its result is either handed to
// `outcome`, which turns a value or an error into text, or dereferenced directly; dereference it
// only where the call is meant to succeed.
constexpr auto invoke = &testing::call_native;

// Looks the method up on the gradient type instead of naming its native data, so the accessor
// tests also depend on the type's scope. The result of `native()` is dereferenced unchecked: pass
// only names of methods that are natively implemented.
const NativeFuncData& member(std::string_view name) {
  return *testing::method(Type::of(Kind::Gradient), name).native();
}

// Takes percent, not a fraction: `pct(50)` holds the ratio 0.5, which prints as `50%`.
Value pct(double v) { return Value::from_ratio(Ratio(v / 100)); }
Value deg(double v) { return Value::from_angle(Angle::deg(v)); }
Value i(std::int64_t v) { return Value::from_int(v); }
Value s(std::string_view v) { return Value::from_str(Str(v)); }
Value col(ProcessColor c) { return Value::from_color(Color(c)); }
Value arr(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }
// Wraps native function data as a function value. The tests need this for color spaces, which are
// passed as functions, and to compare with what `kind` returns.
Value fn(const NativeFuncData& data) { return func_value(Func(data)); }

const Value kRed = col(colors::kRed);
const Value kBlue = col(colors::kBlue);

// Builds the argument list most cases share. The third field of an `ArgSpec` is the number
// expected after `@` when that argument's value is at fault: 9 for red, 2 for blue. Named
// arguments mostly use 5 and up, so a message shows which argument it points to. A name that is
// not accepted is reported at its number plus 1000, as in `dir @ 1006` for 6; errors about the
// call as a whole are at 3.
std::vector<ArgSpec> red_blue(std::vector<ArgSpec> named = {}) {
  std::vector<ArgSpec> args{{"", kRed, 9}, {"", kBlue, 2}};
  for (ArgSpec& arg : named) args.push_back(std::move(arg));
  return args;
}

// The stops of red and blue at 0% and 100% as a linear or radial gradient
// prints them, converted to Oklab.
std::string oklab_stops() {
  // The default mixing space is Oklab, so the printed stops are converted colors, not the ones
  // passed in. Going through `to_oklab` and `repr` keeps the expected text free of hand-written
  // components.
  return "(" + repr(col(colors::kRed.to_oklab())) + ", 0%), (" +
         repr(col(colors::kBlue.to_oklab())) + ", 100%)";
}

// One row of the table: the function to call, its arguments, and the exact text `outcome` must
// give, whether a printed value or an error.
struct Case {
  const NativeFuncData* function;
  std::vector<ArgSpec> args;
  std::string expected;
};

// A mismatch does not stop the loop, so one run shows each failing row. The index in the message
// counts from zero over the whole table, not per function.
void run(const std::vector<Case>& cases) {
  for (std::size_t n = 0; n < cases.size(); ++n) {
    EXPECT_EQ(outcome(invoke(*cases[n].function, cases[n].args)), cases[n].expected)
        << cases[n].function->name << " case " << n;
  }
}

// Settings equal to their default are left out of the text. Multiples of 90° print as a direction,
// so 90° gives `ttb` and 360° prints nothing, but 405° stays `405deg` and is not reduced to 45°.
// When both `angle` and `dir` are given, `angle` is taken and `dir` is left over as unexpected.
TEST(GradientNatives, ConstructorsAndTheirTextForms) {
  const std::string stops = oklab_stops();
  // Conic stops print as angles over a full turn, so the offsets 0% and 100% appear as `0deg` and
  // `360deg`.
  const std::string conic_stops = "(" + repr(col(colors::kRed.to_oklab())) + ", 0deg), (" +
                                  repr(col(colors::kBlue.to_oklab())) + ", 360deg)";
  // In expected errors, ` ;; ` separates several errors from one call and ` | ` introduces a hint.
  // The focal rows probe the limits of the default 50% radius: a focal radius of 60% fails the
  // size check, while exactly 50% passes it and fails the containment check. A focal center at
  // (60%, 50%) is 10% off center, and with a 10% focal radius reaches 20%, well inside. At (100%,
  // 50%) it lies on the end circle, which is refused.
  run({
      {&kGradientLinear, red_blue(), "gradient.linear(" + stops + ")"},
      {&kGradientLinear, red_blue({{"angle", deg(90), 5}}), "gradient.linear(dir: ttb, " + stops + ")"},
      {&kGradientLinear, red_blue({{"dir", Dir(Dir::TTB).into_value(), 5}}),
       "gradient.linear(dir: ttb, " + stops + ")"},
      {&kGradientLinear, red_blue({{"angle", deg(180), 5}}), "gradient.linear(dir: rtl, " + stops + ")"},
      {&kGradientLinear, red_blue({{"angle", deg(-90), 5}}), "gradient.linear(dir: btt, " + stops + ")"},
      {&kGradientLinear, red_blue({{"angle", deg(360), 5}}), "gradient.linear(" + stops + ")"},
      {&kGradientLinear, red_blue({{"angle", deg(405), 5}}),
       "gradient.linear(angle: 405deg, " + stops + ")"},
      {&kGradientLinear, red_blue({{"angle", deg(30.126), 5}}),
       "gradient.linear(angle: 30.13deg, " + stops + ")"},
      {&kGradientLinear, red_blue({{"angle", deg(45), 5}, {"dir", Dir(Dir::TTB).into_value(), 6}}),
       "unexpected argument: dir @ 1006"},
      {&kGradientLinear, red_blue({{"space", fn(kColorOklab), 5}}), "gradient.linear(" + stops + ")"},
      {&kGradientLinear, red_blue({{"relative", s("parent"), 5}}),
       "gradient.linear(relative: \"parent\", " + stops + ")"},
      {&kGradientLinear, red_blue({{"relative", s("Self"), 5}}),
       "expected \"self\", \"parent\", or auto @ 5"},
      {&kGradientLinear, red_blue({{"relative", Value::auto_(), 5}}), "gradient.linear(" + stops + ")"},
      {&kGradientLinear, {{"", kRed, 9}},
       "a gradient must have at least two stops @ 3 | try filling the shape with a single color "
       "instead"},
      {&kGradientLinear, {{"", arr({kRed, pct(50), i(1)}), 9}, {"", i(5), 2}},
       "a color stop must contain exactly two entries @ 9 ;; expected color or array, found "
       "integer @ 2"},
      {&kGradientLinear, {{"", arr({pct(50), kRed}), 9}, {"", kBlue, 2}},
       "expected color, found ratio @ 9"},
      {&kGradientLinear, {{"", arr({kRed, deg(90)}), 9}, {"", kBlue, 2}},
       "expected ratio, found angle @ 9"},
      {&kGradientLinear, red_blue({{"space", s("rgb"), 5}}),
       "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, "
       "`color.hsv`, or spot colorant, found string @ 5"},
      {&kGradientRadial, red_blue(), "gradient.radial(" + stops + ")"},
      {&kGradientRadial, red_blue({{"focal-radius", pct(10), 5}}),
       "gradient.radial(focal-radius: 10%, " + stops + ")"},
      {&kGradientRadial, red_blue({{"center", arr({pct(30), pct(50)}), 5}}),
       "gradient.radial(center: (30%, 50%), " + stops + ")"},
      {&kGradientRadial, red_blue({{"focal-radius", pct(50), 5}}),
       "the focal circle must be inside of the end circle @ 3 | try using a focal center of "
       "`auto` instead"},
      {&kGradientRadial, red_blue({{"focal-radius", pct(60), 5}}),
       "the focal radius must be smaller than the end radius @ 5 | try using a focal radius of "
       "`0%` instead"},
      {&kGradientRadial, red_blue({{"focal-center", arr({pct(100), pct(50)}), 5}}),
       "the focal circle must be inside of the end circle @ 3 | try using a focal center of "
       "`auto` instead"},
      {&kGradientRadial,
       red_blue({{"focal-center", arr({pct(60), pct(50)}), 5}, {"focal-radius", pct(10), 6}}),
       "gradient.radial(focal-center: (60%, 50%), focal-radius: 10%, " + stops + ")"},
      {&kGradientRadial, red_blue({{"focal-center", i(5), 5}}),
       "expected array or auto, found integer @ 5"},
      {&kGradientRadial, red_blue({{"angle", deg(5), 5}}), "unexpected argument: angle @ 1005"},
      {&kGradientConic, red_blue(), "gradient.conic(" + conic_stops + ")"},
      {&kGradientConic, red_blue({{"angle", deg(360), 5}}), "gradient.conic(" + conic_stops + ")"},
      {&kGradientConic, red_blue({{"angle", deg(90), 5}}),
       "gradient.conic(angle: 90deg, " + conic_stops + ")"},
      {&kGradientConic, red_blue({{"dir", Dir(Dir::TTB).into_value(), 5}}),
       "unexpected argument: dir @ 1005"},
  });
}

// Three gradients are shared by the checks: a linear one with defaults, a radial one with a focal
// radius, and a conic one with its settings given. A property that a kind does not have reads as
// `none`, not as an error.
TEST(GradientNatives, Accessors) {
  // Three stops without offsets are spread evenly, which puts green at 1/2, the 50% expected
  // below.
  Value linear = *invoke(kGradientLinear, {{"", kRed, 9}, {"", col(colors::kGreen), 2}, {"", kBlue, 3}});
  Value radial = *invoke(kGradientRadial, red_blue({{"focal-radius", pct(10), 5}}));
  Value conic = *invoke(kGradientConic,
                        red_blue({{"center", arr({pct(20), pct(30)}), 5}, {"angle", deg(90), 6},
                                  {"space", fn(kColorRgb), 7}, {"relative", s("self"), 8}}));
  // Methods take the gradient as their first positional argument, so `self` goes in front,
  // numbered 9 to stay apart from the arguments under test.
  auto call = [](std::string_view name, const Value& self, std::vector<ArgSpec> rest = {}) {
    std::vector<ArgSpec> args{{"", self, 9}};
    for (ArgSpec& arg : rest) args.push_back(std::move(arg));
    return outcome(invoke(member(name), std::move(args)));
  };
  EXPECT_EQ(call("kind", linear), "linear");
  // Compares the function value itself; the text form above would match any function of that name.
  EXPECT_TRUE(ops::equal(*invoke(member("kind"), {{"", radial, 9}}), fn(kGradientRadial)));
  Value stops = *invoke(member("stops"), {{"", linear, 9}});
  // Must be an ASSERT: the lines below index the array and would read past its end if stops were
  // missing.
  ASSERT_EQ(stops.as_array().size(), 3u);
  EXPECT_EQ(repr(stops.as_array()[0]), "(" + repr(col(colors::kRed.to_oklab())) + ", 0%)");
  EXPECT_EQ(repr(stops.as_array()[1]), "(" + repr(col(colors::kGreen.to_oklab())) + ", 50%)");
  EXPECT_EQ(repr(stops.as_array()[2]), "(" + repr(col(colors::kBlue.to_oklab())) + ", 100%)");
  EXPECT_EQ(call("space", linear), "oklab");
  EXPECT_EQ(call("space", conic), "rgb");
  EXPECT_EQ(call("relative", linear), "auto");
  EXPECT_EQ(call("relative", conic), "\"self\"");
  // Accessors report defaults that the printed form leaves out, here the angle and further down
  // the radius of 50%. An unset focal center reads as the center.
  EXPECT_EQ(call("angle", linear), "0deg");
  EXPECT_EQ(call("angle", radial), "none");
  EXPECT_EQ(call("angle", conic), "90deg");
  EXPECT_EQ(call("center", linear), "none");
  EXPECT_EQ(call("center", radial), "(50%, 50%)");
  EXPECT_EQ(call("center", conic), "(20%, 30%)");
  EXPECT_EQ(call("radius", radial), "50%");
  EXPECT_EQ(call("radius", conic), "none");
  EXPECT_EQ(call("focal-center", radial), "(50%, 50%)");
  EXPECT_EQ(call("focal-radius", radial), "10%");
  EXPECT_EQ(call("focal-radius", linear), "none");
  EXPECT_EQ(call("sample", linear), "missing argument: t @ 3");
  EXPECT_EQ(call("sample", linear, {{"", pct(0), 2}}), repr(col(colors::kRed.to_oklab())));
  EXPECT_EQ(call("sample", linear, {{"", pct(100), 2}}), repr(col(colors::kBlue.to_oklab())));
  EXPECT_EQ(call("sample", linear, {{"", i(1), 2}}), "expected ratio or angle, found integer @ 2");
  // `samples` accepts any number of positions, so none gives an empty array, and the next check
  // expects one error per bad position instead of stopping at the first.
  EXPECT_EQ(call("samples", linear), "()");
  EXPECT_EQ(call("samples", linear, {{"", i(1), 2}, {"", s("x"), 3}}),
            "expected ratio or angle, found integer @ 2 ;; expected ratio or angle, found string @ 3");
  Value samples = *invoke(member("samples"), {{"", linear, 9}, {"", pct(0), 2}, {"", pct(100), 3}});
  ASSERT_EQ(samples.as_array().size(), 2u);
  EXPECT_EQ(repr(samples.as_array()[0]), repr(col(colors::kRed.to_oklab())));
  EXPECT_EQ(repr(samples.as_array()[1]), repr(col(colors::kBlue.to_oklab())));
  EXPECT_EQ(call("sharp", linear, {{"", i(1), 2}}), "sharp gradients must have at least two stops @ 2");
  EXPECT_EQ(call("sharp", linear), "missing argument: steps @ 3");
  EXPECT_EQ(call("sharp", linear, {{"", i(3), 2}, {"smoothness", pct(200), 5}}),
            "smoothness must be between 0 and 1 @ 5");
  EXPECT_EQ(call("repeat", linear, {{"", i(0), 2}}), "must repeat at least once @ 2");
  EXPECT_EQ(call("repeat", linear), "missing argument: repetitions @ 3");
  // Only the position is checked, leaving the wording open. The count has to be refused before any
  // stops are built: three stops times 2^62 is about 1.4e19, beyond a signed 64-bit integer.
  EXPECT_NE(call("repeat", linear, {{"", i(std::int64_t{1} << 62), 2}}).find(" @ 2"),
            std::string::npos);
  Value sharp = *invoke(member("sharp"), {{"", linear, 9}, {"", i(3), 2}});
  // Three steps yield six stops, two per step, so that a step can hold its color between them.
  EXPECT_EQ(sharp.as_gradient().color_stops().size(), 6u);
  Value repeated = *invoke(member("repeat"), {{"", linear, 9}, {"", i(2), 2}, {"mirror", Value::from_bool(true), 3}});
  // Compared exactly, not within a tolerance: the first offset has to stay at zero after repeating
  // and mirroring.
  EXPECT_EQ(repeated.as_gradient().color_stops().front().offset.get(), 0.0);
}

// The names are compared as a sequence, so the order of definition counts as well: adding or
// moving a member means updating this list.
TEST(GradientNatives, TheGradientTypesScope) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(Type::of(Kind::Gradient))) {
    names.push_back(name.str());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"linear", "radial", "conic", "sharp", "repeat", "kind",
                                             "stops", "space", "relative", "angle", "center",
                                             "radius", "focal-center", "focal-radius", "sample",
                                             "samples"}));
  // The type itself cannot be called; gradients are made through `linear`, `radial` and `conic` in
  // its scope.
  EXPECT_FALSE(type_constructor(Type::of(Kind::Gradient)).has_value());
}

}  // namespace gradient_natives_test
}  // namespace selvo::library
