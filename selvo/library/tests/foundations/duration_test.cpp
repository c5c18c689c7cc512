/*
 * Checks Duration, a signed length held as whole seconds plus a nanosecond remainder of the same
 * sign. Most values are built from calendar-like parts by `make`, and fractions of a second come
 * from scaling by a double. Operations whose result may not fit return an empty optional, and the
 * tests dereference it where a value is expected.
 */
#include "selvo/library/foundations/duration.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace selvo::library {
namespace duration_test {

// Use it just for parts whose total fits in the range, since an empty optional is dereferenced
// unchecked.
Duration make(Duration::Parts parts) { return *Duration::construct(parts); }

TEST(Duration, ConstructorAddsEveryTerm) {
  EXPECT_EQ(make({}), Duration());
  EXPECT_EQ(make({.seconds = 0}), Duration());
  EXPECT_EQ(make({.seconds = 604800}), make({.weeks = 1}));
  EXPECT_EQ(make({.days = 7}), make({.weeks = 1}));
  // Terms may differ in sign: 3600 - 1800 = 1800 seconds.
  EXPECT_EQ(make({.hours = 1, .minutes = -30}), make({.minutes = 30}));
  EXPECT_EQ(make({.weeks = 1, .days = 1, .hours = 1, .minutes = 1, .seconds = 1}).whole_seconds(),
            604800 + 86400 + 3600 + 60 + 1);
}

TEST(Duration, ConstructorTotalMustFit) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // Overflows when weeks are turned into seconds, whereas the next case overflows when the terms
  // are added.
  EXPECT_FALSE(Duration::construct({.weeks = max}).has_value());
  EXPECT_FALSE(Duration::construct({.minutes = 1, .seconds = max}).has_value());
  EXPECT_TRUE(Duration::construct({.seconds = max}).has_value());
  // Terms that cancel out fit even when one of them alone is large.
  EXPECT_TRUE(Duration::construct({.minutes = 2, .seconds = -max}).has_value());
}

TEST(Duration, AccessorsGiveTotals) {
  // The whole length in one unit, not the hours part: 3 * 24 + 12 = 84, and 84 / 24 gives 3.5
  // days.
  EXPECT_DOUBLE_EQ(make({.days = 3, .hours = 12}).hours(), 84.0);
  EXPECT_DOUBLE_EQ(make({.days = 3, .hours = 12}).days(), 3.5);
  EXPECT_DOUBLE_EQ(make({.minutes = 90}).hours(), 1.5);
  EXPECT_DOUBLE_EQ(make({.days = 14}).weeks(), 2.0);
  EXPECT_DOUBLE_EQ(make({.seconds = -30}).minutes(), -0.5);
}

TEST(Duration, Representation) {
  struct Case {
    Duration duration;
    const char* expected;
  };
  // Parts that are zero are left out, and all five together break over lines. Half a second prints
  // like the empty duration because fractions of a second are not shown.
  const Case cases[] = {
      {Duration(), "duration()"},
      {make({.seconds = 90}), "duration(minutes: 1, seconds: 30)"},
      {make({.seconds = -90}), "duration(minutes: -1, seconds: -30)"},
      {make({.seconds = 604800}), "duration(weeks: 1)"},
      {make({.days = 1, .hours = 2}), "duration(days: 1, hours: 2)"},
      {make({.weeks = 1, .days = 2, .hours = 3, .minutes = 4, .seconds = 5}),
       "duration(\n  weeks: 1,\n  days: 2,\n  hours: 3,\n  minutes: 4,\n  seconds: 5,\n)"},
      {*make({.seconds = 1}).checked_mul(0.5), "duration()"},
  };
  for (const Case& c : cases) EXPECT_EQ(repr(c.duration), c.expected);
}

TEST(Duration, DecomposeCarriesTheSign) {
  // 694861 = 604800 + 86400 + 3600 + 60 + 1, so each part is one, and each carries the minus sign.
  EXPECT_EQ(make({.seconds = -694861}).decompose(),
            (Duration::Parts{.weeks = -1, .days = -1, .hours = -1, .minutes = -1, .seconds = -1}));
  EXPECT_EQ(Duration().decompose(), Duration::Parts{});
}

TEST(Duration, ArithmeticNormalisesNanoseconds) {
  Duration half = *make({.seconds = 1}).checked_mul(0.5);
  EXPECT_EQ(half.whole_seconds(), 0);
  EXPECT_EQ(half.subsec_nanoseconds(), 500'000'000);
  EXPECT_DOUBLE_EQ(half.seconds(), 0.5);
  // Differs from zero by its nanoseconds alone, even though the two print the same.
  EXPECT_NE(half, Duration());

  // Three halves make 1,500,000,000 nanoseconds, of which a full second must be carried over.
  Duration sum = *half.checked_add(*half.checked_add(half));
  EXPECT_EQ(sum.whole_seconds(), 1);
  EXPECT_EQ(sum.subsec_nanoseconds(), 500'000'000);

  // Subtracting field by field gives -2 seconds and +500,000,000 nanoseconds. That has to become
  // -1 and -500,000,000 so that both fields share a sign.
  Duration diff = *half.checked_sub(make({.seconds = 2}));
  EXPECT_EQ(diff.whole_seconds(), -1);
  EXPECT_EQ(diff.subsec_nanoseconds(), -500'000'000);

  Duration neg = *sum.checked_neg();
  EXPECT_EQ(neg.whole_seconds(), -1);
  EXPECT_EQ(neg.subsec_nanoseconds(), -500'000'000);

  EXPECT_EQ(*make({.minutes = 1}).checked_div(4.0), make({.seconds = 15}));
  EXPECT_EQ(*make({.minutes = 1}).checked_mul(-2.0), make({.minutes = -2}));
  // Dividing by another duration gives a plain ratio: 60 / 30.
  EXPECT_DOUBLE_EQ(make({.minutes = 1}).div(make({.seconds = 30})), 2.0);
}

TEST(Duration, ArithmeticOverflowHasNoResult) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  Duration big = Duration::from_seconds(max);
  Duration small = Duration::from_seconds(min);
  EXPECT_FALSE(big.checked_add(Duration::from_seconds(1)).has_value());
  // The negated minimum would be 2^63, one more than the maximum.
  EXPECT_FALSE(small.checked_neg().has_value());
  EXPECT_FALSE(small.checked_sub(Duration::from_seconds(1)).has_value());
  // -1 - min is exactly max, so this must succeed. Subtracting by first negating the right side
  // would wrongly fail.
  EXPECT_EQ(*Duration::from_seconds(-1).checked_sub(small), big);
  EXPECT_FALSE(big.checked_mul(2.0).has_value());
  EXPECT_FALSE(big.checked_div(0.5).has_value());
  EXPECT_FALSE(Duration().checked_mul(std::numeric_limits<double>::quiet_NaN()).has_value());
  EXPECT_FALSE(make({.seconds = 1}).checked_div(0.0).has_value());  // infinite
}

TEST(Duration, OrderingIsBySignedLength) {
  EXPECT_LT(make({.hours = 1}), make({.minutes = 61}));
  EXPECT_LT(make({.hours = -1}), Duration());
  // The whole seconds are 0 here, so the order has to be settled by the sign of the nanoseconds.
  EXPECT_LT(*make({.seconds = -1}).checked_mul(0.5), Duration());
  EXPECT_GT(*make({.seconds = 1}).checked_mul(0.5), Duration());
}

}  // namespace duration_test
}  // namespace selvo::library
