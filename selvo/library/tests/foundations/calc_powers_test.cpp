/*
 * Pins down the results and errors of pow, exp, sqrt, root, log, ln and erf for integers and
 * doubles. Successful results either go through same, which also demands the same kind of number
 * and the same sign of zero, or are unwrapped and compared as doubles without a tolerance.
 * Failures go through fails_with, which checks the message, the hint and the blamed argument
 * together. The tests share only constants, so they can run in any order. Some expected values
 * hold to the last bit and therefore depend on the C library in use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

#include "calc_test_support.hpp"
#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc {
namespace calc_powers_test {

using testing::fails_with;
using testing::kCall;
using testing::Place;
using testing::same;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int64_t>::max();
// Errors about an exponent must name this parameter, whereas kCall expects an error that names
// none.
constexpr Place kExponent{"exponent"};

TEST(CalcPow, IntegerPowersAreExactUpToTheLastBit) {
  struct Case {
    std::int64_t base;
    std::int64_t exponent;
    std::int64_t expected;
  };
  // 2^62 is the largest power of two that fits and 3^39 the largest power of three. (-2)^63 lands
  // exactly on the minimum, which has no positive counterpart, so working on the magnitude and
  // negating at the end would overflow. An exponent of 1 on either limit catches a checked loop
  // that squares the base once more than it needs. Bases -1, 0 and 1 must survive the largest
  // exponent, since their powers never leave the range.
  const std::vector<Case> cases = {
      {0, 1, 0},
      {1, 0, 1},
      {2, 62, std::int64_t{1} << 62},
      {-2, 63, kIntMin},
      {3, 39, 4052555153018976267},
      {-1, 2147483647, -1},
      {1, 2147483647, 1},
      {0, 2147483647, 0},
      {kIntMax, 1, kIntMax},
      {kIntMin, 1, kIntMin},
      {-7, 3, -343},
  };
  for (const Case& c : cases) {
    // The expected DecNum holds an int64, so a result with the right value that came back as a
    // double fails here.
    EXPECT_TRUE(same(pow(c.base, c.exponent), DecNum(c.expected)))
        << c.base << " ^ " << c.exponent;
  }
}

TEST(CalcPow, IntegerOverflowFailsAtTheCall) {
  struct Case {
    std::int64_t base;
    std::int64_t exponent;
  };
  // 2^63 is one more than kIntMax, 3^40 is about 1.2e19 and 10^19 is also above the limit of about
  // 9.2e18. Base and exponent are each acceptable alone, so the error names neither.
  for (const Case c : {Case{2, 63}, Case{-2, 64}, Case{3, 40}, Case{kIntMin, 2},
                       Case{kIntMax, 2}, Case{10, 19}, Case{2, 2147483647}}) {
    EXPECT_TRUE(fails_with(pow(c.base, c.exponent), message::kTooLarge, kCall))
        << c.base << " ^ " << c.exponent;
  }
}

TEST(CalcPow, ZeroToTheZeroIsUndefinedWhateverTheKinds) {
  constexpr std::string_view undefined = "zero to the power of zero is undefined";
  // With no place given, fails_with expects the error at the call. Negative zero counts as zero in
  // either position, and mixing an int with a double changes nothing.
  EXPECT_TRUE(fails_with(pow(std::int64_t{0}, std::int64_t{0}), undefined));
  EXPECT_TRUE(fails_with(pow(0.0, std::int64_t{0}), undefined));
  EXPECT_TRUE(fails_with(pow(-0.0, 0.0), undefined));
  EXPECT_TRUE(fails_with(pow(std::int64_t{0}, -0.0), undefined));
  // A NaN base is not zero.
  EXPECT_TRUE(same(pow(kNaN, std::int64_t{0}), DecNum(1.0)));
}

TEST(CalcPow, ExponentChecksPointAtTheExponent) {
  // 2^31 is one past the largest signed 32-bit value, and -2^31 - 1 is one below the smallest, so
  // both are refused.
  const std::int64_t two_to_31 = std::int64_t{1} << 31;
  EXPECT_TRUE(fails_with(pow(std::int64_t{2}, two_to_31), "exponent is too large", kExponent));
  EXPECT_TRUE(fails_with(pow(std::int64_t{2}, -two_to_31 - 1), "exponent is too large",
                         kExponent));
  // -2^31 is the lowest exponent still accepted. Because it is negative, the answer is the double
  // 1.0 and not the int 1.
  EXPECT_TRUE(same(pow(std::int64_t{1}, -two_to_31), DecNum(1.0)));
  constexpr std::string_view not_normal = "exponent may not be infinite, subnormal, or NaN";
  // 1e-310 is the subnormal case: it is not zero, but lies below the smallest normal double, about
  // 2.2e-308.
  for (const double x : {kInf, -kInf, kNaN, 1e-310}) {
    EXPECT_TRUE(fails_with(pow(std::int64_t{2}, x), not_normal, kExponent)) << x;
  }
  // The exponent is checked before the int power runs, and the zero test
  // before the exponent.
  EXPECT_TRUE(fails_with(pow(std::int64_t{0}, two_to_31), "exponent is too large", kExponent));
}

TEST(CalcPow, FloatingPointPaths) {
  struct Case {
    DecNum base;
    Num exponent;
    double expected;
  };
  // The kinds of the operands pick the path: 2.0 with the int 10 must give the float 1024.0, while
  // two ints with a non-negative exponent stay in integers. Unlike the integer path, overflow is
  // not an error here: 10.0^400 gives infinity and 10.0^-400 gives 0.0. The rows with base e must
  // match std::exp bit for bit, which a general power function need not do.
  const std::vector<Case> cases = {
      // A negative int exponent leaves integer arithmetic.
      {std::int64_t{2}, std::int64_t{-1}, 0.5},
      {std::int64_t{4}, std::int64_t{-2}, 0.0625},
      {std::int64_t{2}, 0.5, std::exp2(0.5)},
      {std::numbers::e, 2.5, std::exp(2.5)},
      {std::numbers::e, std::int64_t{3}, std::exp(3.0)},
      {2.0, std::int64_t{10}, 1024.0},
      {10.0, std::int64_t{400}, kInf},
      {10.0, std::int64_t{-400}, 0.0},
      {-2.0, std::int64_t{3}, -8.0},
      {-2.0, std::int64_t{-3}, -0.125},
      {1.5, std::int64_t{2}, 2.25},
      {3.0, 2.0, std::pow(3.0, 2.0)},
      {0.0, std::int64_t{-1}, kInf},
      // A NaN base with an int exponent counts as 0.0.
      {kNaN, std::int64_t{3}, 0.0},
      {kNaN, std::int64_t{-3}, kInf},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(pow(c.base, c.exponent), DecNum(c.expected)))
        << "base kind " << c.base.index() << ", expected " << c.expected;
  }
}

TEST(CalcPow, SquaringOnDoublesMatchesRepeatedSquaring) {
  // 1.1^7 by squaring: r = 1.1, then b = 1.1², r stays (3 is odd: r·b), then
  // b = 1.1⁴, r·b. The order of the products fixes the last bit.
  double b = 1.1;
  // 7 is 1 + 2 + 4, so r takes in b at each of those powers: it holds 1.1, then 1.1^3, then 1.1^7.
  double r = b;
  b *= b;
  r *= b;
  b *= b;
  r *= b;
  EXPECT_TRUE(same(pow(1.1, std::int64_t{7}), DecNum(r)));
}

TEST(CalcPow, NotARealNumber) {
  // The double 1.0 / 3 is not exactly one third, so a negative base raised to it has no real
  // value. Real odd roots of negative numbers come from root.
  EXPECT_TRUE(fails_with(pow(-8.0, 1.0 / 3), message::kNotReal));
  // A NaN base is an error only with this fractional exponent; the int exponents tested above turn
  // it into 1.0, 0.0 or infinity.
  EXPECT_TRUE(fails_with(pow(kNaN, 0.5), message::kNotReal));
}

TEST(CalcExp, Results) {
  EXPECT_EQ(exp(std::int64_t{0}).value(), 1.0);
  EXPECT_EQ(exp(1.0).value(), std::exp(1.0));
  // The limit applies to the exponent, not to the result: 1000 is accepted and overflows to
  // infinity, -1000 underflows to 0.0, and 2^31 is refused outright.
  EXPECT_EQ(exp(std::int64_t{1000}).value(), kInf);
  EXPECT_EQ(exp(-1000.0).value(), 0.0);
  EXPECT_TRUE(fails_with(exp(std::int64_t{1} << 31), "exponent is too large", kExponent));
  EXPECT_TRUE(fails_with(exp(1e-310), "exponent may not be infinite, subnormal, or NaN",
                         kExponent));
  EXPECT_TRUE(fails_with(exp(kNaN), "exponent may not be infinite, subnormal, or NaN",
                         kExponent));
}

TEST(CalcSqrt, Results) {
  EXPECT_EQ(sqrt(std::int64_t{16}).value(), 4.0);
  EXPECT_EQ(sqrt(2.0).value(), 1.4142135623730951);
  // -0.0 is not less than zero, so it must not trip the check for negative values. Since -0.0 ==
  // 0.0 holds, only signbit can show that the sign was kept.
  const double negative_zero = sqrt(-0.0).value();
  EXPECT_EQ(negative_zero, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_TRUE(std::isnan(sqrt(kNaN).value()));
  constexpr std::string_view negative = "cannot take square root of negative number";
  EXPECT_TRUE(fails_with(sqrt(std::int64_t{-1}), negative, Place{"value"}));
  EXPECT_TRUE(fails_with(sqrt(-1e-300), negative, Place{"value"}));
}

TEST(CalcRoot, Results) {
  EXPECT_EQ(root(16.0, 4).value(), 2.0);
  EXPECT_EQ(root(4.0, -2).value(), 0.5);
  // The odd root of a negative number must mirror the positive one to the last bit. Passing -27.0
  // straight to std::pow with a fractional exponent would give NaN.
  EXPECT_EQ(root(-27.0, 3).value(), -root(27.0, 3).value());
  EXPECT_EQ(root(-8.0, -3).value(), -std::pow(8.0, 1.0 / -3.0));
  EXPECT_EQ(root(0.0, 2).value(), 0.0);
  EXPECT_TRUE(std::isnan(root(kNaN, 2).value()));
  // An index of 0 would mean an exponent of 1/0. The rule for even indices below covers negative
  // ones too, so -2 is refused just like 4.
  EXPECT_TRUE(fails_with(root(16.0, 0), "cannot take the 0th root of a number", Place{"index"}));
  EXPECT_TRUE(fails_with(root(-16.0, 4),
                         "negative numbers do not have a real nth root when n is even",
                         Place{"index"}));
  EXPECT_TRUE(fails_with(root(-16.0, -2),
                         "negative numbers do not have a real nth root when n is even",
                         Place{"index"}));
}

TEST(CalcLog, Results) {
  // Without a base argument the logarithm is to base 10.
  EXPECT_EQ(log(std::int64_t{100}).value(), 2.0);
  EXPECT_EQ(log(std::int64_t{8}, 2.0).value(), 3.0);
  EXPECT_EQ(log(std::numbers::e, std::numbers::e).value(), 1.0);
  // Base 3 must equal the quotient of the natural logarithms exactly. A base below 1 is valid and
  // makes the result negative here.
  EXPECT_EQ(log(std::int64_t{5}, 3.0).value(), std::log(5.0) / std::log(3.0));
  EXPECT_EQ(log(std::int64_t{5}, 0.5).value(), std::log(5.0) / std::log(0.5));
}

TEST(CalcLog, Failures) {
  constexpr std::string_view bad_base = "base may not be zero, NaN, infinite, or subnormal";
  // ln(1) is 0, so base 1 would divide by zero, and a negative base has no real logarithm. Both
  // are reported as not real at the call, not as a bad base.
  EXPECT_TRUE(fails_with(log(std::int64_t{5}, 1.0), message::kNotReal));
  EXPECT_TRUE(fails_with(log(std::int64_t{5}, -2.0), message::kNotReal));
  EXPECT_TRUE(fails_with(log(kInf), message::kNotReal));
  for (const double base : {0.0, kNaN, kInf, 1e-310}) {
    EXPECT_TRUE(fails_with(log(std::int64_t{5}, base), bad_base, Place{"base"})) << base;
  }
  // The value is tested first.
  EXPECT_TRUE(fails_with(log(std::int64_t{0}, 0.0), message::kNotPositive, Place{"value"}));
  EXPECT_TRUE(fails_with(log(-0.5), message::kNotPositive, Place{"value"}));
}

TEST(CalcLn, Results) {
  EXPECT_EQ(ln(std::int64_t{1}).value(), 0.0);
  EXPECT_EQ(ln(std::numbers::e).value(), std::log(std::numbers::e));
  // 5e-324 is the smallest positive double. Its logarithm is about -744, so it must succeed
  // although it is subnormal.
  const double tiny = ln(5e-324).value();
  EXPECT_TRUE(std::isfinite(tiny));
  EXPECT_LT(tiny, 0.0);
  EXPECT_TRUE(fails_with(ln(kInf), "result close to -inf"));
  EXPECT_TRUE(fails_with(ln(std::int64_t{0}), message::kNotPositive, Place{"value"}));
  EXPECT_TRUE(fails_with(ln(-0.0), message::kNotPositive, Place{"value"}));
}

TEST(CalcPlatformBits, LibraryResultsToTheLastBit) {
  // Values of this platform's C library that the examples rely on.
  EXPECT_EQ(exp(std::int64_t{1}).value(), std::numbers::e);
  EXPECT_EQ(erf(1.0), 0.8427007929497149);
  EXPECT_EQ(log(std::int64_t{5}, 3.0).value(), 1.4649735207179269);
  // Dividing natural logarithms gives 2.9999999999999996 for 1000, so base 10 cannot share the
  // quotient used for base 3.
  EXPECT_EQ(log(std::int64_t{1000}).value(), 3.0);
  EXPECT_EQ(root(27.0, 3).value(), 3.0);
  EXPECT_EQ(root(-27.0, 3).value(), -3.0);
  EXPECT_TRUE(same(pow(std::int64_t{2}, 0.5), DecNum(1.4142135623730951)));
}

TEST(CalcErf, Results) {
  // erf returns a plain double with no error to unwrap, so NaN comes back as NaN.
  EXPECT_EQ(erf(0.0), 0.0);
  EXPECT_EQ(erf(kInf), 1.0);
  EXPECT_EQ(erf(1.0), std::erf(1.0));
  EXPECT_TRUE(std::isnan(erf(kNaN)));
}

}  // namespace calc_powers_test
}  // namespace selvo::library::calc
