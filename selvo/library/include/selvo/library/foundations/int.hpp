#pragma once
// The integer type: the constructor's cast and parsing, the bitwise and byte
// methods, and the range-checked conversions that native functions use to
// read counts, sizes and small numbers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

// The byte order of the integer and float byte conversions; the language
// writes it "big" or "little" and defaults to little.
enum class Endianness : std::uint8_t { Big, Little };

template <>
struct FromValue<Endianness> {
  static CastInfo info();
  static utils::Expected<Endianness, HintedString> cast(const Value& v);
};

// The constructor's argument: a finished integer, or a string still to be
// parsed in the base given beside it.
struct ToInt {
  // Set when `text` is to be parsed; otherwise `value` is the integer.
  bool is_text = false;
  std::int64_t value = 0;
  Str text;

  static ToInt integer(std::int64_t v) { return ToInt{false, v, Str()}; }
  static ToInt string(Str t) { return ToInt{true, 0, std::move(t)}; }
};

template <>
struct FromValue<ToInt> {
  static CastInfo info();
  static utils::Expected<ToInt, HintedString> cast(const Value& v);
};

// The failure of the constructor, with the argument it concerns.
struct IntConstructError {
  enum class At { Value, Base };
  At at = At::Value;
  HintedString message;
  friend bool operator==(const IntConstructError&, const IntConstructError&) = default;
};

// The `int` constructor with the cast argument and the optional `base`.
utils::Expected<std::int64_t, IntConstructError> int_construct(ToInt value,
                                                                std::optional<std::int64_t> base);

// Parses digits of `base` (2 to 36) with an optional leading sign; the
// minus may be the hyphen-minus or U+2212. `base_given` chooses between the
// two wordings of the invalid-digits message.
utils::Expected<std::int64_t, HintedString> parse_int(std::string_view text, int base,
                                                      bool base_given);

std::int64_t int_signum(std::int64_t value);
// Fails with "the result is too large" for a shift of 64 or more.
utils::MessageResult<std::int64_t> int_bit_lshift(std::int64_t value, std::uint32_t shift);
std::int64_t int_bit_rshift(std::int64_t value, std::uint32_t shift, bool logical);

// Exactly `size` bytes; fails with "the result is too large" beyond the
// buffer limit of limits.hpp.
utils::MessageResult<Bytes> int_to_bytes(std::int64_t value, Endianness endian,
                                                 std::uint64_t size);
// Fails with "too many bytes to convert to a 64 bit number" beyond 8 bytes.
utils::MessageResult<std::int64_t> int_from_bytes(std::span<const std::uint8_t> bytes,
                                                          Endianness endian, bool is_signed);

// Range-checked conversions. Each accepts only an int; other kinds give the
// cast error expecting an integer.
struct NonZeroU32 {
  std::uint32_t get;
  friend bool operator==(NonZeroU32, NonZeroU32) = default;
  friend void hash_into(utils::StableHasher& hasher, NonZeroU32 n) { hasher.write_usize(n.get); }
};
struct NonZeroU64 {
  // A settable count keeps unset as 0, which no count is.
  static constexpr bool kZeroIsUnset = true;
  std::uint64_t get;
  friend bool operator==(NonZeroU64, NonZeroU64) = default;
  friend void hash_into(utils::StableHasher& hasher, NonZeroU64 n) { hasher.write_usize(n.get); }
};
struct NonZeroI64 {
  std::int64_t get;
};
// "auto or a non-negative size": nullopt stands for auto.
struct AutoOrSize {
  std::optional<std::uint64_t> size;
};

// Integers and counts test the kind only; the range is the cast's to check,
// so that an out-of-range integer gets the range message.
SELVO_DECLARE_TESTED_FROM_VALUE(std::int32_t, v.is(Kind::Int));
SELVO_DECLARE_TESTED_FROM_VALUE(std::uint64_t, v.is(Kind::Int));
SELVO_DECLARE_TESTED_FROM_VALUE(std::uint32_t, v.is(Kind::Int));
SELVO_DECLARE_TESTED_FROM_VALUE(std::uint8_t, v.is(Kind::Int));
SELVO_DECLARE_TESTED_FROM_VALUE(NonZeroU32, v.is(Kind::Int));
SELVO_DECLARE_TESTED_FROM_VALUE(NonZeroU64, v.is(Kind::Int));
SELVO_DECLARE_TESTED_FROM_VALUE(NonZeroI64, v.is(Kind::Int));
SELVO_DECLARE_FROM_VALUE(AutoOrSize);

// An unsigned size handed back to the language: an int when it fits, else
// the nearest float.
Value size_into_value(std::uint64_t size);

// The values of element fields that hold counts.
inline Value field_value(NonZeroU32 n) { return Value::from_int(n.get); }
inline Value field_value(NonZeroU64 n) { return size_into_value(n.get); }

}  // namespace selvo::library
