/*
 * Checks how language values turn into floats, byte buffers and decimals, and how `Bytes` behaves
 * once it exists. The constructor tests fold a cast into one string, the result's text or the
 * error message, so accepted and refused inputs share the same form. The `Bytes` tests then
 * compare buffers built from text, vectors and static storage, because indexing, equality, hashing
 * and appending must not depend on where the bytes live. Message texts are compared in full, so a
 * reworded error fails here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/float.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/syntax/lines.hpp"

namespace selvo::library {
namespace float_bytes_test {

using V = std::vector<std::uint8_t>;
// U+2212, the typographic minus sign, as its three UTF-8 bytes. Numbers in strings may use it in
// place of the ASCII hyphen, both in front and in an exponent.
const std::string kMinus = "\xE2\x88\x92";

Value str(std::string_view text) { return Value::from_str(Str(text)); }

// Goes through `repr` rather than comparing doubles, since `0.0 == -0.0` holds and NaN equals
// nothing. As text, "-0.0", "0.0" and "float.nan" stay distinct.
std::string construct(const Value& v) {
  auto cast = FromValue<ToFloat>::cast(v);
  if (!cast) return cast.error().message;
  return repr(Value::from_float(cast->value));
}

TEST(Float, Construct) {
  struct Case {
    Value value;
    std::string expected;
  };
  // Magnitude is never a parse error: 1e400 becomes an infinity and -1e-400 a negative zero, each
  // keeping its sign. Spelling is strict, so surrounding spaces, a hex prefix, digit separators
  // and an exponent without digits are refused. The message repeats the input unchanged, which is
  // why " 1" gives two spaces after the colon.
  const Case cases[] = {
      {Value::from_bool(false), "0.0"},
      {Value::from_bool(true), "1.0"},
      {Value::from_int(4), "4.0"},
      {Value::from_decimal(*Decimal::parse("0.1")), "0.1"},
      {str("2.7"), "2.7"},
      {str("1e5"), "100000.0"},
      {str(kMinus + "2.5"), "-2.5"},
      {str("1e" + kMinus + "3"), "0.001"},
      {str(".5"), "0.5"},
      {str("5."), "5.0"},
      {str("+1E+2"), "100.0"},
      {str("inf"), "float.inf"},
      {str("INF"), "float.inf"},
      {str("Infinity"), "float.inf"},
      {str("-inf"), "-float.inf"},
      {str("nan"), "float.nan"},
      {str("NaN"), "float.nan"},
      {str("1e400"), "float.inf"},
      {str("-1e400"), "-float.inf"},
      {str("1e-400"), "0.0"},
      {str("-1e-400"), "-0.0"},
      {str("abc"), "invalid float: abc"},
      {str(" 1"), "invalid float:  1"},
      {str(""), "invalid float: "},
      {str("0x10"), "invalid float: 0x10"},
      {str("1_0"), "invalid float: 1_0"},
      {str("."), "invalid float: ."},
      {str("1e"), "invalid float: 1e"},
      {str("--1"), "invalid float: --1"},
      {str("infinit"), "invalid float: infinit"},
      {Value::from_array(Array{}),
       "expected float, boolean, integer, decimal, ratio, or string, found array"},
  };
  // The streamed value tells which row failed, as the loop gives each row the same source line.
  for (const Case& c : cases) EXPECT_EQ(construct(c.value), c.expected) << repr(c.value);
}

TEST(Float, Signum) {
  EXPECT_EQ(float_signum(5.0), 1.0);
  EXPECT_EQ(float_signum(-5.0), -1.0);
  // The sign of zero counts: 0.0 gives 1.0 and -0.0 gives -1.0, so no finite input yields zero.
  // `int_signum` differs and returns 0 for 0.
  EXPECT_EQ(float_signum(0.0), 1.0);
  EXPECT_EQ(float_signum(-0.0), -1.0);
  // NaN is passed on, and needs `isnan` because an equality check against NaN would fail.
  EXPECT_TRUE(std::isnan(float_signum(NAN)));
}

TEST(Float, Bytes) {
  // A refused conversion collapses to an empty vector here, so the error text for size 2 is
  // checked on `float_to_bytes` directly.
  auto to = [](double v, Endianness e, std::uint32_t size) {
    auto bytes = float_to_bytes(v, e, size);
    if (!bytes) return V{};
    auto s = bytes->as_slice();
    return V(s.begin(), s.end());
  };
  // 1.0 is 0x3FF0000000000000 in double precision, so the big-endian bytes begin 0x3F, 0xF0, that
  // is 63, 240.
  EXPECT_EQ(to(1.0, Endianness::Big, 8), (V{63, 240, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(to(1.0, Endianness::Little, 8), (V{0, 0, 0, 0, 0, 0, 240, 63}));
  // Size 4 narrows to single precision first: 1.0 is then 0x3F800000, which is 0, 0, 128, 63 from
  // the low end.
  EXPECT_EQ(to(1.0, Endianness::Little, 4), (V{0, 0, 128, 63}));
  EXPECT_EQ(float_to_bytes(1.0, Endianness::Little, 2).error(), "size must be either 4 or 8");
  // There is no size argument when reading. The length of the input picks the format, 8 bytes for
  // double and 4 for single precision, and other lengths such as 3 are an error.
  EXPECT_EQ(float_from_bytes(V{0, 0, 0, 0, 0, 0, 240, 63}, Endianness::Little).value(), 1.0);
  EXPECT_EQ(float_from_bytes(V{63, 240, 0, 0, 0, 0, 0, 0}, Endianness::Big).value(), 1.0);
  EXPECT_EQ(float_from_bytes(V{0, 0, 128, 63}, Endianness::Little).value(), 1.0);
  EXPECT_EQ(float_from_bytes(V{0, 0, 128}, Endianness::Little).error(),
            "bytes must have a length of 4 or 8");
  // Out of single-precision range becomes an infinity.
  EXPECT_EQ(to(1e300, Endianness::Big, 4), (V{0x7f, 0x80, 0, 0}));
}

TEST(Float, CheckedConversions) {
  auto positive = [](const Value& v) {
    auto r = FromValue<PositiveF64>::cast(v);
    return r ? repr(Value::from_float(r->get)) : r.error().message;
  };
  EXPECT_EQ(positive(Value::from_int(0)), "number must be positive");
  EXPECT_EQ(positive(Value::from_int(-1)), "number must be positive");
  // NaN is not greater than zero, so it has to land on the refusing side. A check written as
  // "refuse if <= 0" would let it through.
  EXPECT_EQ(positive(Value::from_float(NAN)), "number must be positive");
  EXPECT_EQ(positive(Value::from_int(3)), "3.0");
  // Integers are widened to float, but strings are not parsed here, in contrast to `ToFloat`,
  // which accepts "2.7".
  EXPECT_EQ(positive(str("3")), "expected float, found string");
  // Auto is a successful cast with an empty optional, which keeps it apart from both a number and
  // a failure.
  auto auto_or = FromValue<AutoOrFloat>::cast(Value::auto_());
  EXPECT_FALSE(auto_or->value.has_value());
  EXPECT_EQ(FromValue<AutoOrFloat>::cast(Value::from_int(2))->value, 2.0);
  EXPECT_EQ(FromValue<AutoOrFloat>::cast(str("x")).error().message,
            "expected float or auto, found string");
}

Bytes bytes(V v) { return Bytes(std::move(v)); }

TEST(Bytes, FromStringSharesTheText) {
  Str text("Hello");
  Bytes b(text);
  EXPECT_EQ(V(b.as_slice().begin(), b.as_slice().end()), (V{72, 101, 108, 108, 111}));
  EXPECT_EQ(b.to_str().value(), text);
  EXPECT_EQ(Bytes(Str("")).size(), 0u);
}

TEST(Bytes, ToStrValidates) {
  // `valid_up_to` counts the bytes before the first ill-formed sequence. 0x61 is a complete
  // character, while 0xC3 opens a two-byte sequence that never finishes, so the count is 1.
  EXPECT_EQ(bytes({0x61, 0xC3}).to_str().error().valid_up_to, 1u);
  EXPECT_EQ(bytes({0xED, 0xA0, 0x80}).to_str().error().valid_up_to, 0u);  // surrogate
  EXPECT_EQ(bytes({0xC0, 0x80}).to_str().error().valid_up_to, 0u);        // overlong
  EXPECT_EQ(bytes({0x61, 0xE2, 0x88, 0x92}).to_str().value(), Str("a\xE2\x88\x92"));
}

TEST(Bytes, At) {
  Bytes b = bytes({1, 2, 3});
  EXPECT_EQ(b.at(0), 1);
  // Negative indexes count back from the end: with length 3, -1 resolves to 2 and -3 to 0. The
  // first positions outside are 3 and -4, and they yield an empty result instead of wrapping.
  EXPECT_EQ(b.at(-1), 3);
  EXPECT_EQ(b.at(-3), 1);
  EXPECT_FALSE(b.at(3));
  EXPECT_FALSE(b.at(-4));
  // The smallest integer has no positive counterpart, so index arithmetic that negated it would
  // overflow.
  EXPECT_FALSE(b.at(INT64_MIN));
  EXPECT_EQ(bytes_at_error(3, 3),
            "byte index out of bounds (index: 3, len: 3) and no default value was specified");
  // The message shows the index as the caller wrote it, -4, not a resolved position.
  EXPECT_EQ(bytes_at_error(-4, 3),
            "byte index out of bounds (index: -4, len: 3) and no default value was specified");
}

TEST(Bytes, Slice) {
  Bytes b = bytes({1, 2, 3, 4, 5});
  struct Case {
    std::int64_t start;
    std::optional<std::int64_t> end;
    std::optional<std::int64_t> count;
    V expected;
    // Null means that the slice must succeed and equal `expected`.
    const char* error;
  };
  // The end is exclusive, and a count stands for the end `start + count`: start 0 with count -1
  // gives end -1, which drops the last byte. An explicit end beats a count. A start equal to the
  // length, or beyond the end, gives an empty slice, while a bound outside the buffer is an error.
  // Errors name the computed end, 1 + 9 = 10, and that sum saturates at the largest integer
  // instead of overflowing.
  const Case cases[] = {
      {1, {}, {}, {2, 3, 4, 5}, nullptr},
      {1, 3, {}, {2, 3}, nullptr},
      {-2, {}, {}, {4, 5}, nullptr},
      {1, {}, 2, {2, 3}, nullptr},
      {1, 3, 1, {2, 3}, nullptr},
      {3, 1, {}, {}, nullptr},
      {5, {}, {}, {}, nullptr},
      {0, {}, -1, {1, 2, 3, 4}, nullptr},
      {6, {}, {}, {}, "byte index out of bounds (index: 6, len: 5)"},
      {-6, {}, {}, {}, "byte index out of bounds (index: -6, len: 5)"},
      {0, 9, {}, {}, "byte index out of bounds (index: 9, len: 5)"},
      {1, {}, 9, {}, "byte index out of bounds (index: 10, len: 5)"},
      {1, {}, INT64_MAX, {}, "byte index out of bounds (index: 9223372036854775807, len: 5)"},
  };
  for (const Case& c : cases) {
    auto r = b.slice(c.start, c.end, c.count);
    if (c.error) {
      // ASSERT stops the test here because reading `error()` makes sense only on a failed result.
      ASSERT_FALSE(r) << c.start;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << c.start << " " << r.error();
      EXPECT_EQ(V(r->as_slice().begin(), r->as_slice().end()), c.expected) << c.start;
    }
  }
}

TEST(Bytes, EqualityIsByteForByte) {
  // One side is backed by text and the other by a vector, and equality must see only the bytes.
  EXPECT_EQ(Bytes(Str("abc")), bytes({97, 98, 99}));
  EXPECT_NE(bytes({97, 98, 99}), bytes({97, 98, 100}));
  EXPECT_NE(bytes({1}), bytes({1, 0}));
  EXPECT_EQ(Bytes(), bytes({}));
  // Hashes cached on both sides still never stand in for the comparison.
  Bytes a = bytes({1, 2, 3});
  Bytes b = bytes({1, 2, 3});
  (void)a.hash();
  (void)b.hash();
  EXPECT_EQ(a, b);
  EXPECT_EQ(repr(Bytes(Str("abc"))), "bytes(3)");
}

TEST(Bytes, HashCoversLengthAndContent) {
  // Rebuilds the expected hash by hand, length first and then the bytes. Changing that order or
  // dropping the length would change the value.
  utils::StableHasher hasher;
  hasher.write_usize(3);
  hasher.write("abc", 3);
  EXPECT_EQ(Bytes(Str("abc")).hash(), hasher.finish128());
  EXPECT_EQ(Bytes(Str("abc")).hash(), bytes({97, 98, 99}).hash());
}

TEST(Bytes, AppendNeverChangesASharedBuffer) {
  Bytes a = bytes({1, 2});
  Bytes shared = a;
  // `a` and `shared` hold the same buffer at this point, so the append has to build its result
  // elsewhere for `shared` to keep two bytes.
  a.add_assign(bytes({3}));
  EXPECT_EQ(shared, bytes({1, 2}));
  EXPECT_EQ(a, bytes({1, 2, 3}));
  // A unique owner grows in place, and its cached hash is forgotten.
  Bytes unique = bytes({1});
  (void)unique.hash();
  // The hash was computed for {1} just before. If the append kept that cached value, the
  // comparison below would fail.
  unique.add_assign(bytes({2}));
  EXPECT_EQ(unique.hash(), bytes({1, 2}).hash());
  Bytes empty;
  empty.add_assign(unique);
  // Appending to an empty buffer adopts the other side's buffer instead of copying its bytes.
  EXPECT_TRUE(empty.same_buffer(unique));
}

TEST(Bytes, FromStaticRefersToTheStorage) {
  // Static storage, because `from_static` keeps a pointer to the array: the address check below
  // shows that nothing is copied.
  static constexpr std::uint8_t kData[] = {7, 8, 9};
  Bytes b = Bytes::from_static(kData);
  EXPECT_EQ(b.as_slice().data(), kData);
  EXPECT_EQ(b, bytes({7, 8, 9}));
  EXPECT_EQ(b.hash(), bytes({7, 8, 9}).hash());
  EXPECT_EQ(Bytes::from_static({}).size(), 0u);
  // Appending builds a new buffer; the static storage is never written.
  Bytes grown = b;
  grown.add_assign(bytes({10}));
  EXPECT_EQ(grown, bytes({7, 8, 9, 10}));
  EXPECT_EQ(b.as_slice().data(), kData);
  EXPECT_EQ(Bytes(b).to_str().value(), Str("\x07\x08\x09"));
  // The caller receives a vector of its own, which for static storage can only be a copy. This
  // consumes `b`, so it comes last.
  EXPECT_EQ(std::move(b).into_vec(), (V{7, 8, 9}));
}

TEST(Bytes, IntoVec) {
  Bytes b = bytes({4, 5});
  EXPECT_EQ(std::move(b).into_vec(), (V{4, 5}));
  Bytes text(Str("hi"));
  // Text-backed bytes can be moved out as a vector too, with the same contents.
  EXPECT_EQ(std::move(text).into_vec(), (V{'h', 'i'}));
}

}  // namespace float_bytes_test
}  // namespace selvo::library

namespace selvo::library {
namespace float_bytes_test {

TEST(Bytes, ConstructorCast) {
  auto cast = [](const Value& v) -> std::string {
    auto r = FromValue<ToBytes>::cast(v);
    if (!r) return r.error().message;
    auto s = r->bytes.as_slice();
    std::string out;
    // The comma after each byte marks where it ends, so an empty buffer is "" and {1, 255} is
    // "1,255,".
    for (std::uint8_t b : s) out += std::to_string(b) + ",";
    return out;
  };
  EXPECT_EQ(cast(Value::from_str(Str("Hello"))), "72,101,108,108,111,");
  EXPECT_EQ(cast(Value::from_str(Str(""))), "");
  EXPECT_EQ(cast(Value::from_array(Array{})), "");
  EXPECT_EQ(cast(Value::from_array(Array{Value::from_int(1), Value::from_int(255)})), "1,255,");
  // Array items outside the byte range get one message for both directions, unlike a plain cast to
  // `std::uint8_t`, which reports "number too large" for 256.
  EXPECT_EQ(cast(Value::from_array(Array{Value::from_int(256)})), "number must be between 0 and 255");
  EXPECT_EQ(cast(Value::from_array(Array{Value::from_int(-1)})), "number must be between 0 and 255");
  EXPECT_EQ(cast(Value::from_array(Array{Value::from_str(Str("a"))})),
            "expected integer, found string");
  EXPECT_EQ(cast(Value::from_int(1)), "expected string, array, or bytes, found integer");
  // Uses a text too long for inline storage, so that there is a separate buffer whose identity can
  // be compared after the cast.
  Bytes shared(Str("a long text that is not inline"));
  auto same = FromValue<ToBytes>::cast(Value::from_bytes(shared));
  EXPECT_TRUE(same->bytes.same_buffer(shared));
}

TEST(Decimal, ConstructorCast) {
  auto cast = [](const Value& v) -> std::string {
    auto r = FromValue<ToDecimal>::cast(v);
    return r ? r->decimal.to_text() : r.error().message;
  };
  EXPECT_EQ(cast(Value::from_str(Str("1.50"))), "1.50");
  EXPECT_EQ(cast(Value::from_str(Str(kMinus + "3.2"))), "-3.2");
  // Decimal text follows other rules than float text: digit separators are accepted here but
  // exponents are not, the reverse of the float constructor.
  EXPECT_EQ(cast(Value::from_str(Str("1_000.5"))), "1000.5");
  EXPECT_EQ(cast(Value::from_str(Str("1e3"))), "invalid decimal: 1e3");
  EXPECT_EQ(cast(Value::from_str(Str(" 1"))), "invalid decimal:  1");
  EXPECT_EQ(cast(Value::from_str(Str(""))), "invalid decimal: ");
  // The limit is 28 fractional digits and counts digits as written: 29 zeros are refused although
  // the value is plain zero, while 28 ones pass.
  EXPECT_EQ(cast(Value::from_str(Str("0." + std::string(29, '0')))),
            "invalid decimal: 0." + std::string(29, '0'));
  EXPECT_EQ(cast(Value::from_str(Str("0." + std::string(28, '1')))), "0." + std::string(28, '1'));
  EXPECT_EQ(cast(Value::from_bool(true)), "1");
  EXPECT_EQ(cast(Value::from_int(-5)), "-5");
  // The double nearest to 0.1 is slightly larger than 0.1. The conversion keeps its exact value up
  // to 28 places instead of using the short form "0.1".
  EXPECT_EQ(cast(Value::from_float(0.1)), "0.1000000000000000055511151231");
  EXPECT_EQ(cast(Value::from_float(2.5)), "2.5");
  // 1e-30 lies below the 28th decimal place and rounds to zero, whereas 1e30 is too large and
  // becomes an error.
  EXPECT_EQ(cast(Value::from_float(1e-30)), "0");
  EXPECT_EQ(cast(Value::from_float(NAN)), "float is not a valid decimal: float.nan");
  EXPECT_EQ(cast(Value::from_float(1e30)), "float is not a valid decimal: 1e30");
  EXPECT_EQ(cast(Value::none()),
            "expected decimal, integer, boolean, float, or string, found none");
}

}  // namespace float_bytes_test
}  // namespace selvo::library


namespace selvo::library {
namespace float_bytes_test {

TEST(Bytes, LinesAreSharedForEqualContents) {
  Bytes a(Str("one\ntwo\nthree"));
  Bytes b(std::vector<std::uint8_t>{'o', 'n', 'e', '\n', 't', 'w', 'o', '\n', 't', 'h', 'r', 'e', 'e'});
  // Both results stay alive until the comparison, so equal addresses mean one shared object and
  // not reused memory.
  auto la = a.lines();
  auto lb = b.lines();
  ASSERT_TRUE(la.has_value());
  ASSERT_TRUE(lb.has_value());
  EXPECT_EQ((*la)->len_lines(), 3u);
  // Compares addresses, not contents: separate buffers with equal bytes must yield the same line
  // table.
  EXPECT_EQ(la->get(), lb->get());
  // Line splitting needs valid UTF-8 and reports failures like `to_str`: 'a' is valid and 0xFF is
  // not, hence 1.
  EXPECT_EQ(Bytes(std::vector<std::uint8_t>{'a', 0xFF}).lines().error().valid_up_to, 1u);
}

}  // namespace float_bytes_test
}  // namespace selvo::library
