// The stroke constructor, the stroke, paint, cap, join and dash casts with
// the checks on written thicknesses and dash arrays, and per-side strokes.

#include "selvo/library/visualize/stroke_natives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/visualize/stroke_casts.hpp"

namespace selvo::library {
namespace stroke_natives_test {

using testing::ArgSpec;
using testing::describe;

// Checks that a stroke means the same whether it comes from the constructor, from a cast of a
// plain value or dictionary, or from one side of a per-side dictionary. `made` and `cast_text`
// reduce the first two routes to text, the constructor's with positions and hints, the cast's with
// the bare message. The last test works on the per-side type directly: casting, turning back into
// a value, and folding an inner set of sides over an outer one.
Value pt(double v) { return Value::from_length(Length::from_abs(Abs::pt(v))); }
Value s(std::string_view v) { return Value::from_str(Str(v)); }
Value f(double v) { return Value::from_float(v); }
Value red() { return Value::from_color(Color(colors::kRed)); }
Value arr(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }
Value dict(std::vector<std::pair<std::string_view, Value>> entries) {
  Dict d;
  for (auto& [key, value] : entries) d.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(d));
}

DiagResult<Value> construct(std::vector<ArgSpec> args) {
  return testing::call_native(kStrokeConstruct, std::move(args));
}

// The stroke made by the constructor, or the failure's text.
std::string made(std::vector<ArgSpec> args) {
  // Kept in a local because the stroke read below is reached through a pointer obtained from this
  // value.
  auto result = construct(std::move(args));
  if (!result) return describe(result);
  // Null when the value isn't a stroke, which is reported as text of its own so that a wrong
  // result kind fails the comparison instead of crashing.
  const Stroke<Length>* stroke = stroke_of(*result);
  return stroke == nullptr ? "not a stroke" : repr(*stroke);
}

std::string cast_text(const Value& v) {
  // Casts without any argument list, so there is no position to report; only the message is
  // returned, and a hint would not show.
  auto stroke = FromValue<Stroke<Length>>::cast(v);
  return stroke ? repr(*stroke) : stroke.error().message;
}

TEST(StrokeNatives, Constructor) {
  struct Case {
    std::vector<ArgSpec> args;
    std::string expected;
  };
  // Only parts that were set are printed. `auto` counts as not set, so `cap: auto` vanishes, while
  // a `none` dash is a value and stays. A positional value is converted whole, which leaves a
  // `thickness` beside it unread and unexpected. Of two equal names the later wins: 1pt then 3pt
  // gives 3pt. A NaN miter limit becomes 0.0. For dashes, an empty array is accepted and a missing
  // phase is 0pt, but one negative length, or lengths that are all zero, is refused.
  const std::vector<Case> cases = {
      {{{"", red(), 2}}, "rgb(\"#ff4136\")"},
      {{{"", pt(2), 2}}, "2pt"},
      {{{"", red(), 2}, {"thickness", pt(2), 4}}, "unexpected argument: thickness @ 1004"},
      {{{"thickness", pt(1), 4}, {"thickness", pt(3), 5}}, "3pt"},
      {{{"cap", s("round"), 4}}, "(cap: \"round\")"},
      {{{"cap", s("flat"), 4}},
       "expected \"butt\", \"round\", \"square\", or auto @ 4"},
      {{{"cap", Value::auto_(), 4}, {"join", s("bevel"), 5}}, "(join: \"bevel\")"},
      {{{"dash", Value::none(), 4}}, "(dash: none)"},
      {{{"dash", s("solid"), 4}}, "(dash: (array: (), phase: 0pt))"},
      {{{"dash", arr({s("dot"), pt(3)}), 4}}, "(dash: (array: (\"dot\", 3pt), phase: 0pt))"},
      {{{"dash", dict({{"array", arr({pt(1), pt(2)})}, {"phase", pt(1)}}), 4}},
       "(dash: (array: (1pt, 2pt), phase: 1pt))"},
      {{{"dash", s("wavy"), 4}}, "expected \"solid\", \"dotted\", \"densely-dotted\", "
                                 "\"loosely-dotted\", \"dashed\", \"densely-dashed\", "
                                 "\"loosely-dashed\", \"dash-dotted\", \"densely-dash-dotted\", "
                                 "\"loosely-dash-dotted\", array, or dictionary @ 4"},
      {{{"miter-limit", Value::from_int(2), 4}}, "(miter-limit: 2.0)"},
      {{{"miter-limit", f(std::numeric_limits<double>::quiet_NaN()), 4}}, "(miter-limit: 0.0)"},
      {{{"paint", pt(1), 4}}, "expected color, gradient, tiling, or auto, found length @ 4"},
      // Written thicknesses and dash arrays that could draw nothing or never
      // advance are refused.
      {{{"thickness", pt(0), 4}},
       "stroke thickness must be positive @ 4 | try using `none` to draw no stroke"},
      {{{"", pt(-1), 2}},
       "stroke thickness must be positive @ 2 | try using `none` to draw no stroke"},
      // An empty array is the solid pattern.
      {{{"dash", arr({}), 4}}, "(dash: (array: (), phase: 0pt))"},
      {{{"dash", arr({pt(-1), pt(2)}), 4}}, "dash lengths must not be negative @ 4"},
      {{{"dash", arr({pt(0), pt(0)}), 4}}, "dash array must contain a non-zero length @ 4"},
      {{{"dash", dict({{"array", arr({})}}), 4}}, "(dash: (array: (), phase: 0pt))"},
      {{{"dash", dict({{"phase", pt(1)}}), 4}}, "dictionary does not contain key \"array\" @ 4"},
      {{{"dash", dict({{"array", arr({pt(1)})}, {"gap", pt(1)}}), 4}},
       "unexpected key \"gap\", valid keys are \"array\" and \"phase\" @ 4"},
      {{{"", Value::from_int(1), 2}},
       "expected length, color, gradient, tiling, dictionary, or stroke, found integer @ 2 | a "
       "length needs a unit - did you mean 1pt?"},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    // The cases have no labels, so the index, counted from zero, identifies a failing one.
    EXPECT_EQ(made(cases[n].args), cases[n].expected) << "case " << n;
  }
  auto empty = construct({});
  // Fatal, as the next step dereferences the result.
  ASSERT_TRUE(empty.has_value());
  // With no arguments every part stays unset; no thickness or paint is filled in at this stage.
  EXPECT_EQ(*stroke_of(*empty), Stroke<Length>{});
  // An existing stroke comes back equal.
  Value thick = *construct({{"thickness", pt(2), 4}, {"cap", s("round"), 5}});
  EXPECT_EQ(*stroke_of(*construct({{"", thick, 2}})), *stroke_of(thick));
}

TEST(StrokeNatives, DictionaryCastMatchesTheConstructor) {
  Value from_dict = dict({{"paint", red()}, {"thickness", pt(2)}, {"miter-limit", f(3)}});
  Value built = *construct({{"paint", red(), 4}, {"thickness", pt(2), 5}, {"miter-limit", f(3), 6}});
  auto cast = FromValue<Stroke<Length>>::cast(from_dict);
  ASSERT_TRUE(cast.has_value());
  EXPECT_EQ(*cast, *stroke_of(built));
  // The hash is taken over the value form, so a cast stroke turned back into a value must be
  // indistinguishable from a constructed one, not merely equal part by part.
  EXPECT_EQ(utils::hash128(stroke_into_value(*cast)), utils::hash128(built));
  EXPECT_EQ(cast_text(dict({{"paint", red()}, {"width", pt(1)}})),
            "unexpected key \"width\", valid keys are \"paint\", \"thickness\", \"cap\", "
            "\"join\", \"dash\", and \"miter-limit\"");
  // The thickness check also runs inside the dictionary cast, not just on constructor arguments.
  EXPECT_EQ(cast_text(dict({{"thickness", pt(0)}})), "stroke thickness must be positive");
}

TEST(StrokeNatives, PerSideStrokes) {
  using Cast = FromValue<SideStrokes>;
  SideStroke red_side{*FromValue<Stroke<Length>>::cast(red())};
  // An empty `SideStroke` means an explicit `none` for that side. A side that wasn't given at all
  // is `std::nullopt` one level up, and folding depends on keeping the two apart.
  SideStroke none_side{};

  // With only stroke keys present, the dictionary is read as one stroke and applied to all four
  // sides.
  auto one = Cast::cast(dict({{"paint", red()}}));
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, SideStrokes::splat(red_side));

  auto sides = Cast::cast(dict({{"x", red()}, {"top", Value::none()}}));
  ASSERT_TRUE(sides.has_value());
  // Sides are listed left, top, right, bottom. `x` covers left and right, and bottom, never
  // mentioned, stays unset.
  EXPECT_EQ(*sides, (SideStrokes{red_side, none_side, red_side, std::nullopt}));
  Value back = into_value(*sides);
  ASSERT_TRUE(back.is(Kind::Dict));
  // The way back keeps the distinction: the unset bottom has no key, while top has one whose value
  // is none.
  EXPECT_EQ(repr(Value::from_array(dict::keys(back.as_dict()))), "(\"left\", \"top\", \"right\")");
  EXPECT_TRUE(dict::at(back.as_dict(), "top", std::nullopt)->is_none());

  // `rest` fills every side not given: a stroke copies, none makes none.
  auto rest = Cast::cast(dict({{"rest", red()}}));
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(*rest, SideStrokes::splat(red_side));
  auto rest_none = Cast::cast(dict({{"left", red()}, {"rest", Value::none()}}));
  ASSERT_TRUE(rest_none.has_value());
  EXPECT_EQ(*rest_none, (SideStrokes{red_side, none_side, none_side, none_side}));

  // One side key is enough to have the dictionary read per side, and there `paint` isn't a valid
  // key. The two forms can't be mixed.
  auto mixed = Cast::cast(dict({{"left", red()}, {"paint", red()}}));
  ASSERT_FALSE(mixed.has_value());
  EXPECT_EQ(mixed.error().message,
            "unexpected key \"paint\", valid keys are \"left\", \"top\", \"right\", \"bottom\", "
            "\"x\", \"y\", and \"rest\"");

  auto none = Cast::cast(Value::none());
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(*none, SideStrokes::splat(none_side));
  // Four sides of none collapse back to a single none, not to a dictionary.
  EXPECT_TRUE(into_value(*none).is_none());

  // None folded over an outer stroke stays none; two strokes merge.
  SideStrokes outer = SideStrokes::splat(SideStroke{*FromValue<Stroke<Length>>::cast(pt(1))});
  EXPECT_EQ(fold(*none, outer), *none);
  SideStrokes merged = fold(SideStrokes::splat(red_side), outer);
  // Two levels are tested before the double dereference below: that the side was given, and that
  // it holds a stroke and not none.
  ASSERT_TRUE(merged.left && *merged.left);
  EXPECT_EQ(repr(**merged.left), "1pt + rgb(\"#ff4136\")");
  // Sides left unset take the outer value whole, in contrast to the explicit none above, which
  // blocks it.
  EXPECT_EQ(fold(SideStrokes{}, outer), outer);

  EXPECT_EQ(Cast::cast(Value::from_int(1)).error().message,
            "expected length, color, gradient, tiling, dictionary, stroke, or none, found integer");
  // A bare length applied to all sides passes through the same thickness check as a single stroke.
  EXPECT_EQ(Cast::cast(pt(0)).error().message, "stroke thickness must be positive");
}

}  // namespace stroke_natives_test
}  // namespace selvo::library
