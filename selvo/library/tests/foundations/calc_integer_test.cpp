/*
 * Checks the extrema, clamp, the norm and the integer functions directly on plain C++ values. The
 * extremum search works on positions only and asks a callback to compare two of them, so a small
 * variant type with its own comparison takes the role of the language's values, including pairs
 * that cannot be compared. The other tests pass numbers straight in and check either the exact
 * result or the message and the place of the failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "calc_test_support.hpp"
#include "selvo/library/foundations/calc.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library::calc {
namespace calc_integer_test {

using testing::fails_with;
using testing::kCall;
using testing::Place;
using testing::same;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int64_t>::max();

DecNum i(std::int64_t value) { return DecNum(value); }
DecNum f(double value) { return DecNum(value); }

// A stand-in for the value ordering: numbers compare across int and float,
// strings among themselves, anything else cannot be compared.
using Item = std::variant<std::int64_t, double, std::string>;

utils::MessageResult<std::partial_ordering> compare_items(const Item& a, const Item& b) {
  // Ints are widened to double, so 1 and 1.0 compare equal. It may run only once strings are ruled
  // out, because std::get<double> throws on a string item.
  const auto number = [](const Item& item) {
    return std::holds_alternative<std::int64_t>(item)
               ? static_cast<double>(std::get<std::int64_t>(item))
               : std::get<double>(item);
  };
  const bool a_text = std::holds_alternative<std::string>(a);
  const bool b_text = std::holds_alternative<std::string>(b);
  if (a_text && b_text) return std::get<std::string>(a) <=> std::get<std::string>(b);
  // One string and one number: the error travels back through the callback, and extremum adds the
  // place.
  if (a_text || b_text) return utils::unexpected(std::string("cannot compare these"));
  return number(a) <=> number(b);
}

CalcResult<std::size_t> extremum_of(const std::vector<Item>& items, Goal goal) {
  // extremum never sees the items. The callback gets the candidate's index first and the index of
  // the best value so far second; swapping them would turn the ordering round. The result is an
  // index too, so items must keep its order during the search.
  return extremum(items.size(), goal, [&](std::size_t v, std::size_t current) {
    return compare_items(items[v], items[current]);
  });
}

TEST(CalcExtremum, PicksTheFirstOfEqualValues) {
  const std::vector<Item> numbers = {std::int64_t{1}, std::int64_t{-3}, std::int64_t{-5},
                                     std::int64_t{20}, std::int64_t{3},  std::int64_t{6}};
  EXPECT_EQ(extremum_of(numbers, Goal::Min).value(), 2U);
  EXPECT_EQ(extremum_of(numbers, Goal::Max).value(), 3U);
  EXPECT_EQ(extremum_of({std::string("b"), std::string("a"), std::string("c")}, Goal::Min).value(),
            1U);
  // On equality the earlier value stays, whatever its kind.
  EXPECT_EQ(extremum_of({std::int64_t{1}, 1.0}, Goal::Min).value(), 0U);
  // The tie is kept for Max as well, so a search must replace the current value only on a strict
  // win.
  EXPECT_EQ(extremum_of({1.0, std::int64_t{1}}, Goal::Max).value(), 0U);
  EXPECT_EQ(extremum_of({std::int64_t{7}}, Goal::Max).value(), 0U);
}

TEST(CalcExtremum, Failures) {
  // With no values there is no element to point at, so the call is blamed. A failed comparison
  // instead names the values parameter and the index of the later item, here 2.
  EXPECT_TRUE(fails_with(extremum_of({}, Goal::Min), "expected at least one value", kCall));
  EXPECT_TRUE(fails_with(extremum_of({std::int64_t{1}, std::int64_t{2}, std::string("x")},
                                     Goal::Max),
                         "cannot compare these", Place{"values", 2}));
}

TEST(CalcClamp, ChoosesArithmeticByOperandKinds) {
  // Three ints stay in int arithmetic. A single float among them widens the rest, so 5 within 0
  // and 10.0 comes out as 5.0. Equal bounds are allowed, and a NaN value passes through the bounds
  // unchanged.
  EXPECT_TRUE(same(clamp(i(5), i(0), i(4)), i(4)));
  EXPECT_TRUE(same(clamp(i(5), i(0), i(10)), i(5)));
  EXPECT_TRUE(same(clamp(i(5), i(6), i(10)), i(6)));
  EXPECT_TRUE(same(clamp(i(5), i(5), i(5)), i(5)));
  EXPECT_TRUE(same(clamp(i(kIntMin), i(kIntMin), i(kIntMax)), i(kIntMin)));
  EXPECT_TRUE(same(clamp(i(5), i(0), f(10.0)), f(5.0)));
  EXPECT_TRUE(same(clamp(f(-1.5), i(0), i(10)), f(0.0)));
  EXPECT_TRUE(same(clamp(f(kNaN), f(0.0), f(1.0)), f(kNaN)));
  EXPECT_TRUE(same(clamp(f(kInf), f(0.0), f(1.0)), f(1.0)));
}

TEST(CalcClamp, MaxBelowMinPointsAtMax) {
  constexpr std::string_view below = "max must be greater than or equal to min";
  EXPECT_TRUE(fails_with(clamp(i(5), i(10), i(0)), below, Place{"max"}));
  EXPECT_TRUE(fails_with(clamp(i(5), f(0.5), i(0)), below, Place{"max"}));
  // As doubles both bounds round to 2^63 and would look equal, so this failure is found only if
  // ints are compared as ints.
  EXPECT_TRUE(fails_with(clamp(i(5), i(kIntMax), i(kIntMax - 1)), below, Place{"max"}));
}

TEST(CalcNorm, ScalesByTheLargestMagnitude) {
  const auto norm_of = [](double p, std::vector<double> values) {
    return norm(p, values).value();
  };
  EXPECT_NEAR(norm_of(2.0, {1, 2, -3, 0.5}), 3.7749172176353749, 1e-15);
  EXPECT_NEAR(norm_of(3.0, {1, 2}), 2.0800838230519041, 1e-15);
  EXPECT_EQ(norm_of(kInf, {1, -7, 3}), 7.0);
  EXPECT_EQ(norm_of(2.0, {}), 0.0);
  // The largest magnitude is 0 here, and dividing by it would give NaN, so this case needs its
  // answer before the scaling.
  EXPECT_EQ(norm_of(2.0, {0, 0}), 0.0);
  // With m = 4 the scaled squares are 0.5625 and 1; the root of 1.5625 is 1.25, and 4 * 1.25 is
  // exactly 5.
  EXPECT_EQ(norm_of(2.0, {3, 4}), 5.0);
  EXPECT_EQ(norm_of(1.0, {-3, 4}), 7.0);
  // Squares of these would overflow or vanish without the scaling.
  EXPECT_DOUBLE_EQ(norm_of(2.0, {1e200, 1e200}), 1.4142135623730951e200);
  EXPECT_DOUBLE_EQ(norm_of(2.0, {3e-200, 4e-200}), 5e-200);
  // The exact bits of this platform: m · (Σ (|x|/m)^p)^(1/p).
  const double sum = std::pow(1.0 / 3.0, 2.0) + std::pow(2.0 / 3.0, 2.0) + std::pow(1.0, 2.0) +
                    std::pow(0.5 / 3.0, 2.0);
  // The terms of sum stand in the order of the input. Float addition is not associative, so adding
  // them in another order could change the last bits and break this exact comparison.
  EXPECT_EQ(norm_of(2.0, {1, 2, -3, 0.5}), 3.0 * std::pow(sum, 1.0 / 2.0));
}

TEST(CalcNorm, NaNAndInfiniteValues) {
  const auto norm_of = [](double p, std::vector<double> values) {
    return norm(p, values).value();
  };
  EXPECT_TRUE(std::isnan(norm_of(2.0, {1, kNaN, 3})));
  // NaN is tried both before and after a number, because a running maximum built on < can lose it
  // in one of the two orders.
  EXPECT_TRUE(std::isnan(norm_of(kInf, {kNaN, 3})));
  EXPECT_TRUE(std::isnan(norm_of(kInf, {3, kNaN})));
  // Scaling by an infinite maximum would compute infinity by infinity, which is NaN, so this has
  // to be answered before the division.
  EXPECT_EQ(norm_of(2.0, {1, -kInf}), kInf);
  // A NaN p passes the test.
  EXPECT_TRUE(std::isnan(norm_of(kNaN, {1, 2})));
  EXPECT_EQ(norm_of(kNaN, {0, 0}), 0.0);
}

TEST(CalcNorm, PMustBePositive) {
  const std::vector<double> one = {1.0};
  for (const double p : {0.0, -0.0, -1.0, -kInf}) {
    EXPECT_TRUE(fails_with(norm(p, one), "p must be greater than zero", Place{"p"})) << p;
  }
  // An empty list alone gives 0.0, so this failure shows that p is checked first.
  EXPECT_TRUE(fails_with(norm(0.0, {}), "p must be greater than zero", Place{"p"}));
}

TEST(CalcIntegers, FactorialPermutationBinomial) {
  EXPECT_EQ(fact(0).value(), 1);
  EXPECT_EQ(fact(1).value(), 1);
  EXPECT_EQ(fact(5).value(), 120);
  EXPECT_EQ(fact(20).value(), 2432902008176640000);
  EXPECT_TRUE(fails_with(fact(21), message::kTooLarge, kCall));
  // The failure has to come at the first overflow; a loop through 2^62 factors would not end in
  // useful time.
  EXPECT_TRUE(fails_with(fact(std::uint64_t{1} << 62), message::kTooLarge, kCall));

  EXPECT_EQ(perm(5, 3).value(), 60);
  // Choosing more than there are is a result of 0, not a failure, and choosing none gives the
  // empty product 1.
  EXPECT_EQ(perm(3, 5).value(), 0);
  EXPECT_EQ(perm(5, 0).value(), 1);
  EXPECT_EQ(perm(0, 0).value(), 1);
  EXPECT_EQ(perm(20, 20).value(), 2432902008176640000);
  EXPECT_EQ(perm(kIntMax, 1).value(), kIntMax);
  EXPECT_TRUE(fails_with(perm(21, 21), message::kTooLarge, kCall));
  // Fits in 64 unsigned bits but not in the int range.
  EXPECT_TRUE(fails_with(perm(std::uint64_t{1} << 32, 2), message::kTooLarge, kCall));

  EXPECT_EQ(binom(10, 5).value(), 252);
  EXPECT_EQ(binom(5, 6).value(), 0);
  EXPECT_EQ(binom(5, 0).value(), 1);
  EXPECT_EQ(binom(5, 5).value(), 1);
  // The last step multiplies C(62, 30) by 32, about 1.44e19. That is above the int range but below
  // 2^64, so the running product needs unsigned arithmetic even though the coefficient fits an
  // int.
  EXPECT_EQ(binom(62, 31).value(), 465428353255261088);
  EXPECT_EQ(binom(kIntMax, 1).value(), kIntMax);
  // The coefficient fits, but c · (n − i) leaves the unsigned range on the way.
  EXPECT_TRUE(fails_with(binom(63, 29), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(binom(67, 33), message::kTooLarge, kCall));
}

TEST(CalcIntegers, GcdAndLcm) {
  struct Case {
    std::int64_t a;
    std::int64_t b;
    std::int64_t gcd;
    std::int64_t lcm;
  };
  // Results are never negative, and a zero operand makes the lcm 0, also for 0 and 0. In the last
  // row the product of the operands would overflow, so the division by the gcd has to come before
  // the multiplication.
  const std::vector<Case> cases = {
      {7, 42, 7, 42},     {-12, 18, 6, 36},        {0, 0, 0, 0},
      {96, 13, 1, 1248},  {-4, 6, 2, 12},          {0, 5, 5, 0},
      {-3, -3, 3, 3},     {kIntMax, 1, 1, kIntMax}, {kIntMax, -kIntMax, kIntMax, kIntMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gcd(c.a, c.b).value(), c.gcd) << c.a << ", " << c.b;
    EXPECT_EQ(lcm(c.a, c.b).value(), c.lcm) << c.a << ", " << c.b;
  }
  // The lcm of the smallest int and 2 is 2^63.
  EXPECT_EQ(gcd(kIntMin, 2).value(), 2);
  EXPECT_TRUE(fails_with(lcm(kIntMin, 2), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(gcd(kIntMin, -1), message::kTooLarge, kCall));
  // The common divisor would be 2^63, the magnitude of kIntMin, which no int can hold.
  EXPECT_TRUE(fails_with(gcd(kIntMin, 0), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(gcd(kIntMin, kIntMin), message::kTooLarge, kCall));
  EXPECT_TRUE(fails_with(lcm(kIntMin, kIntMin), message::kTooLarge, kCall));
  // Neighbouring ints share no factor, so their lcm is the full product, near 2^126.
  EXPECT_TRUE(fails_with(lcm(kIntMax, kIntMax - 1), message::kTooLarge, kCall));
}

TEST(CalcIntegers, EvenAndOdd) {
  EXPECT_TRUE(even(0));
  EXPECT_TRUE(even(-4));
  EXPECT_TRUE(even(kIntMin));
  // In C++ -3 % 2 is -1, so a test for a remainder of 1 would miss negative odd numbers.
  EXPECT_TRUE(odd(-3));
  EXPECT_FALSE(odd(4));
  EXPECT_TRUE(odd(kIntMax));
}

}  // namespace calc_integer_test
}  // namespace selvo::library::calc
