/*
 * Checks absolute value, rounding and the division functions at the points where plain arithmetic
 * goes wrong: the ends of the 64-bit range, signed zero, infinities and NaN. Operands are built as
 * an int or a float by two small helpers, so a table row states the kind of its inputs and of its
 * expected result. Successful results go through same or value(), failures through fails_with,
 * which takes the message together with the place it points at, either the whole call or a named
 * argument.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "calc_test_support.hpp"
#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc {
namespace calc_division_test {

using testing::fails_with;
using testing::kCall;
using testing::Place;
using testing::same;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int64_t>::max();
constexpr Place kDivisor{"divisor"};

DecNum i(std::int64_t value) { return DecNum(value); }
DecNum f(double value) { return DecNum(value); }

TEST(CalcAbs, Numbers) {
  EXPECT_EQ(abs(std::int64_t{-5}).value(), 5);
  EXPECT_EQ(abs(kIntMax).value(), kIntMax);
  // -kIntMax is the lowest int whose magnitude still fits. One step further down, 2^63 exceeds
  // kIntMax by one, and that failure names the argument rather than the call.
  EXPECT_EQ(abs(-kIntMax).value(), kIntMax);
  EXPECT_TRUE(fails_with(abs(kIntMin), message::kTooLarge, Place{"value"}));
  EXPECT_EQ(abs(-2.5), 2.5);
  // -0.0 == 0.0 holds, so an equality check could not tell whether the sign was dropped; signbit
  // can.
  EXPECT_FALSE(std::signbit(abs(-0.0)));
  EXPECT_EQ(abs(-kInf), kInf);
  EXPECT_TRUE(std::isnan(abs(kNaN)));
}

// A length passes when at least one of its two parts is zero. With both parts set it is refused
// even if both are positive, as {1.0, 1.0} shows.
TEST(CalcAbs, LengthsWithOnePartOnly) {
  EXPECT_EQ(abs(LengthParts{-42.5, 0.0}).value(), (LengthParts{42.5, 0.0}));
  EXPECT_EQ(abs(LengthParts{0.0, -2.0}).value(), (LengthParts{0.0, 2.0}));
  EXPECT_EQ(abs(LengthParts{0.0, 0.0}).value(), (LengthParts{0.0, 0.0}));
  EXPECT_TRUE(fails_with(abs(LengthParts{1.0, 1.0}), "cannot take absolute value of this length",
                         Place{"value"}));
}

TEST(CalcRounding, ToIntegers) {
  struct Case {
    DecNum value;
    std::int64_t floor;
    std::int64_t ceil;
    std::int64_t trunc;
  };
  // The last row is 2^63 - 1024, the largest double below 2^63, because doubles are 1024 apart
  // there. The int kIntMin passes through unchanged, while NaN turns into 0 instead of failing.
  const std::vector<Case> cases = {
      {i(3), 3, 3, 3},
      {i(kIntMin), kIntMin, kIntMin, kIntMin},
      {f(3.14), 3, 4, 3},
      {f(-3.7), -4, -3, -3},
      {f(-0.5), -1, 0, 0},
      {f(kNaN), 0, 0, 0},
      {f(9223372036854774784.0), 9223372036854774784, 9223372036854774784,
       9223372036854774784},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(floor(c.value).value(), c.floor);
    EXPECT_EQ(ceil(c.value).value(), c.ceil);
    EXPECT_EQ(trunc(c.value).value(), c.trunc);
  }
  // The test is on the magnitude: -2^63 fails although that int exists.
  for (const double x : {1e19, 9223372036854775808.0, -9223372036854775808.0, kInf, -kInf}) {
    EXPECT_TRUE(fails_with(floor(f(x)), message::kTooLarge, kCall)) << x;
    EXPECT_TRUE(fails_with(ceil(f(x)), message::kTooLarge, kCall)) << x;
    EXPECT_TRUE(fails_with(trunc(f(x)), message::kTooLarge, kCall)) << x;
  }
}

TEST(CalcRounding, FractionalPart) {
  EXPECT_TRUE(same(fract(i(3)), i(0)));
  // The expected value is computed by the same subtraction, because -3.1 has no exact binary form
  // and the literal -0.1 would be a different double. The result keeps the sign of the operand.
  EXPECT_TRUE(same(fract(f(-3.1)), f(-3.1 - -3.0)));
  EXPECT_LT(std::get<double>(fract(f(-3.1))), 0.0);
  EXPECT_TRUE(same(fract(f(2.5)), f(0.5)));
  EXPECT_TRUE(same(fract(f(kInf)), f(kNaN)));
}

// One row per operand pair: rem, div-euclid, rem-euclid, quo.
struct DivisionCase {
  DecNum a;
  DecNum b;
  DecNum rem;
  DecNum div_euclid;
  DecNum rem_euclid;
  // An int even when the operands are floats, unlike the other results.
  std::int64_t quo;
};

TEST(CalcDivision, SignsOfQuotientAndRemainder) {
  // Take -7 by 3: rem keeps the dividend's sign and gives -1; rem-euclid adds |b| to reach 2,
  // which makes div-euclid -3, since 3 * -3 + 2 = -7. quo rounds down, so it parts from div-euclid
  // when the divisor is negative and the division is inexact: 7 by -3 gives -3 against -2.
  const std::vector<DivisionCase> cases = {
      {i(7), i(3), i(1), i(2), i(1), 2},
      {i(7), i(-3), i(1), i(-2), i(1), -3},
      {i(-7), i(3), i(-1), i(-3), i(2), -3},
      {i(-7), i(-3), i(-1), i(3), i(2), 2},
      {i(6), i(-3), i(0), i(-2), i(0), -2},
      {i(14), i(5), i(4), i(2), i(4), 2},
      {i(-14), i(5), i(-4), i(-3), i(1), -3},
      {i(0), i(-5), i(0), i(0), i(0), 0},
      // The smallest int as a divisor: |b| does not fit, the sum wraps back.
      {i(-1), i(kIntMin), i(-1), i(1), i(kIntMax), 0},
      {i(kIntMin), i(kIntMin), i(0), i(1), i(0), 1},
      {i(kIntMax), i(kIntMin), i(kIntMax), i(0), i(kIntMax), -1},
      {i(kIntMin), i(1), i(0), i(kIntMin), i(0), kIntMin},
      // Floats, and ints widened to floats.
      {f(1.75), f(0.5), f(0.25), f(3.0), f(0.25), 3},
      {f(-1.75), f(0.5), f(-0.25), f(-4.0), f(0.25), -4},
      {f(1.75), f(-0.5), f(0.25), f(-3.0), f(0.25), -4},
      {f(-1.75), f(-0.5), f(-0.25), f(4.0), f(0.25), 3},
      {i(7), f(2.0), f(1.0), f(3.0), f(1.0), 3},
      {f(3.46), f(0.5), f(std::fmod(3.46, 0.5)), f(6.0), f(std::fmod(3.46, 0.5)), 6},
  };
  for (const DivisionCase& c : cases) {
    // The row number is a pointer difference, so c has to stay a reference into cases; for a copy
    // the subtraction would mean nothing.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - cases.data()));
    EXPECT_TRUE(same(rem(c.a, c.b), c.rem));
    EXPECT_TRUE(same(div_euclid(c.a, c.b), c.div_euclid));
    EXPECT_TRUE(same(rem_euclid(c.a, c.b), c.rem_euclid));
    EXPECT_EQ(quo(c.a, c.b).value(), c.quo);
  }
}

TEST(CalcDivision, SmallestIntByMinusOne) {
  // The quotient 2^63 does not fit, but the remainder is exactly 0, so only the two quotient
  // functions fail. The built-in % is undefined for this pair, so a remainder cannot simply rely
  // on it.
  EXPECT_TRUE(same(rem(i(kIntMin), i(-1)), i(0)));
  EXPECT_TRUE(same(rem_euclid(i(kIntMin), i(-1)), i(0)));
  EXPECT_TRUE(fails_with(div_euclid(i(kIntMin), i(-1)), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(quo(i(kIntMin), i(-1)), message::kTooLarge, kCall));
}

TEST(CalcDivision, ZeroDivisorIsReportedAtTheDivisor) {
  for (const DecNum& zero : {i(0), f(0.0), f(-0.0)}) {
    EXPECT_TRUE(fails_with(rem(i(7), zero), message::kDivisorZero, kDivisor));
    EXPECT_TRUE(fails_with(div_euclid(f(7.0), zero), message::kDivisorZero, kDivisor));
    EXPECT_TRUE(fails_with(rem_euclid(i(7), zero), message::kDivisorZero, kDivisor));
    EXPECT_TRUE(fails_with(quo(i(7), zero), message::kDivisorZero, kDivisor));
  }
  // A NaN divisor is not zero.
  EXPECT_TRUE(same(rem(i(7), f(kNaN)), f(kNaN)));
}

TEST(CalcDivision, FloatQuotientsBecomeInts) {
  EXPECT_EQ(quo(f(kNaN), f(1.0)).value(), 0);
  EXPECT_EQ(quo(f(-0.5), f(1.0)).value(), -1);
  // 1e310 is past the range of a double, so the quotient is already infinite before it is turned
  // into an int. 1.0 by 5e-324 ends the same way.
  EXPECT_TRUE(fails_with(quo(f(1e300), f(1e-10)), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(quo(f(1.0), f(5e-324)), message::kTooLarge, kCall));
}

TEST(CalcDivision, InfinitiesAndNaNInFloatArithmetic) {
  EXPECT_TRUE(same(rem(f(kInf), f(2.0)), f(kNaN)));
  EXPECT_TRUE(same(rem(f(5.0), f(kInf)), f(5.0)));
  // The plain remainder is -5; being negative it gets |b| added, which gives infinity. The
  // matching quotient starts at zero and is lowered by one to -1.
  EXPECT_TRUE(same(rem_euclid(f(-5.0), f(kInf)), f(kInf)));
  EXPECT_TRUE(same(div_euclid(f(-5.0), f(kInf)), f(-1.0)));
}

TEST(CalcRounding, ToDecimalPlacesKeepsTheKind) {
  struct Case {
    DecNum value;
    std::int64_t digits;
    DecNum expected;
  };
  // Ties go away from zero: -2.5 becomes -3 and 15 becomes 20. Negative digits clear places before
  // the point, so 3333 with -2 gives 3300, and clearing more places than the number has leaves
  // zero, with the sign kept for floats.
  const std::vector<Case> cases = {
      {f(3.14), 0, f(3.0)},
      {f(3.5), 0, f(4.0)},
      {f(-2.5), 0, f(-3.0)},
      {f(3.1415), 2, f(3.14)},
      {f(3333.45), -2, f(3300.0)},
      {f(-48953.45), -3, f(-49000.0)},
      {f(1.5), 20, f(1.5)},
      {f(123.0), -400, f(0.0)},
      {f(-123.0), -400, f(-0.0)},
      {f(kInf), 2, f(kInf)},
      {f(kNaN), 0, f(kNaN)},
      // Digits beyond 16 bits saturate.
      {f(2.5), std::int64_t{1} << 40, f(2.5)},
      {f(-2.5), -(std::int64_t{1} << 40), f(-0.0)},
      {i(3), 0, i(3)},
      {i(3333), -2, i(3300)},
      {i(-48953), -3, i(-49000)},
      {i(15), -1, i(20)},
      {i(-15), -1, i(-20)},
      {i(1234), -30, i(0)},
      {i(1234), 5, i(1234)},
      {i(kIntMin), -(std::int64_t{1} << 40), i(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - cases.data()));
    EXPECT_TRUE(same(round(c.value, c.digits), c.expected));
  }
  // kIntMax ends in 807 and would round to 810, three past the range; kIntMin ends in 808 and
  // would also need 810.
  EXPECT_TRUE(fails_with(round(i(kIntMax), -1), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(round(i(kIntMin), -1), message::kTooLarge, kCall));
}

}  // namespace calc_division_test
}  // namespace selvo::library::calc
