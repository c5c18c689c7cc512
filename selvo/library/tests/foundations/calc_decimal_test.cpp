// The decimal paths of the calculation module.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "calc_test_support.hpp"
#include "selvo/library/foundations/calc.hpp"
#include "selvo/library/foundations/decimal.hpp"

namespace selvo::library::calc {
namespace calc_decimal_test {

using testing::dec;
using testing::fails_mixing_decimal_and_float;
using testing::fails_with;
using testing::kCall;
using testing::Place;
using testing::same;

constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int64_t>::max();
// This is 2^96 - 1, the largest decimal, so any step that would grow it has to fail.
constexpr std::string_view kLargest = "79228162514264337593543950335";

// These three build the same number type from a decimal, an integer or a float, so a test can mix
// kinds in one call.
DecNum d(std::string_view text) { return DecNum(dec(text)); }
DecNum i(std::int64_t value) { return DecNum(value); }
DecNum f(double value) { return DecNum(value); }

TEST(CalcDecimal, ZeroTestIgnoresScaleAndSign) {
  EXPECT_TRUE(is_zero(d("0.00")));
  EXPECT_TRUE(is_zero(d("-0")));
  EXPECT_FALSE(is_zero(d("0.0000000000000000000000000001")));
  EXPECT_TRUE(is_zero(f(-0.0)));
  // NaN compares unequal to everything, zero included.
  EXPECT_FALSE(is_zero(f(std::numeric_limits<double>::quiet_NaN())));
}

TEST(CalcDecimal, Powers) {
  EXPECT_TRUE(same(pow(d("2.5"), std::int64_t{2}), d("6.25")));
  // A negative exponent takes the reciprocal: 1 / 2^2 = 0.25. Zero has none, so 0 to the power of
  // -1 is reported as too large.
  EXPECT_TRUE(same(pow(d("2"), std::int64_t{-2}), d("0.25")));
  EXPECT_TRUE(same(pow(d("-1.5"), std::int64_t{3}), d("-3.375")));
  EXPECT_TRUE(same(pow(d("7.5"), std::int64_t{0}), d("1")));
  EXPECT_TRUE(fails_with(pow(d("0"), std::int64_t{-1}), message::kTooLarge, kCall));
  // 10^29 exceeds the largest decimal, about 7.9 * 10^28.
  EXPECT_TRUE(fails_with(pow(d("10"), std::int64_t{29}), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_mixing_decimal_and_float(pow(d("2"), 0.5)));
  // An exponent of 0.0 does not short-cut to one: the mix of kinds is still refused.
  EXPECT_TRUE(fails_mixing_decimal_and_float(pow(d("2"), 0.0)));
  // The zero test and the exponent checks come before the kinds are mixed.
  EXPECT_TRUE(fails_with(pow(d("0.00"), std::int64_t{0}), "zero to the power of zero is undefined"));
  EXPECT_TRUE(fails_with(pow(d("0.00"), -0.0), "zero to the power of zero is undefined"));
  // 2^31 is one more than a signed 32-bit integer can hold, and the error points at the exponent
  // instead of the call.
  EXPECT_TRUE(fails_with(pow(d("2"), std::int64_t{1} << 31), "exponent is too large",
                         Place{"exponent"}));
}

TEST(CalcDecimal, AbsoluteValueKeepsTheScale) {
  EXPECT_TRUE(same(DecNum(abs(dec("-342.440"))), d("342.440")));
  EXPECT_TRUE(same(DecNum(abs(dec(kLargest))), d(kLargest)));
}

TEST(CalcDecimal, RoundingToIntegers) {
  EXPECT_EQ(floor(d("-3.14")).value(), -4);
  EXPECT_EQ(ceil(d("-3.14")).value(), -3);
  EXPECT_EQ(trunc(d("-3.14")).value(), -3);
  EXPECT_EQ(floor(d("3.99")).value(), 3);
  EXPECT_EQ(ceil(d("3.01")).value(), 4);
  EXPECT_EQ(floor(d("-9223372036854775808")).value(), kIntMin);
  // The range applies to the rounded result, not to the input. Truncation drops the .5 and lands
  // exactly on the minimum, while floor would go one lower, to -9223372036854775809, and fails.
  // The upper end mirrors this with floor and ceil.
  EXPECT_EQ(trunc(d("-9223372036854775808.5")).value(), kIntMin);
  EXPECT_EQ(floor(d("9223372036854775807.9")).value(), kIntMax);
  EXPECT_TRUE(fails_with(floor(d("-9223372036854775808.5")), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(ceil(d("9223372036854775807.1")), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(trunc(d(kLargest)), message::kTooLarge, kCall));
}

TEST(CalcDecimal, FractionalPart) {
  EXPECT_TRUE(same(fract(d("234.23949211")), d("0.23949211")));
  // The sign of the value stays with the fraction, as -3.25 minus its truncation -3 is -0.25.
  EXPECT_TRUE(same(fract(d("-3.25")), d("-0.25")));
  EXPECT_TRUE(same(fract(d("5")), d("0")));
}

TEST(CalcDecimal, Rounding) {
  // Halves round away from zero, so -6.5 gives -7 and not -6.
  EXPECT_TRUE(same(round(d("-6.5")), d("-7")));
  EXPECT_TRUE(same(round(d("7.123456789"), 6), d("7.123457")));
  EXPECT_TRUE(same(round(d("3333.45"), -2), d("3300")));
  EXPECT_TRUE(same(round(d("1.5"), 3), d("1.5")));
  // Digits are saturated to 32 bits: a huge count leaves the value as is,
  // a hugely negative one gives zero with the value's sign.
  EXPECT_TRUE(same(round(d("1.25"), std::int64_t{1} << 40), d("1.25")));
  EXPECT_TRUE(same(round(d("-5"), -(std::int64_t{1} << 40)), d("-0")));
  // Rounding to tens would turn the final 335 into 340, past the largest decimal.
  EXPECT_TRUE(fails_with(round(d(kLargest), -1), message::kTooLarge, kCall));
}

TEST(CalcDecimal, DivisionAndRemainders) {
  struct Case {
    DecNum a;
    DecNum b;
    DecNum rem;
    DecNum div_euclid;
    DecNum rem_euclid;
    std::int64_t quo;
  };
  // The rows with negative numbers tell the operations apart. For -7 and -2 the exact quotient is
  // 3.5: quo floors it to 3, while div_euclid gives 4, because 4 * -2 + 1 = -7 leaves a remainder
  // that is not negative. The plain remainder follows the sign of the dividend, here -1.
  const std::vector<Case> cases = {
      {d("7.5"), i(2), d("1.5"), d("3"), d("1.5"), 3},
      {i(2), d("7.5"), d("2.0"), d("0"), d("2.0"), 0},
      {d("1.75"), d("0.5"), d("0.25"), d("3"), d("0.25"), 3},
      {d("-7"), d("2"), d("-1"), d("-4"), d("1"), -4},
      {d("-7"), d("-2"), d("-1"), d("4"), d("1"), 3},
      {d("7"), d("-2"), d("1"), d("-3"), d("1"), -4},
      {d("3.46"), d("0.5"), d("0.46"), d("6"), d("0.46"), 6},
  };
  for (const Case& c : cases) {
    // The row number is the distance from the start of the vector, so the loop must bind by
    // reference; the address of a copy would give no valid index.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - cases.data()));
    EXPECT_TRUE(same(rem(c.a, c.b), c.rem));
    EXPECT_TRUE(same(div_euclid(c.a, c.b), c.div_euclid));
    EXPECT_TRUE(same(rem_euclid(c.a, c.b), c.rem_euclid));
    EXPECT_EQ(quo(c.a, c.b).value(), c.quo);
  }
  // quo has to fit a 64-bit integer, whereas div_euclid stays decimal and fails only because
  // dividing by 0.5 doubles the largest value.
  EXPECT_TRUE(fails_with(quo(d(kLargest), d("0.1")), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(div_euclid(d(kLargest), d("0.5")), message::kTooLarge, kCall));
}

TEST(CalcDecimal, DecimalMeetingFloat) {
  EXPECT_TRUE(fails_mixing_decimal_and_float(rem(d("7.5"), f(2.0))));
  EXPECT_TRUE(fails_mixing_decimal_and_float(div_euclid(f(7.5), d("2"))));
  EXPECT_TRUE(fails_mixing_decimal_and_float(rem_euclid(d("7.5"), f(2.0))));
  EXPECT_TRUE(fails_mixing_decimal_and_float(quo(d("7.5"), f(2.0))));
  // The divisor test comes first.
  for (const DecNum& zero : {f(0.0), d("0.00"), i(0)}) {
    EXPECT_TRUE(fails_with(rem(d("7.5"), zero), message::kDivisorZero, Place{"divisor"}));
    EXPECT_TRUE(fails_with(quo(d("7.5"), zero), message::kDivisorZero, Place{"divisor"}));
  }
  EXPECT_TRUE(fails_with(rem(f(7.5), d("0")), message::kDivisorZero, Place{"divisor"}));
}

TEST(CalcDecimal, Clamp) {
  EXPECT_TRUE(same(clamp(d("5.45"), i(2), d("45.9")), d("5.45")));
  EXPECT_TRUE(same(clamp(d("5.45"), d("6.75"), i(12)), d("6.75")));
  EXPECT_TRUE(same(clamp(i(50), d("6.75"), i(12)), d("12")));
  // One decimal among the three is enough to make the result decimal, even when the integer value
  // is returned unchanged in size.
  EXPECT_TRUE(same(clamp(i(5), i(2), d("12")), d("5")));
  // The value 5 lies within the bounds, but a float next to a decimal is refused wherever it
  // stands.
  EXPECT_TRUE(fails_mixing_decimal_and_float(clamp(i(5), d("1"), f(9.0))));
  EXPECT_TRUE(fails_mixing_decimal_and_float(clamp(f(5.0), d("1"), d("9"))));
  EXPECT_TRUE(fails_with(clamp(i(5), d("10"), i(0)), "max must be greater than or equal to min",
                         Place{"max"}));
  // min and max alone decide the test: a float value does not skip it.
  EXPECT_TRUE(fails_with(clamp(f(5.0), d("10"), d("0.5")),
                         "max must be greater than or equal to min", Place{"max"}));
}

}  // namespace calc_decimal_test
}  // namespace selvo::library::calc
