/*
 * Checks Decimal against a tab-separated fixture of reference results and against hand-picked edge
 * cases. Text is parsed by `dec`, an operation runs on the value, and the result is compared as
 * text again, with an absent result written as "none". Comparing text instead of values also pins
 * down the scale, which equality ignores.
 */
#include "selvo/library/foundations/decimal.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace selvo::library {
namespace decimal_test {

// A failed parse is recorded as a test failure and replaced by a default Decimal so the caller can
// go on. The ASSERT macros can't be used here because they need a function returning void.
Decimal dec(std::string_view text) {
  std::optional<Decimal> d = Decimal::parse(text);
  EXPECT_TRUE(d.has_value()) << text;
  return d.value_or(Decimal());
}

std::string show(const std::optional<Decimal>& d) { return d ? d->to_text() : "none"; }

// `to_chars` writes no terminating null, so the string has to end at `res.ptr`.
std::string shortest(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// Python writes floats in their shortest round-trip form too, with ".0" for
// integral values and an exponent from 1e16 on.
double parse_double(const std::string& text) {
  return std::stod(text);
}

TEST(Decimal, ReferenceVectors) {
  // The macro must expand to a string literal, since it is joined to the file name by adjacency.
  std::ifstream in(PILVAR_TEST_DATA "/decimal_vectors.txt");
  ASSERT_TRUE(in) << "missing fixture";
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    // `getline` yields no field after a trailing tab, so a line with an empty last column splits
    // into three fields. The empty one is put back here.
    if (f.size() == 3) f.emplace_back();
    ASSERT_EQ(f.size(), 4u) << line;
    const std::string& op = f[0];
    std::string got;
    if (op == "parse") {
      got = show(Decimal::parse(f[1]));
    } else if (op == "round") {
      got = show(dec(f[1]).round(std::stoi(f[2])));
    } else if (op == "trunc") {
      got = dec(f[1]).trunc().to_text();
    } else if (op == "floor") {
      got = dec(f[1]).floor().to_text();
    } else if (op == "ceil") {
      got = dec(f[1]).ceil().to_text();
    } else if (op == "to_f64") {
      // Compared as doubles rather than text, so this branch counts the line itself and skips the
      // text comparison below.
      EXPECT_EQ(dec(f[1]).to_f64(), parse_double(f[3])) << line;
      ++checked;
      continue;
    } else {
      Decimal a = dec(f[1]);
      Decimal b = dec(f[2]);
      if (op == "add") got = show(a.checked_add(b));
      else if (op == "sub") got = show(a.checked_sub(b));
      else if (op == "mul") got = show(a.checked_mul(b));
      else if (op == "div") got = show(a.checked_div(b));
      else if (op == "rem") got = show(a.checked_rem(b));
      else if (op == "div_euclid") got = show(a.checked_div_euclid(b));
      else if (op == "rem_euclid") got = show(a.checked_rem_euclid(b));
      else if (op == "cmp") {
        auto c = a <=> b;
        got = c < 0 ? "-1" : c > 0 ? "1" : "0";
      } else {
        FAIL() << "unknown operation " << op;
      }
    }
    EXPECT_EQ(got, f[3]) << line;
    ++checked;
  }
  // An empty or cut-off fixture would otherwise pass without checking much.
  EXPECT_GT(checked, 1000);
}

TEST(Decimal, ScaleIsPartOfTheRepresentation) {
  Decimal a = dec("1.50");
  Decimal b = dec("1.5");
  // Both are numerically 3/2, but one is stored as 150 with scale 2 and the other as 15 with scale
  // 1.
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a.same_representation(b));
  EXPECT_NE(a.serialize(), b.serialize());
  EXPECT_EQ(a.display(), "1.50");
}

TEST(Decimal, DisplayUsesTheMinusSign) {
  Decimal d = dec("-3.2");
  // The bytes are U+2212 in UTF-8. The literal is split because a hex escape would swallow the
  // following digit 3.
  EXPECT_EQ(d.display(), "\xE2\x88\x92" "3.2");
  EXPECT_EQ(d.to_text(), "-3.2");
}

TEST(Decimal, Serialisation) {
  // -1.5: flags with scale 1 and the sign bit, mantissa 15.
  std::array<std::uint8_t, 16> expected{0, 0, 1, 0x80, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(dec("-1.5").serialize(), expected);
  // This is 2^96 - 1, the largest mantissa: all twelve mantissa bytes are 255 and the four flag
  // bytes are zero.
  Decimal max = dec("79228162514264337593543950335");
  std::array<std::uint8_t, 16> all_ones{0, 0, 0, 0, 255, 255, 255, 255,
                                        255, 255, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(max.serialize(), all_ones);
}

TEST(Decimal, FromFloat) {
  struct Case {
    double value;
    const char* expected;
  };
  // 0.1 gives the exact value of the double cut to 28 decimals, not the short form. 1e-30 is too
  // small for that scale and becomes zero instead of failing.
  const Case cases[] = {
      {0.1, "0.1000000000000000055511151231"},
      {2.5, "2.5"},
      {1e-30, "0"},
      {-0.75, "-0.75"},
      {1e20, "100000000000000000000"},
      {123456789.0, "123456789"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(Decimal::from_f64(c.value)), c.expected) << shortest(c.value);
  }
  EXPECT_FALSE(Decimal::from_f64(std::nan("")));
  EXPECT_FALSE(Decimal::from_f64(1.0 / 0.0));
  // Above the largest Decimal, which is about 7.9e28.
  EXPECT_FALSE(Decimal::from_f64(1e30));
}

TEST(Decimal, Rounding) {
  struct Case {
    const char* value;
    int digits;
    const char* expected;
  };
  // Halves go away from zero, so -1.25 gives -1.3. Negative digits round left of the point, and
  // surplus digits add no zeros. Rounding -5 at -30 leaves a zero that keeps its sign. The largest
  // value ends in 5, so rounding its last digit goes up past the maximum and gives nothing.
  const Case cases[] = {
      {"1234.5", -2, "1200"}, {"1.25", 1, "1.3"},      {"-1.25", 1, "-1.3"},
      {"1.5", 3, "1.5"},      {"-5", -30, "-0"},       {"0.5", 0, "1"},
      {"-0.5", 0, "-1"},      {"79228162514264337593543950335", -1, "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(dec(c.value).round(c.digits)), c.expected) << c.value << " " << c.digits;
  }
  EXPECT_EQ(dec("-5").round(-30)->display(), "\xE2\x88\x92" "0");
}

TEST(Decimal, Euclid) {
  // The remainder is never negative here: -7 = 2 * -4 + 1 and -7 = -2 * 4 + 1. Truncating division
  // would give -3 and -1 for the first pair.
  EXPECT_EQ(show(dec("-7").checked_rem_euclid(dec("2"))), "1");
  EXPECT_EQ(show(dec("-7").checked_rem_euclid(dec("-2"))), "1");
  EXPECT_EQ(show(dec("-7").checked_div_euclid(dec("2"))), "-4");
  EXPECT_EQ(show(dec("-7").checked_div_euclid(dec("-2"))), "4");
  EXPECT_EQ(show(dec("1").checked_div_euclid(dec("0"))), "none");
}

TEST(Decimal, OverflowIsAbsent) {
  EXPECT_FALSE(dec("79228162514264337593543950335").checked_add(dec("1")));
  EXPECT_FALSE(dec("79228162514264337593543950335").checked_mul(dec("2")));
}

TEST(Decimal, IntegerConversions) {
  // The magnitude of INT64_MIN doesn't fit in a positive int64, so it can't be negated before
  // widening.
  EXPECT_EQ(Decimal::from_i64(INT64_MIN).to_text(), "-9223372036854775808");
  EXPECT_EQ(Decimal::from_i64(INT64_MIN).to_i64(), INT64_MIN);
  // The fraction is dropped toward zero; flooring would give -4 for -3.8.
  EXPECT_EQ(dec("3.8").to_i64(), 3);
  EXPECT_EQ(dec("-3.8").to_i64(), -3);
  EXPECT_FALSE(dec("9223372036854775808").to_i64());
  EXPECT_FALSE(dec("-9223372036854775809").to_i64());
  EXPECT_EQ(dec("-1.25").fract().to_text(), "-0.25");
}

TEST(Decimal, Powers) {
  EXPECT_EQ(show(dec("1.5").checked_powi(2)), "2.25");
  EXPECT_EQ(show(dec("2").checked_powi(-2)), "0.25");
  // 10^29 exceeds the largest mantissa, and the negative power of zero below would divide by zero.
  EXPECT_EQ(show(dec("10").checked_powi(29)), "none");
  EXPECT_EQ(show(dec("0").checked_powi(-1)), "none");
}

}  // namespace decimal_test
}  // namespace selvo::library
