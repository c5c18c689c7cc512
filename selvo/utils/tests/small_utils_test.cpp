/*
 * Checks small helpers against tables and short scripts: rounding of doubles and 64-bit integers,
 * two bit sets, the version record and the math class lookup. The tables pair an input with its
 * expected result, and the loop over the rows runs inside a SCOPED_TRACE so that a failure names
 * its row. The bit set tests instead grow one object step by step, so later expectations depend on
 * the earlier inserts. The tests share no fixture and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "selvo/utils/bitset.hpp"
#include "selvo/utils/math_class.hpp"
#include "selvo/utils/round.hpp"
#include "selvo/utils/version.hpp"

namespace selvo::utils {
namespace small_utils_test {

TEST(RoundWithPrecision, Table) {
  struct Case {
    double value;
    std::int16_t digits;
    double expected;
  };
  // Negative digits round to the left of the decimal point, and ties go away from zero: 1250 at -2
  // gives 1300 and -2.5 at 0 gives -3. The value just below 0.5 must yield 0, which adding 0.5 and
  // flooring would miss because that sum rounds up to 1.0.
  const Case cases[] = {
      {2.5, 0, 3.0},
      {-2.5, 0, -3.0},
      {0.5, 0, 1.0},
      {0.49999999999999994, 0, 0.0},
      {1234.5, -2, 1200.0},
      {1250.0, -2, 1300.0},
      {1.2345, 2, 1.23},
      {1.235, 1, 1.2},
      {-1.25, 1, -1.3},
      {0.1 + 0.2, 15, 0.1 + 0.2},
      {1.23456789, 20, 1.23456789},
      {9007199254740993.0, 2, 9007199254740993.0},
      {123.0, -308, 0.0},
      {5.0, -400, 0.0},
      {1e300, -299, 1e300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << c.digits);
    EXPECT_DOUBLE_EQ(round_with_precision(c.value, c.digits), c.expected);
  }
  // EXPECT_DOUBLE_EQ treats 0.0 and -0.0 as equal and fails for NaN, so the sign of a zero result
  // and the NaN case are checked separately here.
  double negative_zero = round_with_precision(-5.0, -400);
  EXPECT_EQ(negative_zero, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_FALSE(std::signbit(round_with_precision(5.0, -400)));
  EXPECT_TRUE(std::isnan(round_with_precision(std::nan(""), 2)));
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(round_with_precision(-inf, -3), -inf);
}

TEST(RoundIntWithPrecision, Table) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t value;
    std::int16_t digits;
    std::optional<std::int64_t> expected;
  };
  // At -19 the unit is 10^19 and the tie point 5*10^18, so kMax would round up to 10^19, beyond
  // the range, and gives nullopt, while -4.5*10^18 gives 0. At -20 half a unit already exceeds
  // every 64-bit value, so the result is 0.
  const Case cases[] = {
      {1234, 2, 1234},
      {1234, -2, 1200},
      {1250, -2, 1300},
      {1249, -2, 1200},
      {15, -1, 20},
      {-15, -1, -20},
      {14, -1, 10},
      {45, -3, 0},
      {5, -25, 0},
      {kMax, -20, 0},
      {kMax, -19, std::nullopt},
      {kMin, -19, std::nullopt},
      {kMax, -17, 9200000000000000000},
      {kMax, -1, std::nullopt},
      {kMin, -1, std::nullopt},
      {kMax, -18, 9000000000000000000},
      {kMin, -18, -9000000000000000000},
      {-8500000000000000000, -19, std::nullopt},
      {-4500000000000000000, -19, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " with " << c.digits);
    EXPECT_EQ(round_int_with_precision(c.value, c.digits), c.expected);
  }
}

TEST(BitSet, GrowsByWords) {
  BitSet set;
  EXPECT_FALSE(set.has_storage());
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.contains(1000000));

  set.insert(0);
  EXPECT_GE(set.capacity_in_words(), 4u);
  EXPECT_EQ(set.length_in_words(), 1u);
  EXPECT_EQ(set.word(0), 1u);

  // 130 is bit 2 of word 2, since 130 = 2 * 64 + 2, so the length becomes 3 words.
  set.insert(130);
  EXPECT_EQ(set.length_in_words(), 3u);
  EXPECT_TRUE(set.contains(130));
  EXPECT_FALSE(set.contains(129));
  EXPECT_FALSE(set.contains(131));

  // Growth at least doubles the capacity.
  std::size_t capacity = set.capacity_in_words();
  // The first index that no longer fits: with a capacity of 4 it is 256, bit 0 of word 4, which
  // makes the length 5.
  set.insert(64 * capacity);
  EXPECT_GE(set.capacity_in_words(), 2 * capacity);
  EXPECT_EQ(set.length_in_words(), capacity + 1);
  EXPECT_TRUE(set.contains(0));
  EXPECT_TRUE(set.contains(130));
  // Words skipped by the growth must read as zero, or indices that were not inserted would appear
  // present.
  for (std::size_t w = 3; w < capacity; ++w) EXPECT_EQ(set.word(w), 0u);

  BitSet copy = set;
  copy.insert(5);
  EXPECT_FALSE(set.contains(5));
  EXPECT_TRUE(copy.contains(130));

  BitSet a;
  BitSet b;
  a.insert(3);
  b.insert(3);
  b.insert(200);
  EXPECT_NE(a, b);
  a.insert(200);
  EXPECT_EQ(a, b);
  BitSet moved = std::move(a);
  EXPECT_TRUE(moved.contains(200));
}

TEST(SmallBitSet, SmallIndicesStayInline) {
  SmallBitSet set;
  for (std::size_t i : {0, 5, 63}) set.insert(i);
  EXPECT_FALSE(set.high().has_storage());
  EXPECT_TRUE(set.contains(0));
  EXPECT_TRUE(set.contains(63));
  EXPECT_FALSE(set.contains(64));

  // 64 is the first index past the inline word and is stored in the high set shifted down by 64,
  // as index 0.
  set.insert(64);
  EXPECT_TRUE(set.high().has_storage());
  EXPECT_TRUE(set.high().contains(0));
  EXPECT_TRUE(set.contains(64));
  EXPECT_FALSE(set.contains(65));
}

TEST(Version, IsTheEngineVersion) {
  EngineVersion v = version();
  EXPECT_EQ(v.raw, "0.15.1");
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 15u);
  EXPECT_EQ(v.patch, 1u);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([] { EXPECT_EQ(version().minor, 15u); });
  }
  // Destroying a thread that is still joinable terminates the process, so all are joined before
  // the vector goes.
  for (auto& thread : threads) thread.join();
}

TEST(DefaultMathClass, OverridesAndUnicodeData) {
  struct Case {
    char32_t c;
    std::optional<MathClass> expected;
  };
  const Case cases[] = {
      // Overrides of the Unicode data.
      {U'.', MathClass::Normal},
      {U'/', MathClass::Normal},
      {U'\u22A5', MathClass::Normal},
      {U'\u22EE', MathClass::Normal},
      {U'\u22F1', MathClass::Normal},
      {U':', MathClass::Relation},
      {U'\u060C', MathClass::Punctuation},
      {U'\u214B', MathClass::Binary},
      {U'\u27C7', MathClass::Binary},
      {U'\u23B0', MathClass::Opening},
      {U'\u27C5', MathClass::Opening},
      {U'\u23B1', MathClass::Closing},
      {U'\u27C6', MathClass::Closing},
      // Straight from the data, including range ends.
      {U' ', MathClass::Space},
      {U'0', MathClass::Normal},
      {U'9', MathClass::Normal},
      {U'A', MathClass::Alphabetic},
      {U'z', MathClass::Alphabetic},
      {U'+', MathClass::Vary},
      {U'=', MathClass::Relation},
      {U'(', MathClass::Opening},
      {U')', MathClass::Closing},
      {U'|', MathClass::Fence},
      {U',', MathClass::Punctuation},
      {U'\u2211', MathClass::Large},
      {U'\u00AC', MathClass::Unary},
      {U'\u0300', MathClass::Diacritic},
      {U'\u23B7', MathClass::GlyphPart},
      {U'\U0001D400', MathClass::Alphabetic},
      // Not listed.
      {U'"', std::nullopt},
      {U'\0', std::nullopt},
      {U'\u4E00', std::nullopt},
      {U'\U0010FFFF', std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.c));
    EXPECT_EQ(default_math_class(c.c), c.expected);
  }
}

}  // namespace small_utils_test
}  // namespace selvo::utils
