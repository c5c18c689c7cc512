// The casts of colour arguments and their messages.

#include "selvo/library/visualize/color_casts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/library/foundations/value.hpp"

namespace selvo::library {
namespace color_casts_test {

Value ratio(double r) { return Value::from_ratio(Ratio(r)); }
Value red() { return Value::from_color(Color(colors::kRed)); }
Value pair(Value a, Value b) { return Value::from_array(Array{std::move(a), std::move(b)}); }

template <class T>
std::string error_of(const Value& v) {
  auto cast = FromValue<T>::cast(v);
  return cast ? "" : cast.error().message;
}

TEST(ColorCasts, Components) {
  EXPECT_EQ(FromValue<Component>::cast(Value::from_int(255))->v, 1.0);
  EXPECT_EQ(FromValue<Component>::cast(Value::from_int(0))->v, 0.0);
  EXPECT_EQ(FromValue<Component>::cast(ratio(0.5))->v, 0.5);
  EXPECT_EQ(FromValue<ChromaComponent>::cast(ratio(0.5))->v, 0.2);
  EXPECT_EQ(FromValue<ChromaComponent>::cast(Value::from_float(0.15))->v, 0.15);
  EXPECT_EQ(FromValue<Weight>::cast(Value::from_int(7))->v, 7.0);
  struct Case {
    std::string message;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {error_of<Component>(Value::from_int(256)), "number must be between 0 and 255"},
      {error_of<Component>(Value::from_int(-1)), "number must be between 0 and 255"},
      {error_of<Component>(ratio(1.01)), "ratio must be between 0% and 100%"},
      {error_of<RatioComponent>(ratio(-0.1)), "ratio must be between 0% and 100%"},
      {error_of<Component>(Value::from_str(Str("x"))), "expected integer or ratio, found string"},
      {error_of<RatioComponent>(Value::from_int(1)), "expected ratio, found integer"},
      {error_of<ChromaComponent>(Value::from_str(Str("x"))), "expected float or ratio, found string"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);
}

TEST(ColorCasts, ColoursAndPairs) {
  auto weighted = FromValue<WeightedColor>::cast(pair(red(), ratio(0.7)));
  ASSERT_TRUE(weighted);
  EXPECT_EQ(weighted->weight, 0.7);
  EXPECT_EQ(FromValue<WeightedColor>::cast(red())->weight, 1.0);
  Value three = Value::from_array(Array{red(), ratio(0.1), ratio(0.2)});
  EXPECT_EQ(error_of<WeightedColor>(three), "expected a color or color-weight pair");
  EXPECT_EQ(error_of<WeightedColor>(ratio(0.5)), "expected color or array, found ratio");

  auto ink = std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName("Ink"), colors::kBlue});
  Value spot = Value::from_color(Color(*ink->tint(0.5)));
  EXPECT_EQ(error_of<ProcessColor>(spot), "spot color found where process color is required");
  EXPECT_EQ(*FromValue<ProcessColor>::cast(red()), colors::kRed);

  auto stop = FromValue<GradientStop>::cast(pair(red(), ratio(0.25)));
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->offset->get(), 0.25);
  EXPECT_FALSE(FromValue<GradientStop>::cast(red())->offset);

  EXPECT_EQ(*FromValue<RelativeTo>::cast(Value::from_str(Str("parent"))), RelativeTo::Parent);
  EXPECT_FALSE(FromValue<RelativeTo>::cast(Value::from_str(Str("page"))));
  EXPECT_TRUE(std::holds_alternative<Angle>(
      *FromValue<RatioOrAngle>::cast(Value::from_angle(Angle::deg(90)))));
}

}  // namespace color_casts_test
}  // namespace selvo::library
