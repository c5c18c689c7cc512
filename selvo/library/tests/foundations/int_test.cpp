/*
 * Checks the integer type of the language: construction from other values, parsing in a given
 * base, bit operations, byte conversion and range-checked casts to narrower C++ types. Most cases
 * sit at the edges of the signed 64-bit range, where a result either wraps, saturates or becomes
 * an error depending on the operation. Results are often folded into text so that values and
 * messages can be compared in one table.
 */
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/repr.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace selvo::library {
namespace int_test {

// U+2212 in UTF-8, which the parser accepts as a sign just like the ASCII hyphen.
const std::string kMinus = "\xE2\x88\x92";
// Expected for both range errors, too large and too small, and compared in this order.
const std::vector<std::string> kRangeHints{"value does not fit into a signed 64-bit integer",
                                           "try using a floating point number"};

// The constructor on a value, as the language calls it; "ok:<n>" or the
// message (with "@base" when it points at the base argument).
std::string construct(const Value& value, std::optional<std::int64_t> base = std::nullopt) {
  // Two stages: the cast settles which kinds are accepted, and `int_construct` then applies the
  // base. A value refused by the cast never reaches the base check.
  auto cast = FromValue<ToInt>::cast(value);
  if (!cast) return cast.error().message;
  auto result = int_construct(*cast, base);
  if (!result) {
    std::string out = result.error().message.message;
    if (result.error().at == IntConstructError::At::Base) out += "@base";
    return out;
  }
  return "ok:" + std::to_string(*result);
}

Value str(std::string_view text) { return Value::from_str(Str(text)); }

TEST(Int, Construct) {
  struct Case {
    Value value;
    // No base is different from base 10: the integer 5 converts without one, but is refused when
    // 10 is given explicitly.
    std::optional<std::int64_t> base;
    std::string expected;
  };
  // Fractions are cut towards zero, so -2.7 gives -2, and NaN gives 0. The float -2^63 is refused
  // although the same number as a string is accepted. A minus may be followed by a plus, but not
  // the other way round: "-+5" is -5 and "+-5" is invalid. A lone minus counts as an empty string,
  // a lone plus as an invalid digit. In base 16, "beef" is 11*4096 + 14*256 + 14*16 + 15 = 48879.
  const Case cases[] = {
      {Value::from_bool(true), {}, "ok:1"},
      {Value::from_bool(false), {}, "ok:0"},
      {Value::from_float(2.7), {}, "ok:2"},
      {Value::from_float(-2.7), {}, "ok:-2"},
      {Value::from_decimal(*Decimal::parse("3.8")), {}, "ok:3"},
      {Value::from_decimal(*Decimal::parse("-9223372036854775809")), {}, "number too large"},
      {Value::from_float(std::nan("")), {}, "ok:0"},
      {Value::from_float(INFINITY), {}, "number too large"},
      {Value::from_float(-INFINITY), {}, "number too large"},
      {Value::from_float(-9223372036854775808.0), {}, "number too large"},
      {str("-9223372036854775808"), {}, "ok:-9223372036854775808"},
      {str("beef"), 16, "ok:48879"},
      {str("BEEF"), 16, "ok:48879"},
      {str("z"), 36, "ok:35"},
      {str("12"), 2, "string contains invalid digits for a base 2 integer"},
      {str("1a"), 10, "string contains invalid digits"},
      {str("1a"), {}, "string contains invalid digits"},
      {Value::from_int(5), 10, "base is only supported for strings@base"},
      {str("5"), 1, "base must be between 2 and 36@base"},
      {str("5"), 37, "base must be between 2 and 36@base"},
      {str(""), {}, "string must not be empty"},
      {str("-"), {}, "string must not be empty"},
      {str(kMinus), {}, "string must not be empty"},
      {str("+"), {}, "string contains invalid digits"},
      {str("-+"), {}, "string contains invalid digits"},
      {str("--"), {}, "string contains invalid digits"},
      {str("-+5"), {}, "ok:-5"},
      {str("+-5"), {}, "string contains invalid digits"},
      {str("+42"), {}, "ok:42"},
      {str(kMinus + "7"), {}, "ok:-7"},
      {str(" 1"), {}, "string contains invalid digits"},
      {str("1_000"), {}, "string contains invalid digits"},
      {str("0x10"), {}, "string contains invalid digits"},
      {str("9223372036854775807"), {}, "ok:9223372036854775807"},
      {str("9223372036854775808"), {}, "integer value is too large"},
      {str("-9223372036854775809"), {}, "integer value is too small"},
      {str("-" + std::string(23, '9')), {}, "integer value is too small"},
      // The first offending character decides.
      {str("12x" + std::string(20, '9')), {}, "string contains invalid digits"},
      {str(std::string(20, '9') + "x"), {}, "integer value is too large"},
      {Value::from_array(Array{}), {},
       "expected integer, boolean, float, decimal, or string, found array"},
  };
  for (const Case& c : cases) EXPECT_EQ(construct(c.value, c.base), c.expected) << repr(c.value);
}

TEST(Int, RangeMessagesCarryHints) {
  // 2^63, one more than the largest signed 64-bit integer. The negative case below is one less
  // than the smallest.
  auto large = parse_int("9223372036854775808", 10, false);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().hints, kRangeHints);
  auto small = parse_int("-9223372036854775809", 10, false);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error().hints, kRangeHints);
  auto digits = parse_int("1a", 10, false);
  ASSERT_FALSE(digits);
  // Switching to a float would not help with a bad digit, so this error has no hints.
  EXPECT_TRUE(digits.error().hints.empty());
}

TEST(Int, BitOperations) {
  EXPECT_EQ(int_signum(5), 1);
  EXPECT_EQ(int_signum(-5), -1);
  EXPECT_EQ(int_signum(0), 0);
  // Left shifts drop the bits that leave the top instead of failing. The largest integer loses its
  // leading zero and gains one at the bottom, which reads as -2. Only a shift of 64 or more is an
  // error.
  EXPECT_EQ(int_bit_lshift(INT64_MAX, 1).value(), -2);
  EXPECT_EQ(int_bit_lshift(3, 63).value(), INT64_MIN);
  EXPECT_EQ(int_bit_lshift(1, 64).error(), "the result is too large");
  EXPECT_EQ(int_bit_rshift(-8, 2, false), -2);
  // The logical shift treats -8 as 2^64 - 8, and a quarter of that is 2^62 - 2.
  EXPECT_EQ(int_bit_rshift(-8, 2, true), 4611686018427387902);
  // Right shifts beyond the width are allowed: the arithmetic one settles at the sign, -1 or 0,
  // and the logical one at 0.
  EXPECT_EQ(int_bit_rshift(-8, 100, false), -1);
  EXPECT_EQ(int_bit_rshift(-8, 100, true), 0);
  EXPECT_EQ(int_bit_rshift(8, 100, false), 0);
  // A negative shift never reaches the method: the argument cast refuses it.
  EXPECT_EQ(FromValue<std::uint32_t>::cast(Value::from_int(-1)).error().message,
            "number must be at least zero");
}

std::vector<std::uint8_t> to_bytes(std::int64_t v, Endianness e, std::uint64_t size) {
  auto bytes = int_to_bytes(v, e, size);
  EXPECT_TRUE(bytes.has_value());
  auto s = bytes->as_slice();
  return {s.begin(), s.end()};
}

TEST(Int, ToBytes) {
  using V = std::vector<std::uint8_t>;
  // 10000 is 39 * 256 + 16, so its two low bytes are 39 and 16.
  EXPECT_EQ(to_bytes(10000, Endianness::Big, 8), (V{0, 0, 0, 0, 0, 0, 39, 16}));
  EXPECT_EQ(to_bytes(10000, Endianness::Little, 4), (V{16, 39, 0, 0}));
  // A size that is too small keeps the low bytes, whatever the byte order: 258 is 256 + 2, which
  // leaves 2.
  EXPECT_EQ(to_bytes(258, Endianness::Little, 1), (V{2}));
  EXPECT_EQ(to_bytes(258, Endianness::Big, 1), (V{2}));
  EXPECT_EQ(to_bytes(5, Endianness::Little, 0), V{});
  // Bytes beyond the eighth are filled with zeros and not with the sign, at the end for
  // little-endian and in front for big-endian. Reading these ten bytes back is not possible, as
  // more than eight are refused.
  EXPECT_EQ(to_bytes(-1, Endianness::Little, 10), (V{255, 255, 255, 255, 255, 255, 255, 255, 0, 0}));
  EXPECT_EQ(to_bytes(-1, Endianness::Big, 10), (V{0, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST(Int, ToBytesRefusesHugeSizes) {
  // A size of 2^40 bytes must come back as an error result, not as an attempt to allocate it.
  auto huge = int_to_bytes(1, Endianness::Little, std::uint64_t{1} << 40);
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "the result is too large");
}

TEST(Int, FromBytes) {
  using V = std::vector<std::uint8_t>;
  auto from = [](V bytes, Endianness e, bool is_signed) {
    return int_from_bytes(bytes, e, is_signed);
  };
  EXPECT_EQ(from({255, 255}, Endianness::Little, true).value(), -1);
  EXPECT_EQ(from({255, 255}, Endianness::Little, false).value(), 65535);
  EXPECT_EQ(from({}, Endianness::Little, true).value(), 0);
  EXPECT_EQ(from({1, 0}, Endianness::Big, true).value(), 256);
  // The top bit of the most significant byte is the sign: big-endian 0x8000 is -32768. In
  // little-endian order that byte is the 0, so the value is 128.
  EXPECT_EQ(from({0x80, 0}, Endianness::Big, true).value(), -32768);
  EXPECT_EQ(from({0x80, 0}, Endianness::Little, true).value(), 128);
  // With all eight bytes in use, the result is stored in a signed integer, so even an unsigned
  // read of all ones gives -1.
  EXPECT_EQ(from(V(8, 255), Endianness::Little, false).value(), -1);
  // The limit concerns the length and not the value, so nine zero bytes are refused too.
  EXPECT_EQ(from(V(9, 0), Endianness::Little, true).error(),
            "too many bytes to convert to a 64 bit number");
  // Round trip through both orders.
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{-2}, INT64_MIN, INT64_MAX}) {
    for (Endianness e : {Endianness::Big, Endianness::Little}) {
      auto bytes = int_to_bytes(v, e, 8).value();
      EXPECT_EQ(int_from_bytes(bytes.as_slice(), e, true).value(), v);
    }
  }
}

TEST(Int, Endianness) {
  EXPECT_EQ(FromValue<Endianness>::cast(str("big")).value(), Endianness::Big);
  EXPECT_EQ(FromValue<Endianness>::cast(str("little")).value(), Endianness::Little);
  // A wrong string is told only the valid choices, while a value of another kind is also told what
  // was found.
  EXPECT_EQ(FromValue<Endianness>::cast(str("middle")).error().message,
            "expected \"big\" or \"little\"");
  EXPECT_EQ(FromValue<Endianness>::cast(Value::from_int(1)).error().message,
            "expected \"big\" or \"little\", found integer");
}

TEST(Int, RangeConversions) {
  // Generic, because each target type gives a different result type.
  auto msg = [](auto result) {
    return result ? std::string("ok") : result.error().message;
  };
  const Value neg = Value::from_int(-1);
  const Value zero = Value::from_int(0);
  const Value big = Value::from_int(std::int64_t{1} << 40);
  EXPECT_EQ(msg(FromValue<std::int32_t>::cast(big)), "number too large");
  // The same message covers both ends of the range, so a number far below the minimum is also "too
  // large".
  EXPECT_EQ(msg(FromValue<std::int32_t>::cast(Value::from_int(-(std::int64_t{1} << 40)))),
            "number too large");
  EXPECT_EQ(msg(FromValue<std::uint64_t>::cast(neg)), "number must be at least zero");
  EXPECT_EQ(msg(FromValue<std::uint32_t>::cast(big)), "number too large");
  EXPECT_EQ(msg(FromValue<std::uint8_t>::cast(Value::from_int(256))), "number too large");
  EXPECT_EQ(msg(FromValue<std::uint8_t>::cast(Value::from_int(255))), "ok");
  // Zero is "not positive" for the unsigned types. The signed type accepts -1, so its message
  // rules out zero alone.
  EXPECT_EQ(msg(FromValue<NonZeroU32>::cast(zero)), "number must be positive");
  EXPECT_EQ(msg(FromValue<NonZeroU32>::cast(big)), "number too large");
  EXPECT_EQ(msg(FromValue<NonZeroU64>::cast(neg)), "number must be positive");
  EXPECT_EQ(msg(FromValue<NonZeroI64>::cast(zero)), "number must not be zero");
  EXPECT_EQ(msg(FromValue<NonZeroI64>::cast(neg)), "ok");
  EXPECT_EQ(msg(FromValue<AutoOrSize>::cast(Value::auto_())), "ok");
  EXPECT_EQ(msg(FromValue<AutoOrSize>::cast(neg)), "number must be at least zero");
  EXPECT_EQ(msg(FromValue<AutoOrSize>::cast(str("x"))), "expected integer or auto, found string");
  // Even a whole float such as 1.0 is not converted. Truncation is left to the constructor.
  EXPECT_EQ(msg(FromValue<std::uint8_t>::cast(Value::from_float(1.0))),
            "expected integer, found float");
  EXPECT_TRUE(size_into_value(5).is(Kind::Int));
  // The largest unsigned value does not fit a signed 64-bit integer, so it becomes a float instead
  // of wrapping to -1.
  EXPECT_TRUE(size_into_value(std::numeric_limits<std::uint64_t>::max()).is(Kind::Float));
}

}  // namespace int_test
}  // namespace selvo::library
