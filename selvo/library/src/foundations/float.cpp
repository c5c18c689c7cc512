/*
 * Converts between floats and text, raw bytes and dynamic values. Text goes through parse_float,
 * which checks the grammar itself before handing the digits to std::from_chars, and the ToFloat
 * cast uses it for strings and symbols. The byte functions mirror each other, so eight bytes
 * written with one endianness read back as the same bits. The casts return an error with a message
 * when a value has the wrong kind or lies out of range.
 */
#include "selvo/library/foundations/float.hpp"
#include "selvo/utils/message_result.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace selvo::library {
namespace {

// Only `text` is folded, so `word` must be given in lower case. Folding covers ASCII letters alone
// and does not depend on the locale.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Returns an empty optional unless the whole input is a number; surrounding spaces are not
// skipped. Magnitudes too large or too small for a double still parse, as infinity or zero.
std::optional<double> parse_float(std::string_view input) {
  std::string text;
  text.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    // This three-byte sequence is accepted as a minus wherever it occurs, including in the
    // exponent, so the steps below deal with the ASCII sign alone.
    if (input.substr(i).starts_with("\xE2\x88\x92")) {
      text.push_back('-');
      i += 3;
    } else {
      text.push_back(input[i++]);
    }
  }
  bool negative = false;
  std::string_view body = text;
  // The sign is taken off here because std::from_chars rejects a leading plus. Applying it at the
  // end also keeps the sign of zero: "-0" gives -0.0.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -INFINITY : INFINITY;
  }
  if (equals_ignoring_case(body, "nan")) {
    // A fixed bit pattern makes each parsed nan carry the same bits, apart from the sign.
    double nan = std::bit_cast<double>(std::uint64_t{0x7ff8000000000000});
    return negative ? -nan : nan;
  }
  // digits [. digits] [e [sign] digits], with a digit before or after the point.
  std::size_t i = 0;
  std::size_t int_digits = 0, frac_digits = 0;
  while (i < body.size() && is_digit(body[i])) ++i, ++int_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_digit(body[i])) ++i, ++frac_digits;
  }
  // Accepts "5." and ".5" but rejects "." and the empty string.
  if (int_digits + frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && is_digit(body[i])) ++i, ++exp_digits;
    // An exponent mark needs at least one digit after it, so "1e" and "1e+" fail.
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  double value = 0.0;
  // The grammar check has already covered the full body, so the end pointer in the result need not
  // be compared.
  auto result = std::from_chars(body.data(), body.data() + body.size(), value,
                                std::chars_format::general);
  // On this error std::from_chars leaves `value` unchanged, so the result has to be worked out
  // from the text.
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: tell them apart by the position of the first
    // significant digit plus the exponent.
    long long exponent = 0;
    std::size_t e = body.find_first_of("eE");
    if (e != std::string_view::npos) {
      std::string_view digits = body.substr(e + 1);
      bool exp_negative = !digits.empty() && digits[0] == '-';
      if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
      for (char c : digits) {
        // Accumulation stops once the exponent reaches six digits, which keeps a very long
        // exponent from overflowing the integer.
        if (exponent < 100000) exponent = exponent * 10 + (c - '0');
      }
      if (exp_negative) exponent = -exponent;
    }
    std::string_view mantissa = body.substr(0, e);
    std::size_t point = mantissa.find('.');
    long long int_len = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
    std::size_t first = mantissa.find_first_of("123456789");
    // Gives the power of ten just above the mantissa. "123e400" has position 3, and 3 + 400 is
    // positive, so it overflows to infinity. "0.001e-400" has position 1 - 4 + 1 = -2, and -402
    // means underflow to zero.
    long long position = first == std::string_view::npos ? -100000
                         : static_cast<long long>(first) < int_len ? int_len - static_cast<long long>(first)
                         : int_len - static_cast<long long>(first) + 1;
    value = position + exponent > 0 ? INFINITY : 0.0;
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

CastInfo FromValue<ToFloat>::info() {
  return CastInfo::of(Kind::Float) + CastInfo::of(Kind::Bool) + CastInfo::of(Kind::Int) +
         CastInfo::of(Kind::Decimal) + CastInfo::of(Kind::Ratio) + CastInfo::of(Kind::Str);
}

utils::Expected<ToFloat, HintedString> FromValue<ToFloat>::cast(const Value& v) {
  switch (v.kind()) {
    // Integers beyond 2^53 in magnitude may be rounded to a neighbouring double.
    case Kind::Int: return ToFloat{static_cast<double>(v.as_int())};
    case Kind::Float: return ToFloat{v.as_float()};
    case Kind::Bool: return ToFloat{v.as_bool() ? 1.0 : 0.0};
    case Kind::Decimal: return ToFloat{v.as_decimal().to_f64()};
    case Kind::Str:
    case Kind::Symbol: {
      const std::string_view text = v.is(Kind::Str) ? v.as_str().view() : v.as_symbol().get();
      std::optional<double> parsed = parse_float(text);
      if (!parsed) {
        return utils::unexpected(HintedString{"invalid float: " + std::string(text), {}});
      }
      return ToFloat{*parsed};
    }
    default: return utils::unexpected(info().error(v));
  }
}

// Reads the sign bit, so zero has a sign as well: 0.0 gives 1.0 and -0.0 gives -1.0. NaN is
// returned unchanged.
double float_signum(double value) {
  if (std::isnan(value)) return value;
  return std::signbit(value) ? -1.0 : 1.0;
}

// Size 4 first narrows to single precision and so may round the value. For 1.0 at that size the
// bits are 0x3f800000, written as 00 00 80 3f in little endian and 3f 80 00 00 in big endian.
utils::MessageResult<Bytes> float_to_bytes(double value, Endianness endian,
                                                   std::uint32_t size) {
  std::uint64_t bits;
  if (size == 8) {
    bits = std::bit_cast<std::uint64_t>(value);
  } else if (size == 4) {
    bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
  } else {
    return utils::unexpected(std::string("size must be either 4 or 8"));
  }
  std::vector<std::uint8_t> out(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    // Takes bytes from least to most significant, whatever the host's own byte order; the next
    // line picks the place for each.
    auto byte = static_cast<std::uint8_t>(bits >> (8 * i));
    out[endian == Endianness::Little ? i : size - 1 - i] = byte;
  }
  return Bytes(std::move(out));
}

utils::MessageResult<double> float_from_bytes(std::span<const std::uint8_t> bytes,
                                                      Endianness endian) {
  const std::size_t n = bytes.size();
  if (n != 4 && n != 8) return utils::unexpected(std::string("bytes must have a length of 4 or 8"));
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t significance = endian == Endianness::Little ? i : n - 1 - i;
    // The byte is widened before the shift because a shift of up to 56 bits would not fit in an
    // int.
    bits |= std::uint64_t{bytes[i]} << (8 * significance);
  }
  if (n == 8) return std::bit_cast<double>(bits);
  return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
}

CastInfo FromValue<PositiveF64>::info() { return CastInfo::of(Kind::Float); }

utils::Expected<PositiveF64, HintedString> FromValue<PositiveF64>::cast(const Value& v) {
  SELVO_TRY(auto f, FromValue<double>::cast(v));
  // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
  if (!(f > 0.0)) return utils::unexpected(HintedString{"number must be positive", {}});
  return PositiveF64{f};
}

CastInfo FromValue<AutoOrFloat>::info() {
  return CastInfo::of(Kind::Float) + CastInfo::of(Kind::Auto);
}

// An empty optional inside the result stands for auto. Integers are widened to double, while
// strings and booleans are refused, unlike in the ToFloat cast.
utils::Expected<AutoOrFloat, HintedString> FromValue<AutoOrFloat>::cast(const Value& v) {
  if (v.is_auto()) return AutoOrFloat{std::nullopt};
  if (v.is(Kind::Int)) return AutoOrFloat{static_cast<double>(v.as_int())};
  if (v.is(Kind::Float)) return AutoOrFloat{v.as_float()};
  return utils::unexpected(info().error(v));
}

}  // namespace selvo::library
