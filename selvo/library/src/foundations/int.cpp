/*
 * Converts between 64-bit signed integers and other values, text and bytes, and checks the range
 * wherever a narrower type is requested. Integer construction runs in two steps: the ToInt cast
 * turns numbers into an integer at once but keeps text as text, and int_construct then parses that
 * text with the optional base. Shifts and byte conversions work on the unsigned bit pattern, where
 * shifting is well defined for negative values too. Failures are returned as messages or errors,
 * not thrown.
 */
#include "selvo/library/foundations/int.hpp"

#include <cmath>
#include <limits>

#include "selvo/library/foundations/limits.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {
namespace {

// Several bytes long, so parse_int strips it by size() and not by one character.
constexpr std::string_view kMinus = "\xE2\x88\x92";

HintedString out_of_range(std::string message) {
  return HintedString{std::move(message),
                      {"value does not fit into a signed 64-bit integer",
                       "try using a floating point number"}};
}

// Maps letters of either case to 10 through 35, so f gives 15 and Z gives 35. For other characters
// 99 lies above the highest base that int_construct admits, so one test against the base rejects
// foreign characters and digits that are too high alike.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

CastInfo FromValue<Endianness>::info() {
  return CastInfo::value(Value::from_str(Str("big")), "Big-endian byte order: The highest-value byte is at the beginning of the bytes.") +
         CastInfo::value(Value::from_str(Str("little")), "Little-endian byte order: The lowest-value byte is at the beginning of the bytes.");
}

utils::Expected<Endianness, HintedString> FromValue<Endianness>::cast(const Value& v) {
  if (v.is(Kind::Str)) {
    if (v.as_str() == std::string_view("big")) return Endianness::Big;
    if (v.as_str() == std::string_view("little")) return Endianness::Little;
  }
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<ToInt>::info() {
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Bool) + CastInfo::of(Kind::Float) +
         CastInfo::of(Kind::Decimal) + CastInfo::of(Kind::Str);
}

// Text is only carried along here, because parsing needs the base, which this cast does not know.
utils::Expected<ToInt, HintedString> FromValue<ToInt>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Bool: return ToInt::integer(v.as_bool() ? 1 : 0);
    case Kind::Int: return ToInt::integer(v.as_int());
    case Kind::Float: {
      const double f = v.as_float();
      // NaN compares false with everything and would slip through the range test below, so it is
      // handled first.
      if (std::isnan(f)) return ToInt::integer(0);
      // The bound is 2^63, the first double above the int64 range. Converting an out-of-range
      // double is undefined in C++, so the test must precede the cast; it catches the infinities
      // as well. What passes is cut toward zero: -2.9 becomes -2.
      if (std::fabs(f) >= 9223372036854775808.0) return utils::unexpected(unhinted("number too large"));
      return ToInt::integer(static_cast<std::int64_t>(f));
    }
    case Kind::Decimal: {
      std::optional<std::int64_t> i = v.as_decimal().to_i64();
      if (!i) return utils::unexpected(unhinted("number too large"));
      return ToInt::integer(*i);
    }
    case Kind::Str: return ToInt::string(v.as_str());
    case Kind::Symbol: return ToInt::string(Str(v.as_symbol().get()));
    default: return utils::unexpected(info().error(v));
  }
}

// Parses an optional sign followed by digits in the given base. The base itself is not checked
// here; int_construct limits it to 2 through 36 beforehand.
utils::Expected<std::int64_t, HintedString> parse_int(std::string_view text, int base,
                                                      bool base_given) {
  auto invalid = [&] {
    if (base_given && base != 10) {
      return unhinted("string contains invalid digits for a base " + std::to_string(base) +
                   " integer");
    }
    return unhinted("string contains invalid digits");
  };
  bool negative = false;
  if (text.starts_with('-')) {
    negative = true;
    text.remove_prefix(1);
  } else if (text.starts_with(kMinus)) {
    negative = true;
    text.remove_prefix(kMinus.size());
  } else if (text.empty()) {
    return utils::unexpected(unhinted("string must not be empty"));
  }
  if (negative && text.empty()) return utils::unexpected(unhinted("string must not be empty"));
  // Rejects a sign with nothing behind it and a doubled minus. From here on at least one character
  // is left for the loops, so a bare sign cannot come out as 0.
  if (text == "+" || (negative && text == "-")) return utils::unexpected(invalid());
  if (text.starts_with('+')) text.remove_prefix(1);
  const auto b = static_cast<unsigned>(base);
  // Negative numbers are collected as a positive magnitude, since the smallest int64 has a
  // magnitude of 2^63, which a positive int64 cannot hold. For "-ff" in base 16 the magnitude goes
  // 15, then 15 * 16 + 15 = 255, and the result is -255.
  if (negative) {
    unsigned __int128 magnitude = 0;
    for (char c : text) {
      int d = digit_value(c);
      if (d >= base) return utils::unexpected(invalid());
      magnitude = magnitude * b + static_cast<unsigned>(d);
      // Checked after every digit, so the magnitude is below 2^64 when the next multiplication
      // starts and the 128-bit product cannot overflow, however long the text is.
      if (magnitude > std::numeric_limits<std::uint64_t>::max()) {
        return utils::unexpected(out_of_range("integer value is too small"));
      }
    }
    constexpr unsigned __int128 kLimit = static_cast<unsigned __int128>(1) << 63;
    if (magnitude > kLimit) return utils::unexpected(out_of_range("integer value is too small"));
    // A magnitude of exactly 2^63 gets its own case, because casting it to int64 and negating
    // would overflow.
    return magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                               : -static_cast<std::int64_t>(magnitude);
  }
  std::int64_t value = 0;
  for (char c : text) {
    int d = digit_value(c);
    if (d >= base) return utils::unexpected(invalid());
    // The builtins return true on overflow, so a number that leaves the range stops at the digit
    // that causes it.
    if (__builtin_mul_overflow(value, static_cast<std::int64_t>(base), &value) ||
        __builtin_add_overflow(value, static_cast<std::int64_t>(d), &value)) {
      return utils::unexpected(out_of_range("integer value is too large"));
    }
  }
  return value;
}

// Applies the optional base to a value from the ToInt cast. Each error records whether the value
// or the base is to blame, so that the caller can point to the right argument.
utils::Expected<std::int64_t, IntConstructError> int_construct(ToInt value,
                                                                std::optional<std::int64_t> base) {
  if (value.is_text) {
    const Str* text = &value.text;
    const std::int64_t b = base.value_or(10);
    // Tested on the 64-bit value, before narrowing to int. Otherwise 2^32 + 10 could pass as base
    // 10.
    if (b < 2 || b > 36) {
      return utils::unexpected(IntConstructError{IntConstructError::At::Base,
                                                  unhinted("base must be between 2 and 36")});
    }
    auto parsed = parse_int(*text, static_cast<int>(b), base.has_value());
    if (!parsed) {
      return utils::unexpected(IntConstructError{IntConstructError::At::Value, parsed.error()});
    }
    return *parsed;
  }
  // Even an explicit base of 10 is refused for values that were not text.
  if (base) {
    return utils::unexpected(IntConstructError{IntConstructError::At::Base,
                                               unhinted("base is only supported for strings")});
  }
  return value.value;
}

std::int64_t int_signum(std::int64_t value) { return (value > 0) - (value < 0); }

utils::MessageResult<std::int64_t> int_bit_lshift(std::int64_t value,
                                                          std::uint32_t shift) {
  // Shifting a 64-bit value by 64 or more is undefined in C++. Below that, bits pushed out at the
  // top are dropped without an error: 3 shifted by 63 leaves only the sign bit set.
  if (shift >= 64) return utils::unexpected(std::string("the result is too large"));
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) << shift);
}

// A logical shift fills with zeros, so -1 shifted by 60 gives 15. An arithmetic shift keeps the
// sign, so -8 shifted by 1 gives -4, and capping the count at 63 makes larger counts end at 0 or
// -1.
std::int64_t int_bit_rshift(std::int64_t value, std::uint32_t shift, bool logical) {
  if (logical) {
    if (shift >= 64) return 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) >> shift);
  }
  return value >> std::min<std::uint32_t>(shift, 63);
}

utils::MessageResult<Bytes> int_to_bytes(std::int64_t value, Endianness endian,
                                                 std::uint64_t size) {
  // Comes before the allocation, so an oversized request fails with a message and reserves no
  // memory.
  if (size > kMaxBufferBytes) return utils::unexpected(std::string("the result is too large"));
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size), 0);
  const auto bits = static_cast<std::uint64_t>(value);
  // At most eight bytes carry data. A smaller size keeps the low bytes only, so 258 in one byte
  // becomes 2; a larger one leaves the remaining bytes at zero.
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(size, 8));
  for (std::size_t i = 0; i < k; ++i) {
    const auto byte = static_cast<std::uint8_t>(bits >> (8 * i));
    // The loop runs from the least significant byte, filling from the front for little-endian and
    // from the back for big-endian. In two bytes, 258 becomes [2, 1] or [1, 2].
    if (endian == Endianness::Little) {
      out[i] = byte;
    } else {
      out[out.size() - 1 - i] = byte;
    }
  }
  return Bytes(std::move(out));
}

utils::MessageResult<std::int64_t> int_from_bytes(std::span<const std::uint8_t> bytes,
                                                          Endianness endian, bool is_signed) {
  const std::size_t n = bytes.size();
  // Returns early because the sign byte below is read at n - 1 or 0, neither of which exists in an
  // empty span.
  if (n == 0) return std::int64_t{0};
  if (n > 8) {
    return utils::unexpected(std::string("too many bytes to convert to a 64 bit number"));
  }
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Position of byte i counted from the least significant end.
    const std::size_t significance = endian == Endianness::Little ? i : n - 1 - i;
    bits |= std::uint64_t{bytes[i]} << (8 * significance);
  }
  const std::uint8_t top = endian == Endianness::Little ? bytes[n - 1] : bytes[0];
  // Fills the bytes above the input with ones when its top bit is set: the single byte 0xFE
  // becomes -2 when signed and 254 otherwise. With n equal to 8 the sign is already in place, and
  // a shift by 64 would be undefined.
  if (is_signed && n < 8 && (top & 0x80) != 0) bits |= ~std::uint64_t{0} << (8 * n);
  return static_cast<std::int64_t>(bits);
}

// ---- Range-checked conversions ------------------------------------------------

namespace {

template <class T, class Check>
utils::Expected<T, HintedString> int_cast(const Value& v, Check check) {
  if (!v.is(Kind::Int)) return utils::unexpected(CastInfo::of(Kind::Int).error(v));
  return check(v.as_int());
}

}  // namespace

// Defines info() and cast() for one integer type. BODY sees the value as n and must return on
// every path. A comma in BODY has to sit inside parentheses, as braces do not keep the
// preprocessor from splitting the argument there.
#define SELVO_INT_CAST(T, BODY)                                                              \
  CastInfo FromValue<T>::info() { return CastInfo::of(Kind::Int); }                          \
  utils::Expected<T, HintedString> FromValue<T>::cast(const Value& v) {                      \
    return int_cast<T>(v, [](std::int64_t n) -> utils::Expected<T, HintedString> { BODY }); \
  }

// Both ends are tested before narrowing, so a value is rejected and never wrapped. The unsigned
// types below test for negatives first, which gives -1 its own message, and the 64-bit ones need
// no upper test because every non-negative int64 fits.
SELVO_INT_CAST(std::int32_t, {
  if (n < INT32_MIN || n > INT32_MAX) return utils::unexpected(unhinted("number too large"));
  return static_cast<std::int32_t>(n);
})
SELVO_INT_CAST(std::uint64_t, {
  if (n < 0) return utils::unexpected(unhinted("number must be at least zero"));
  return static_cast<std::uint64_t>(n);
})
SELVO_INT_CAST(std::uint32_t, {
  if (n < 0) return utils::unexpected(unhinted("number must be at least zero"));
  if (n > UINT32_MAX) return utils::unexpected(unhinted("number too large"));
  return static_cast<std::uint32_t>(n);
})
SELVO_INT_CAST(std::uint8_t, {
  if (n < 0) return utils::unexpected(unhinted("number must be at least zero"));
  if (n > 255) return utils::unexpected(unhinted("number too large"));
  return static_cast<std::uint8_t>(n);
})
SELVO_INT_CAST(NonZeroU32, {
  if (n <= 0) return utils::unexpected(unhinted("number must be positive"));
  if (n > UINT32_MAX) return utils::unexpected(unhinted("number too large"));
  return NonZeroU32{static_cast<std::uint32_t>(n)};
})
SELVO_INT_CAST(NonZeroU64, {
  if (n <= 0) return utils::unexpected(unhinted("number must be positive"));
  return NonZeroU64{static_cast<std::uint64_t>(n)};
})
SELVO_INT_CAST(NonZeroI64, {
  if (n == 0) return utils::unexpected(unhinted("number must not be zero"));
  return NonZeroI64{n};
})

#undef SELVO_INT_CAST

CastInfo FromValue<AutoOrSize>::info() {
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Auto);
}

// Auto becomes an empty optional, which keeps it distinct from an explicit size of 0.
utils::Expected<AutoOrSize, HintedString> FromValue<AutoOrSize>::cast(const Value& v) {
  if (v.is_auto()) return AutoOrSize{std::nullopt};
  if (v.is(Kind::Int)) {
    if (v.as_int() < 0) return utils::unexpected(unhinted("number must be at least zero"));
    return AutoOrSize{static_cast<std::uint64_t>(v.as_int())};
  }
  return utils::unexpected(info().error(v));
}

// Sizes up to 2^63 - 1 stay integers. Larger ones become floats, which may round them, instead of
// wrapping to a negative integer.
Value size_into_value(std::uint64_t size) {
  if (size <= static_cast<std::uint64_t>(INT64_MAX)) {
    return Value::from_int(static_cast<std::int64_t>(size));
  }
  return Value::from_float(static_cast<double>(size));
}

}  // namespace selvo::library
