/*
 * Checks the circular, inverse and hyperbolic functions at exact points, at infinities and NaN,
 * and outside their domains. Functions that can fail return a result, which is unwrapped with
 * value() or handed to fails_with with the parameter to blame; the others return a double
 * directly. Expected values are compared without a tolerance, so they are tied to the rounding of
 * the math library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "calc_test_support.hpp"
#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc {
namespace calc_trig_test {

using testing::fails_with;
using testing::Place;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

TEST(CalcTrig, DirectFunctionsTakeRadians) {
  EXPECT_EQ(sin(0.0), 0.0);
  EXPECT_EQ(cos(0.0), 1.0);
  EXPECT_EQ(sin(1.5), std::sin(1.5));
  // The value of this platform's C library, bit for bit.
  EXPECT_EQ(sin(1.5), 0.9974949866040544);
  EXPECT_EQ(cos(kPi), -1.0);
  // kPi / 4 is rounded, and the tangent comes out as the double just below 1.0.
  EXPECT_EQ(tan(kPi / 4), 0.9999999999999999);
  // An int argument is radians too, widened to the nearest double.
  EXPECT_EQ(sin(as_float(std::int64_t{3})), std::sin(3.0));
  for (const double x : {kInf, -kInf, kNaN}) {
    EXPECT_TRUE(std::isnan(sin(x)));
    EXPECT_TRUE(std::isnan(cos(x)));
    EXPECT_TRUE(std::isnan(tan(x)));
  }
}

TEST(CalcTrig, InverseFunctionsGiveRadiansNeverNaN) {
  EXPECT_EQ(asin(std::int64_t{1}).value(), kPi / 2);
  EXPECT_EQ(asin(-1.0).value(), -kPi / 2);
  EXPECT_EQ(acos(std::int64_t{-1}).value(), kPi);
  EXPECT_EQ(acos(1.0).value(), 0.0);
  // The inverse functions turn NaN into 0.0, while the direct ones above pass it through.
  EXPECT_EQ(asin(kNaN).value(), 0.0);
  EXPECT_EQ(acos(kNaN).value(), 0.0);
  EXPECT_EQ(atan(std::int64_t{1}), kPi / 4);
  EXPECT_EQ(atan(kInf), kPi / 2);
  EXPECT_EQ(atan(kNaN), 0.0);
  for (const Num& v : {Num(1.0001), Num(std::int64_t{2}), Num(-kInf)}) {
    EXPECT_TRUE(fails_with(asin(v), message::kNotUnitRange, Place{"value"}));
    EXPECT_TRUE(fails_with(acos(v), message::kNotUnitRange, Place{"value"}));
  }
}

TEST(CalcTrig, Atan2TakesXFirst) {
  EXPECT_EQ(atan2(std::int64_t{1}, std::int64_t{1}), kPi / 4);
  // x = 0 and y = 1 point straight up, hence pi / 2. std::atan2 takes y first, so forwarding the
  // arguments unswapped would give 0.0.
  EXPECT_EQ(atan2(std::int64_t{0}, std::int64_t{1}), kPi / 2);
  EXPECT_EQ(atan2(std::int64_t{1}, std::int64_t{0}), 0.0);
  EXPECT_EQ(atan2(std::int64_t{0}, std::int64_t{0}), 0.0);
  // With x = -2 and y = -3 the angle is atan(1.5) - pi, about -2.1588. Swapped arguments would
  // give about -2.5536, which passes both range checks below, so only the exact comparison proves
  // the order.
  const double third_quadrant = atan2(std::int64_t{-2}, std::int64_t{-3});
  EXPECT_EQ(third_quadrant, -2.158798930342464);
  EXPECT_GT(third_quadrant, -kPi);
  EXPECT_LT(third_quadrant, -kPi / 2);
  EXPECT_EQ(atan2(kNaN, 1.0), 0.0);
}

TEST(CalcTrig, HyperbolicFunctions) {
  EXPECT_EQ(sinh(0.0), 0.0);
  EXPECT_EQ(cosh(0.0), 1.0);
  EXPECT_EQ(cosh(1000.0), kInf);
  EXPECT_EQ(sinh(-1000.0), -kInf);
  EXPECT_EQ(tanh(1000.0), 1.0);
  EXPECT_EQ(asinh(1.0), 0.881373587019543);
  EXPECT_EQ(cosh(1.5), 2.352409615243247);
  EXPECT_EQ(acosh(1.0).value(), 0.0);
  EXPECT_TRUE(std::isnan(acosh(kNaN).value()));
  EXPECT_EQ(atanh(0.5).value(), 0.5493061443340548);
  EXPECT_TRUE(std::isnan(atanh(kNaN).value()));
  EXPECT_TRUE(fails_with(acosh(0.5), "value must be greater than or equal to 1", Place{"value"}));
  // atanh is infinite at 1 and -1, so the ends are excluded, unlike for asin and acos, which
  // accept them.
  for (const double v : {1.0, -1.0, 2.0, -kInf}) {
    EXPECT_TRUE(fails_with(atanh(v), "value must be between -1 and 1 (exclusive)",
                           Place{"value"}))
        << v;
  }
}

}  // namespace calc_trig_test
}  // namespace selvo::library::calc
