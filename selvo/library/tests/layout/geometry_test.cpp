/*
 * Tests the small geometry types of layout: axes, sides, corners, points, transforms and sizes.
 * The cast tests build a dynamic value with short helpers such as pt, percent and dict, cast it,
 * and compare the text that outcome makes of the result or error with a table row. For sides and
 * corners, a successful cast is also turned back into a value and compared through written, so a
 * row pins both directions. The point and transform tests compare exactly where the arithmetic
 * allows it and through expect_near where rotation or general matrices bring rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/corners.hpp"
#include "selvo/library/layout/places_cast.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/layout/transform.hpp"

namespace selvo::library {
namespace geometry_test {

Value pt(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }
// Takes percent, not a fraction: percent(50) holds Ratio(0.5) and prints as "50.0%".
Value percent(double value) { return Value::from_ratio(Ratio(value / 100.0)); }
Value text(std::string_view value) { return Value::from_str(Str(value)); }
// Keys go in as listed, and tests rely on that order: the unexpected keys "foo" and "bar" are
// reported in the order given, not sorted. The pairs are taken by value so that their values can
// be moved out.
Value dict(std::vector<std::pair<std::string_view, Value>> pairs) {
  Dict out;
  for (auto& [key, value] : pairs) out.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(out));
}
Value array(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

// The typed counterpart of pt, for building expected places directly. The ratio part is zero,
// which is why such a place is represented as "0% + 5pt".
Rel rel_pt(double points) { return Rel::from_length(Length::from_abs(Abs::pt(points))); }

// Must stand before outcome. Axes belongs to the enclosing namespace, so argument-dependent lookup
// from outcome would not find an overload declared in this one. The calls for x and y do find the
// overloads of the item type that way, although this template has the same name.
template <class T>
std::string debug(const Axes<T>& axes) {
  std::string out = "(";
  out += debug(axes.x);
  out += ", ";
  out += debug(axes.y);
  out += ')';
  return out;
}

// The cast result as its debug text, or the failure's message and hints
// joined by " | ".
template <class T>
std::string outcome(const Value& value) {
  auto result = FromValue<T>::cast(value);
  if (result.has_value()) return debug(result.value());
  std::string out = result.error().message;
  for (const std::string& hint : result.error().hints) out += " | " + hint;
  return out;
}

// A value turned back from sides or corners: a dictionary on one line as
// "(key: repr, ...)", anything else as its representation.
std::string written(const Value& value) {
  if (!value.is(Kind::Dict)) return repr(value);
  std::string out = "(";
  for (const auto& [key, item] : value.as_dict()) {
    // The text starts as "(" with size 1, so the separator is skipped before the first entry and
    // written before the later ones.
    if (out.size() > 1) out += ", ";
    out += key;
    out += ": ";
    out += repr(item);
  }
  // An empty dictionary ends up as "(:)", which keeps it apart from an empty array's "()".
  out += value.as_dict().empty() ? ":)" : ")";
  return out;
}

// Has the form outcome gives an error: message, separator, hint. One text serves both item types,
// since three, one or no items fail on the count before any item type matters.
constexpr std::string_view kTwoItems =
    "array must contain exactly two items | the first item determines the value for the X axis "
    "and the second item the value for the Y axis";

// ---- Axes ------------------------------------------------------------------------

TEST(AxesCast, TwoItemArrays) {
  // Each value is cast twice, to Axes<Rel> and to Axes<Length>. The columns differ where the item
  // type matters: 50% is a valid relative length but no plain length.
  struct Case {
    Value value;
    std::string rel;
    std::string length;
  };
  const std::vector<Case> cases = {
      {array({pt(10), pt(20)}), "(10.0pt, 20.0pt)", "(10.0pt, 20.0pt)"},
      {array({percent(50), pt(20)}), "(50.0%, 20.0pt)", "expected length, found ratio"},
      {array({pt(1), pt(2), pt(3)}), std::string(kTwoItems), std::string(kTwoItems)},
      {array({pt(1)}), std::string(kTwoItems), std::string(kTwoItems)},
      {array({}), std::string(kTwoItems), std::string(kTwoItems)},
      {pt(10), "expected array, found length", "expected array, found length"},
      // The first item's error comes first.
      {array({text("a"), Value::none()}), "expected relative length, found string",
       "expected length, found string"},
      {array({pt(1), Value::none()}), "expected relative length, found none",
       "expected length, found none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(repr(c.value));
    EXPECT_EQ(outcome<Axes<Rel>>(c.value), c.rel);
    EXPECT_EQ(outcome<Axes<Length>>(c.value), c.length);
  }
}

TEST(AxesCast, Ratios) {
  EXPECT_EQ(outcome<Axes<Ratio>>(array({percent(50), percent(200)})), "(50.0%, 200.0%)");
  EXPECT_EQ(outcome<Axes<Ratio>>(array({percent(50), pt(1)})), "expected ratio, found length");
  // castable is a coarser question than cast: an empty array passes here, while casting one to
  // Axes<Rel> or Axes<Length> fails on its item count.
  EXPECT_TRUE(FromValue<Axes<Ratio>>::castable(array({})));
  EXPECT_FALSE(FromValue<Axes<Ratio>>::castable(percent(50)));
}

// ---- Sides and corners -----------------------------------------------------------

using RelSides = Sides<std::optional<Rel>>;
using RelCorners = Corners<std::optional<Rel>>;

// One row of the sides and corners tables. For a value that fails to cast, back stays empty and is
// not looked at.
struct PlaceCase {
  Value value;
  // The debug text of the cast result, or the error.
  std::string read;
  // The representation of the value it turns back into.
  std::string back;
};

// The specific key wins wherever it stands in the dictionary. With y: 3pt and rest: 1pt, top and
// bottom are 3pt though rest is written last, and left and right take 1pt. A side no key reaches
// stays unset and is left out when turned back: x: 5pt with top: 2pt gives no bottom.
TEST(SidesCast, KeysPrecedenceAndErrors) {
  // This tail follows an unexpected key just when the dictionary also has a known one: "foo" alone
  // is reported without it, "left" with "foo" has it.
  const std::string valid =
      R"(, valid keys are "left", "top", "right", "bottom", "x", "y", and "rest")";
  const std::vector<PlaceCase> cases = {
      {pt(5), "Sides::splat(5.0pt)", "0% + 5pt"},
      {percent(50), "Sides::splat(50.0%)", "50% + 0pt"},
      {dict({{"x", pt(5)}, {"top", pt(2)}}),
       "Sides(left: 5.0pt, top: 2.0pt, right: 5.0pt, bottom: unset)",
       "(left: 0% + 5pt, top: 0% + 2pt, right: 0% + 5pt)"},
      {dict({{"rest", pt(1)}, {"left", pt(2)}}),
       "Sides(left: 2.0pt, top: 1.0pt, right: 1.0pt, bottom: 1.0pt)",
       "(left: 0% + 2pt, top: 0% + 1pt, right: 0% + 1pt, bottom: 0% + 1pt)"},
      {dict({{"y", pt(3)}, {"rest", pt(1)}}),
       "Sides(left: 1.0pt, top: 3.0pt, right: 1.0pt, bottom: 3.0pt)",
       "(left: 0% + 1pt, top: 0% + 3pt, right: 0% + 1pt, bottom: 0% + 3pt)"},
      // Four equal sides given one by one read back as one value.
      {dict({{"x", pt(4)}, {"y", pt(4)}}), "Sides::splat(4.0pt)", "0% + 4pt"},
      {dict({}), "Sides::splat(unset)", "(:)"},
      {dict({{"foo", pt(1)}}), R"(unexpected key "foo")", ""},
      {dict({{"foo", pt(1)}, {"bar", pt(1)}}), R"(unexpected keys "foo" and "bar")", ""},
      {dict({{"left", pt(1)}, {"foo", pt(1)}}), R"(unexpected key "foo")" + valid, ""},
      {dict({{"a", pt(1)}, {"top", pt(1)}, {"b", pt(1)}, {"c", pt(1)}}),
       R"(unexpected keys "a", "b", and "c")" + valid, ""},
      // Every known key is cast, in the order rest, x, y, left, top, right,
      // bottom, before leftover keys count.
      {dict({{"left", text("a")}, {"foo", pt(1)}}), "expected relative length, found string", ""},
      {dict({{"left", text("a")}, {"rest", Value::none()}}),
       "expected relative length, found none", ""},
      {dict({{"bottom", text("a")}, {"x", Value::from_bool(true)}}),
       "expected relative length, found boolean", ""},
      {text("a"), "expected relative length or dictionary, found string", ""},
      {Value::none(), "expected relative length or dictionary, found none", ""},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(repr(c.value));
    auto read = FromValue<RelSides>::cast(c.value);
    EXPECT_EQ(outcome<RelSides>(c.value), c.read);
    // Failed casts hold no value to turn back; their error text was already compared above.
    if (read.has_value()) {
      EXPECT_EQ(written(into_value(read.value())), c.back);
    }
  }
}

TEST(SidesCast, OneValueStaysRelative) {
  auto read = FromValue<RelSides>::cast(pt(5));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read.value(), RelSides::splat(rel_pt(5)));
  // A plain length went in, but the places hold Rel, so a relative length comes back rather than
  // the original kind.
  EXPECT_TRUE(into_value(read.value()).is(Kind::Relative));
  EXPECT_TRUE(FromValue<RelSides>::castable(dict({})));
  EXPECT_TRUE(FromValue<RelSides>::castable(pt(1)));
  EXPECT_FALSE(FromValue<RelSides>::castable(text("a")));
}

// A corner's own name wins, then top or bottom, then left or right, and rest stands in for a
// missing side before the sides compete. So with rest: 1pt and right: 2pt the top-right corner is
// 1pt: top takes 1pt from rest and, as a vertical side, beats right. Without rest, right: 2pt and
// bottom: 4pt give 2pt at the top right and 4pt at the bottom right.
TEST(CornersCast, KeysPrecedenceAndErrors) {
  const std::string valid =
      R"(, valid keys are "top-left", "top-right", "bottom-right", "bottom-left", "left", )"
      R"("top", "right", "bottom", and "rest")";
  const std::vector<PlaceCase> cases = {
      {pt(5), "Corners::splat(5.0pt)", "0% + 5pt"},
      // A vertical side wins over a horizontal one.
      {dict({{"top", pt(5)}, {"left", pt(2)}}),
       "Corners(top_left: 5.0pt, top_right: 5.0pt, bottom_right: unset, bottom_left: 2.0pt)",
       "(top-left: 0% + 5pt, top-right: 0% + 5pt, bottom-left: 0% + 2pt)"},
      {dict({{"rest", pt(1)}, {"bottom-right", pt(3)}, {"right", pt(2)}}),
       "Corners(top_left: 1.0pt, top_right: 1.0pt, bottom_right: 3.0pt, bottom_left: 1.0pt)",
       "(top-left: 0% + 1pt, top-right: 0% + 1pt, bottom-right: 0% + 3pt, bottom-left: 0% + 1pt)"},
      {dict({{"right", pt(2)}, {"bottom", pt(4)}}),
       "Corners(top_left: unset, top_right: 2.0pt, bottom_right: 4.0pt, bottom_left: 4.0pt)",
       "(top-right: 0% + 2pt, bottom-right: 0% + 4pt, bottom-left: 0% + 4pt)"},
      {dict({}), "Corners::splat(unset)", "(:)"},
      {dict({{"x", pt(1)}}), R"(unexpected key "x")", ""},
      {dict({{"top", pt(1)}, {"x", pt(1)}}), R"(unexpected key "x")" + valid, ""},
      {dict({{"top-left", text("a")}, {"rest", text("b")}}),
       "expected relative length, found string", ""},
      {Value::from_int(3), "expected relative length or dictionary, found integer", ""},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(repr(c.value));
    auto read = FromValue<RelCorners>::cast(c.value);
    EXPECT_EQ(outcome<RelCorners>(c.value), c.read);
    if (read.has_value()) {
      EXPECT_EQ(written(into_value(read.value())), c.back);
    }
  }
}

// Place types that, like strokes, also take none or dictionaries of their
// own go through the same reading: none is a set place of its own, and a
// dictionary without a side key is handed to the place type whole.
TEST(SidesCast, PlaceTypesTakingNoneAndDictionaries) {
  using Maybe = Sides<std::optional<std::optional<Ratio>>>;
  // A typed empty optional, not std::nullopt. Converted to the two-level optional of a side, it
  // gives a set side holding none; std::nullopt would leave the side unset.
  const std::optional<Ratio> none;
  const std::optional<Ratio> half = Ratio(0.5);

  auto all_none = FromValue<Maybe>::cast(Value::none());
  ASSERT_TRUE(all_none.has_value());
  EXPECT_EQ(all_none.value(), Maybe::splat(none));
  auto mixed = FromValue<Maybe>::cast(dict({{"left", Value::none()}, {"rest", percent(50)}}));
  ASSERT_TRUE(mixed.has_value());
  // The places are listed as left, top, right, bottom. Only left has its own key, so the other
  // three take 50% from rest.
  EXPECT_EQ(mixed.value(), (Maybe{none, half, half, half}));
  // An explicit none folds like any set place: it wins over the outer one.
  EXPECT_EQ(fold(mixed.value(), Maybe::splat(Ratio(1.0))), mixed.value());
  // The other direction: an inner value with nothing set takes all of the outer one, including its
  // explicit none on the left.
  EXPECT_EQ(fold(Maybe{}, mixed.value()), mixed.value());

  // Receives the inner optional, so it only has to tell none from a ratio; whether a side is set
  // at all is not its concern.
  auto to_value = [](const std::optional<Ratio>& place) {
    return place ? Value::from_ratio(*place) : Value::none();
  };
  // Four equal sides collapse to a single value here too, so the result is a bare none and not a
  // dictionary of four.
  EXPECT_EQ(written(sides_into_value(all_none.value(), to_value)), "none");
  EXPECT_EQ(written(sides_into_value(mixed.value(), to_value)),
            "(left: none, top: 50%, right: 50%, bottom: 50%)");

  using Records = Sides<std::optional<Value>>;
  // "paint" is no side key, so the dictionary itself becomes the value of all four sides.
  auto whole = FromValue<Records>::cast(dict({{"paint", Value::from_int(1)}}));
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(whole.value().all_equal());
  ASSERT_TRUE(whole.value().left.has_value());
  EXPECT_EQ(written(*whole.value().left), "(paint: 1)");
  // An empty dictionary is the exception to handing it over whole: it leaves all sides unset.
  EXPECT_EQ(FromValue<Records>::cast(dict({})).value(), Records{});
  // One side key is enough to have the dictionary read by sides. "paint" is then a leftover key
  // and an error, although the same key was accepted above.
  auto stray = FromValue<Records>::cast(dict({{"left", dict({})}, {"paint", pt(1)}}));
  ASSERT_FALSE(stray.has_value());
  EXPECT_EQ(stray.error().message,
            R"(unexpected key "paint", valid keys are "left", "top", "right", "bottom", "x", )"
            R"("y", and "rest")");
}

// Folding works place by place: the inner 2pt on the left and 50% at the bottom stay, while top
// and right take the outer 1pt.
TEST(PlacesFold, UnsetTakesOuterSetInnerWins) {
  const RelSides outer = RelSides::splat(rel_pt(1));
  RelSides inner;
  inner.left = rel_pt(2);
  inner.bottom = Rel::from_ratio(Ratio(0.5));
  EXPECT_EQ(debug(fold(inner, outer)), "Sides(left: 2.0pt, top: 1.0pt, right: 1.0pt, bottom: 50.0%)");
  // A place unset on both sides stays unset; folding invents no default.
  EXPECT_EQ(fold(inner, RelSides{}), inner);
  EXPECT_EQ(fold(RelSides{}, outer), outer);

  RelCorners radius;
  radius.top_right = rel_pt(3);
  EXPECT_EQ(debug(fold(radius, RelCorners::splat(rel_pt(1)))),
            "Corners(top_left: 1.0pt, top_right: 3.0pt, bottom_right: 1.0pt, bottom_left: 1.0pt)");
}

TEST(Places, EqualityHashAndMap) {
  Sides<int> sides{1, 2, 3, 4};
  EXPECT_FALSE(sides.all_equal());
  EXPECT_TRUE(Sides<int>::splat(7).all_equal());
  // The mapped type may differ from the source: ints go in, doubles come out. The parentheses keep
  // the commas of the braces from splitting the macro's arguments.
  EXPECT_EQ(sides.map([](int v) { return v * 2.0; }), (Sides<double>{2, 4, 6, 8}));
  // Each of the three comparisons counts.
  EXPECT_FALSE((Corners<int>{1, 1, 1, 2}.all_equal()));
  EXPECT_FALSE((Corners<int>{2, 1, 1, 1}.all_equal()));

  auto hash = [](const auto& value) {
    utils::StableHasher hasher;
    hash_into(hasher, value);
    return hasher.finish128();
  };
  EXPECT_EQ(hash(Sides<int>{1, 2, 3, 4}), hash(Sides<int>{1, 2, 3, 4}));
  // The same four numbers in reverse must hash apart, so the hash has to depend on which side
  // holds which value.
  EXPECT_NE(hash(Sides<int>{1, 2, 3, 4}), hash(Sides<int>{4, 3, 2, 1}));
}

// ---- Points and transforms ---------------------------------------------------------

Point at(double x, double y) { return {Abs::pt(x), Abs::pt(y)}; }

// Equal up to the rounding of cos and sin.
void expect_near(const Point& got, const Point& want) {
  // The tolerance is in points. Exact equality would fail after a quarter turn, as the cosine of
  // 90 degrees comes out near 6e-17 in doubles rather than zero. The point is printed because
  // to_pt alone shows one coordinate.
  EXPECT_NEAR(got.x.to_pt(), want.x.to_pt(), 1e-9) << debug(got);
  EXPECT_NEAR(got.y.to_pt(), want.y.to_pt(), 1e-9) << debug(got);
}

TEST(PointOps, ArithmeticMinMaxAndDebug) {
  EXPECT_EQ(at(1, 2) + at(3, 4), at(4, 6));
  EXPECT_EQ(at(1, 2) - at(3, 4), at(-2, -2));
  EXPECT_EQ(at(1, 2) * 2.0, at(2, 4));
  // max and min work per coordinate, so the result can be neither operand: (1, 5) and (3, 4) give
  // (3, 5) and (1, 4).
  EXPECT_EQ(at(1, 5).max(at(3, 4)), at(3, 5));
  EXPECT_EQ(at(1, 5).min(at(3, 4)), at(1, 4));
  EXPECT_EQ(debug(at(10, 20)), "Point(10.0pt, 20.0pt)");
  // Infinity minus infinity is zero, as everywhere in layout.
  const Point inf{Abs::inf(), Abs::inf()};
  // Plain floating point would give NaN here, which compares unequal even to itself.
  EXPECT_EQ(inf - inf, Point::zero());
}

TEST(TransformOps, IdentityTranslateRotate) {
  EXPECT_TRUE(Transform::identity().is_identity());
  EXPECT_FALSE(Transform::translate(Abs::pt(1), Abs::zero()).is_identity());
  EXPECT_FALSE(Transform::scale(Ratio(1.0), Ratio(-1.0)).is_identity());
  EXPECT_EQ(at(1, 2).transform(Transform::translate(Abs::pt(3), Abs::pt(4))), at(4, 6));
  // y grows downwards: a quarter turn takes the x axis onto the y axis.
  expect_near(at(1, 0).transform(Transform::rotate(Angle::deg(90))), at(0, 1));
  expect_near(at(0, 1).transform(Transform::rotate(Angle::deg(90))), at(-1, 0));
  // Unbounded coordinates map to zero rather than to NaN.
  EXPECT_EQ((Point{Abs::inf(), Abs::zero()}).transform(Transform::scale(Ratio(2), Ratio(2))),
            Point::zero());
}

TEST(TransformOps, RotateAt) {
  // The centre (10, 0) stays fixed and other points turn by their offset from it: (20, 0) has
  // offset (10, 0), which turns to (0, 10) and lands on (10, 10). For (10, 5) the offset (0, 5)
  // turns to (-5, 0), giving (5, 0).
  const Transform t = Transform::rotate_at(Angle::deg(90), at(10, 0));
  expect_near(at(10, 0).transform(t), at(10, 0));
  expect_near(at(20, 0).transform(t), at(10, 10));
  expect_near(at(10, 5).transform(t), at(5, 0));
  // The same as moving the centre to the origin, rotating and moving back.
  const Transform composed = Transform::translate(Abs::pt(10), Abs::zero())
                                 .pre_concat(Transform::rotate(Angle::deg(90)))
                                 .pre_concat(Transform::translate(Abs::pt(-10), Abs::zero()));
  expect_near(at(3, 7).transform(t), at(3, 7).transform(composed));
}

TEST(TransformOps, PreConcatAppliesTheArgumentFirst) {
  const Transform move = Transform::translate(Abs::pt(1), Abs::zero());
  const Transform scale = Transform::scale(Ratio(2), Ratio(2));
  // Scaling first gives 1 · 2 + 1 = 3; with the roles swapped in the next line, moving first gives
  // (1 + 1) · 2 = 4. Chains of pre_concat therefore read from last to first, as in the composed
  // rotation above.
  EXPECT_EQ(at(1, 0).transform(move.pre_concat(scale)), at(3, 0));
  EXPECT_EQ(at(1, 0).transform(scale.pre_concat(move)), at(4, 0));
  const Transform shear{Ratio(1), Ratio(0.5), Ratio(0.25), Ratio(1), Abs::pt(2), Abs::pt(3)};
  for (const Point& p : {at(0, 0), at(1, 0), at(0, 1), at(4, -2)}) {
    // Checks the order against applying the two transforms one after the other. All six numbers of
    // shear are non-zero and its skews differ, so a dropped or swapped term shows up.
    expect_near(p.transform(shear.pre_concat(move)), p.transform(move).transform(shear));
    expect_near(p.transform(move.pre_concat(shear)), p.transform(shear).transform(move));
  }
  EXPECT_EQ(Transform::identity().pre_concat(shear), shear);
  EXPECT_EQ(shear.pre_concat(Transform::identity()), shear);
}

// A missing inverse means that invert must return none. The rows with a zero scale and no skew
// still expect a result, which just reverses the move; the other axis's scale does not appear in
// it. Such results do not lead points back, so these rows have no place in the round-trip test
// below.
TEST(TransformOps, Invert) {
  struct Case {
    std::string_view name;
    Transform t;
    std::optional<Transform> inverse;
  };
  // Maps x to 2x + 8 and y to 4y + 8, so the inverse is x/2 − 4 and y/4 − 2. Powers of two keep
  // these numbers exact, which lets the loop compare with plain equality.
  const Transform scale_move{Ratio(2), Ratio(0), Ratio(0), Ratio(4), Abs::pt(8), Abs::pt(8)};
  const std::vector<Case> cases = {
      {"identity", Transform::identity(), Transform::identity()},
      {"scale and move", scale_move,
       Transform{Ratio(0.5), Ratio(0), Ratio(0), Ratio(0.25), Abs::pt(-4), Abs::pt(-2)}},
      {"zero scale in x", Transform{Ratio(0), Ratio(0), Ratio(0), Ratio(1), Abs::pt(3), Abs::pt(5)},
       Transform::translate(Abs::pt(-3), Abs::pt(-5))},
      {"zero scale in y", Transform{Ratio(2), Ratio(0), Ratio(0), Ratio(0), Abs::pt(3), Abs::pt(5)},
       Transform::translate(Abs::pt(-3), Abs::pt(-5))},
      // sx·sy − kx·ky = 1e-13.
      {"determinant below the limit", Transform{Ratio(1e-13), Ratio(0), Ratio(1e-20), Ratio(1)},
       std::nullopt},
      {"singular", Transform{Ratio(1), Ratio(2), Ratio(2), Ratio(4)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.t.invert(), c.inverse);
  }
}

TEST(TransformOps, InvertGeneralRoundTrips) {
  // Its determinant is 1 · 2 − 0.5 · (−0.25) = 2.125, well away from zero.
  const Transform general{Ratio(1), Ratio(0.5), Ratio(-0.25), Ratio(2), Abs::pt(7), Abs::pt(-3)};
  const std::vector<Transform> transforms = {
      general,
      Transform::rotate_at(Angle::deg(30), at(5, 9)),
      Transform::rotate(Angle::deg(-45)).pre_concat(Transform::scale(Ratio(3), Ratio(0.5))),
  };
  for (const Transform& t : transforms) {
    auto inverse = t.invert();
    // Must stop the test on failure, since the loop below dereferences the optional.
    ASSERT_TRUE(inverse.has_value());
    for (const Point& p : {at(0, 0), at(1, 2), at(-30, 12.5)}) {
      expect_near(p.transform(t).transform(*inverse), p);
    }
  }
  // A small determinant above the limit still inverts.
  const Transform small{Ratio(1e-11), Ratio(0), Ratio(1e-20), Ratio(1)};
  ASSERT_TRUE(small.invert().has_value());
  // The determinant is 1e-11, a hundred times the 1e-13 refused above, so the limit lies between
  // them. The inverse's sx is 1 / 1e-11 = 1e11, where neighbouring doubles are about 1.5e-5 apart,
  // hence the wide tolerance.
  EXPECT_NEAR(small.invert()->sx.get(), 1e11, 1e-3);
}

TEST(Geometry, SizeIsAxesOfAbs) {
  const Size size{Abs::mm(210), Abs::mm(297)};
  // Raw units are 360 to the millimetre: 210 · 360 = 75600 and 297 · 360 = 106920. The products
  // are whole numbers, so they are compared exactly.
  EXPECT_EQ(size.x.to_raw(), 75600.0);
  EXPECT_EQ(size.y.to_raw(), 106920.0);
}

}  // namespace geometry_test
}  // namespace selvo::library
