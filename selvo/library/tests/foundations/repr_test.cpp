/*
 * Checks the text forms of values: the number, string and list formatters first, then `repr` on
 * whole values. Two styles of number are kept apart. The code style writes a hyphen and names such
 * as `float.nan`, while the display style and integers in a base write the minus sign held in
 * `kMinus`. The tests share only constants, so each can run alone.
 */
#include "selvo/library/foundations/repr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "selvo/library/foundations/value.hpp"

namespace selvo::library {
namespace repr_test {

// The three UTF-8 bytes of the minus sign U+2212, which is a different character from the ASCII
// hyphen.
const std::string kMinus = "\xE2\x88\x92";
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Repr, FormatFloat) {
  struct Case {
    double number;
    std::optional<std::uint8_t> precision;
    bool force;
    const char* suffix;
    const char* expected;
  };
  // An empty precision leaves the digits as they are, and `force` keeps `.0` on whole numbers.
  // With `force`, the rows on both sides of each switch to exponents are here: 9999999999999998.0
  // is written out and 1e16 is not, 0.0001 is and 0.00001 is not. Without it, 1e20 gets all its
  // digits. A suffix cannot be glued to a name, so NaN degrees become the product `float.nan *
  // 1deg`.
  const Case cases[] = {
      {1.0, {}, true, "", "1.0"},
      {0.1, {}, true, "", "0.1"},
      {1e16, {}, true, "", "1e16"},
      {0.00001, {}, true, "", "1e-5"},
      {1.5e-7, {}, true, "", "1.5e-7"},
      {123.0, {}, true, "", "123.0"},
      {-0.0, {}, true, "", "-0.0"},
      {9999999999999998.0, {}, true, "", "9999999999999998.0"},
      {0.0001, {}, true, "", "0.0001"},
      {-2.5e20, {}, true, "", "-2.5e20"},
      {1e20, {}, false, "", "100000000000000000000"},
      {3.0, {}, false, "", "3"},
      {kNan, {}, true, "", "float.nan"},
      {kInf, {}, true, "", "float.inf"},
      {-kInf, {}, true, "", "-float.inf"},
      // Angles, ratios and fractions as their representations write them.
      {57.29577951308232, 2, false, "deg", "57.3deg"},
      {90.0, 2, false, "deg", "90deg"},
      {kNan, 2, false, "deg", "float.nan * 1deg"},
      {-kInf, 2, false, "%", "-float.inf * 1%"},
      {50.0, 2, false, "%", "50%"},
      {100.0 / 3.0, 2, false, "%", "33.33%"},
      {1.0, 2, false, "fr", "1fr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_float(c.number, c.precision, c.force, c.suffix), c.expected) << c.expected;
  }
}

TEST(Repr, DisplayFloat) {
  EXPECT_EQ(display_float(-1.5), kMinus + "1.5");
  EXPECT_EQ(display_float(-kInf), kMinus + "\xE2\x88\x9E");
  EXPECT_EQ(display_float(kInf), "\xE2\x88\x9E");
  EXPECT_EQ(display_float(kNan), "NaN");
  EXPECT_EQ(display_float(1e20), "100000000000000000000");
  EXPECT_EQ(display_float(-0.0), "-0");  // not below zero: the plain form's hyphen
  EXPECT_EQ(display_float(0.5), "0.5");
}

TEST(Repr, FormatIntWithBase) {
  struct Case {
    std::int64_t number;
    int base;
    std::string expected;
  };
  // The magnitude of INT64_MIN is 9223372036854775808, one more than an int64 can hold, so the
  // digits cannot come from negating the number in its own type. In base 2 it is a 1 followed by
  // 63 zeros.
  const Case cases[] = {
      {255, 16, "ff"},
      {-255, 16, kMinus + "ff"},
      {0, 2, "0"},
      {0, 36, "0"},
      {35, 36, "z"},
      {-5, 10, kMinus + "5"},
      {INT64_MAX, 10, "9223372036854775807"},
      {INT64_MIN, 10, kMinus + "9223372036854775808"},
      {INT64_MIN, 2, kMinus + "1" + std::string(63, '0')},
      {INT64_MIN, 36, kMinus + "1y2p0ij32e8e8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_int_with_base(c.number, c.base), c.expected) << c.number << " " << c.base;
  }
}

TEST(Repr, StringLiteral) {
  EXPECT_EQ(string_literal("abc"), "\"abc\"");
  // The length is given because the text holds a zero byte, where a plain C string would end: four
  // one-byte characters and the two bytes of U+0301 make 6. That combining mark is escaped, as it
  // would otherwise merge with the character before it.
  EXPECT_EQ(string_literal(std::string_view("\t\"'\0\xCC\x81", 6)),
            "\"\\t\\\"'\\u{0}\\u{301}\"");
  EXPECT_EQ(string_literal("a\\b\nc\r"), "\"a\\\\b\\nc\\r\"");
  EXPECT_EQ(string_literal("\xC2\xA0"), "\"\\u{a0}\"");        // no-break space
  EXPECT_EQ(string_literal("\xC2\xAD"), "\"\\u{ad}\"");        // soft hyphen
  EXPECT_EQ(string_literal("\xEE\x80\x80"), "\"\\u{e000}\"");  // private use
  // Printable characters past ASCII stay as they are.
  EXPECT_EQ(string_literal("\xC3\xA9\xE2\x88\x9A"), "\"\xC3\xA9\xE2\x88\x9A\"");
}

TEST(Repr, ArrayLikeLayout) {
  std::vector<std::string> none;
  EXPECT_EQ(format_array_like(none, false), "()");
  std::vector<std::string> one{"1"};
  // The flag asks for the comma that tells an array of one item from a value in parentheses.
  EXPECT_EQ(format_array_like(one, true), "(1,)");
  // Six parts of 9 characters with five separators of 2 make 64 characters, enough for one part
  // per line, each with a trailing comma.
  std::vector<std::string> long_parts(6, std::string(9, 'x'));
  EXPECT_EQ(format_array_like(long_parts, false),
            "(\n  xxxxxxxxx,\n  xxxxxxxxx,\n  xxxxxxxxx,\n  xxxxxxxxx,\n  xxxxxxxxx,\n"
            "  xxxxxxxxx,\n)");
}

TEST(Repr, Values) {
  struct Case {
    Value value;
    std::string expected;
  };
  Dict dict;
  dict.insert(Str("a"), Value::from_int(1));
  dict.insert(Str("b c"), Value::from_int(2));
  std::vector<Value> many;
  // One item more than the 40 that are written, so the last line counts a single omitted one.
  for (int i = 0; i < 41; ++i) many.push_back(Value::from_int(i));
  std::string many_repr = "(\n";
  for (int i = 0; i < 40; ++i) many_repr += "  " + std::to_string(i) + ",\n";
  many_repr += "  .. (1 items omitted),\n)";
  // Rounding to two places shows in 1mm, which is 72 / 25.4 = 2.8346pt, and in 1rad, 57.2958deg. A
  // zero em part is dropped from a length, but a relative length keeps its `0pt`. Dictionary keys
  // that are not identifiers are quoted, and an empty dictionary is `(:)` to differ from the empty
  // array.
  const Case cases[] = {
      {Value::none(), "none"},
      {Value::auto_(), "auto"},
      {Value::from_bool(true), "true"},
      {Value::from_int(-12), "-12"},
      {Value::from_float(1.0), "1.0"},
      {Value::from_str(Str("abc")), "\"abc\""},
      {Value::from_bytes(Bytes(Str("abc"))), "bytes(3)"},
      {Value::from_decimal(*Decimal::parse("1.50")), "decimal(\"1.50\")"},
      {Value::from_decimal(*Decimal::parse("-2")), "decimal(\"-2\")"},
      {Value::from_type(Type::of(Kind::Int)), "int"},
      {Value::from_type(Type::of(Kind::Str)), "str"},
      {Value::from_type(Type::of(Kind::Auto)), "type(auto)"},
      {Value::from_type(Type::of(Kind::None)), "type(none)"},
      {Value::from_array(Array{}), "()"},
      {Value::from_array(Array{Value::from_int(1)}), "(1,)"},
      {Value::from_array(Array{Value::from_int(1), Value::from_int(2), Value::from_int(3)}),
       "(1, 2, 3)"},
      {Value::from_array(Array(many)), many_repr},
      {Value::from_dict(Dict{}), "(:)"},
      {Value::from_dict(dict), "(a: 1, \"b c\": 2)"},
      {Value::from_length(Length::from_abs(Abs::inches(1) + Abs::pt(1))), "73pt"},
      {Value::from_length(Length::from_abs(Abs::mm(1))), "2.83pt"},
      {Value::from_length(Length::from_em(Em(0))), "0pt"},
      {Value::from_length({Abs::pt(2), Em(1.5)}), "2pt + 1.5em"},
      {Value::from_angle(Angle::rad(1)), "57.3deg"},
      {Value::from_angle(Angle::deg(90)), "90deg"},
      {Value::from_ratio(Ratio(0.5)), "50%"},
      {Value::from_ratio(Ratio(1.0 / 3)), "33.33%"},
      {Value::from_rel(Rel::from_ratio(Ratio(0.5))), "50% + 0pt"},
      {Value::from_rel({Ratio(0.5), Length::from_abs(Abs::pt(1))}), "50% + 1pt"},
      {Value::from_fr(Fr(1)), "1fr"},
      {Value::from_array(Array{Value::from_length(Length::from_abs(Abs::pt(1))),
                               Value::from_fr(Fr(2))}),
       "(1pt, 2fr)"},
  };
  for (const Case& c : cases) EXPECT_EQ(repr(c.value), c.expected);
  // Three letters and the two quotes.
  EXPECT_EQ(repr(Value::from_str(Str("abc"))).size(), 5u);
}

}  // namespace repr_test
}  // namespace selvo::library
