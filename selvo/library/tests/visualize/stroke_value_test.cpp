// Strokes, colours and gradients as values: the `+` of a length and a
// paint, text forms, equality and hashes through the value type.

#include "selvo/library/visualize/stroke_value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace stroke_value_test {

Value pt(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }

// Each call builds a new gradient, which the inequality check at the end of EqualityAndHash needs
// in order to compare two separate ones.
Gradient red_to_blue() {
  return Gradient(LinearGradient{{{Color(colors::kRed), Ratio(0)}, {Color(colors::kBlue), Ratio(1)}},
                                 Angle::zero(), ProcessColorSpace::Oklab, std::nullopt, true});
}

TEST(StrokeValue, LengthPlusPaint) {
  const std::vector<Value> paints = {Value::from_color(Color(colors::kRed)),
                                     Value::from_gradient(red_to_blue())};
  for (const Value& paint : paints) {
    for (bool length_first : {true, false}) {
      auto sum = length_first ? ops::add(pt(2), paint) : ops::add(paint, pt(2));
      // The sum is a result that may hold an error, so it is checked before being dereferenced,
      // with the paint's text to tell which round failed.
      ASSERT_TRUE(sum) << repr(paint);
      const Stroke<Length>* stroke = stroke_of(*sum);
      ASSERT_NE(stroke, nullptr);
      EXPECT_EQ(stroke->thickness, Length::from_abs(Abs::pt(2)));
      // Expected to hold for the gradient as well: a paint taken from the same gradient value
      // compares equal here, while two gradient values built separately do not.
      EXPECT_EQ(stroke->paint, paint_of(paint));
      // A sum sets just thickness and paint. The others have to stay unset, as any of them would
      // switch the text form from "2pt + ..." to the parenthesised one.
      EXPECT_FALSE(stroke->cap || stroke->join || stroke->dash || stroke->miter_limit);
      EXPECT_EQ(std::string(sum->ty().long_name()), "stroke");
    }
  }
  EXPECT_EQ(repr(*ops::add(pt(2), Value::from_color(Color(colors::kRed)))),
            "2pt + rgb(\"#ff4136\")");
  // An integer is no paint, so this addition must give an error and not a stroke.
  EXPECT_FALSE(ops::add(pt(2), Value::from_int(1)));
}

TEST(StrokeValue, Repr) {
  struct Case {
    Stroke<Length> stroke;
    const char* text;
  };
  Stroke<Length> round;
  round.cap = LineCap::Round;
  Stroke<Length> miter;
  miter.miter_limit = 2.0;
  Stroke<Length> dashed;
  dashed.dash = std::optional<LengthDashPattern>(
      LengthDashPattern{{Length::from_abs(Abs::pt(3))}, Length::zero()});
  Stroke<Length> none;
  none.dash = std::optional<LengthDashPattern>();
  none.paint = Paint(colors::kRed);
  Stroke<Length> thick;
  thick.thickness = Length::from_abs(Abs::pt(2));
  // With nothing but thickness and paint involved the text is the short form, and an entirely
  // unset stroke prints as "1pt + black". Once a cap, miter limit or dash is set, the text becomes
  // a parenthesised list that names the set properties alone, so `round` shows no thickness or
  // paint. A dash set to no pattern still appears, as "none".
  const std::vector<Case> cases = {
      {Stroke<Length>{}, "1pt + black"},
      {thick, "2pt"},
      {round, "(cap: \"round\")"},
      {miter, "(miter-limit: 2.0)"},
      {dashed, "(dash: (array: (3pt), phase: 0pt))"},
      {none, "(paint: rgb(\"#ff4136\"), dash: none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(repr(stroke_into_value(c.stroke)), c.text);
}

TEST(StrokeValue, EqualityAndHash) {
  // The order of the operands must leave no trace in the stroke, neither in equality nor in the
  // hash.
  Value a = *ops::add(pt(2), Value::from_color(Color(colors::kRed)));
  Value b = *ops::add(Value::from_color(Color(colors::kRed)), pt(2));
  EXPECT_EQ(a, b);
  utils::StableHasher ha, hb;
  hash_into(ha, a);
  hash_into(hb, b);
  EXPECT_EQ(ha.finish128(), hb.finish128());
  EXPECT_NE(a, *ops::add(pt(3), Value::from_color(Color(colors::kRed))));

  // Both have the same lightness and differ in alpha alone, which must be enough to make them
  // unequal and must show in the text as a second percentage.
  Value luma = Value::from_color(Color(ProcessColor::luma(0.5f)));
  Value luma_alpha = Value::from_color(Color(ProcessColor::luma(0.5f, 0.2f)));
  EXPECT_NE(luma, luma_alpha);
  EXPECT_EQ(repr(luma_alpha), "luma(50%, 20%)");
  // A gradient equals nothing, not even one made the same way.
  EXPECT_NE(Value::from_gradient(red_to_blue()), Value::from_gradient(red_to_blue()));
}

// Every property reads as a value, auto while unset; other names are no
// fields.
TEST(StrokeValue, Fields) {
  const Value red = Value::from_color(Color(colors::kRed));
  Stroke<Length> full;
  full.paint = Paint(colors::kRed);
  full.thickness = Length::from_abs(Abs::pt(2));
  full.cap = LineCap::Round;
  full.join = LineJoin::Bevel;
  full.dash = std::optional<LengthDashPattern>(
      LengthDashPattern{{LineWidth{}, Length::from_abs(Abs::pt(3))}, Length::from_abs(Abs::pt(1))});
  full.miter_limit = 2.0;
  // Its dash is set to no pattern and reads as "none", while the untouched dash of `empty` reads
  // as "auto".
  Stroke<Length> solid;
  solid.dash = std::optional<LengthDashPattern>();
  struct Case {
    // Points at the strokes declared around this table, which stay alive until the loop is done.
    const Stroke<Length>* stroke;
    std::string_view name;
    std::string expected;
  };
  const Stroke<Length> empty;
  // Fields are compared through their text, so the expected strings also fix how each property
  // converts: a line-width dash entry becomes "dot", and caps and joins become quoted names.
  const Case cases[] = {
      {&full, "paint", repr(red)},
      {&full, "thickness", "2pt"},
      {&full, "cap", "\"round\""},
      {&full, "join", "\"bevel\""},
      {&full, "dash", "(array: (\"dot\", 3pt), phase: 1pt)"},
      {&full, "miter-limit", "2.0"},
      {&solid, "dash", "none"},
      {&empty, "paint", "auto"},
      {&empty, "thickness", "auto"},
      {&empty, "cap", "auto"},
      {&empty, "join", "auto"},
      {&empty, "dash", "auto"},
      {&empty, "miter-limit", "auto"},
  };
  for (const Case& c : cases) {
    std::optional<Value> field = stroke_field(*c.stroke, c.name);
    ASSERT_TRUE(field) << c.name;
    EXPECT_EQ(repr(*field), c.expected) << c.name;
  }
  EXPECT_FALSE(stroke_field(full, "color"));
  // Field names are spelled with a hyphen, so the underscore form is refused.
  EXPECT_FALSE(stroke_field(full, "miter_limit"));
}

}  // namespace stroke_value_test
}  // namespace selvo::library
