#pragma once
// Exact base-10 numbers: a sign, a scale (digits after the point, 0 to 28)
// and an unsigned 96-bit mantissa. The value is mantissa / 10^scale, negated
// when the sign is set. 1.5 and 1.50 are distinct representations of one
// number: they compare equal but display and hash differently.
//
// Arithmetic keeps the exact result when it fits. When it does not (a scale
// above 28 or a mantissa of more than 96 bits), digits after the point are
// dropped and the last kept digit is rounded half to even; when even scale 0
// does not fit, the operation gives no result. Division keeps the exact
// quotient at the scale closest to (dividend scale - divisor scale) when one
// fits, and otherwise as many digits after the point as fit.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvo::library {

class Decimal final {
 public:
  using Mantissa = unsigned __int128;

  static constexpr std::uint32_t kMaxScale = 28;
  // 2^96 - 1, the largest mantissa.
  static constexpr Mantissa kMaxMantissa = (Mantissa{1} << 96) - 1;

  // Zero, scale 0.
  constexpr Decimal() = default;

  // Exact, scale 0.
  static Decimal from_i64(std::int64_t value);
  // None when the mantissa exceeds 96 bits or the scale exceeds 28.
  static std::optional<Decimal> from_parts(Mantissa mantissa, std::uint32_t scale,
                                           bool negative);
  // The exact text form: an optional sign, digits with at most one point
  // (first or last allowed), underscores among the digits ignored; no
  // exponent, no blanks. None when the number needs rounding to fit.
  static std::optional<Decimal> parse(std::string_view text);
  // Keeps as much of the float's exact binary value as fits; none for NaN,
  // the infinities and magnitudes beyond the type.
  static std::optional<Decimal> from_f64(double value);

  bool is_negative() const { return (flags_ >> 31) != 0; }
  std::uint32_t scale() const { return (flags_ >> 16) & 0xFF; }
  Mantissa mantissa() const {
    return (Mantissa{hi_} << 64) | (Mantissa{mid_} << 32) | Mantissa{lo_};
  }
  bool is_zero() const { return lo_ == 0 && mid_ == 0 && hi_ == 0; }

  // The same mantissa and scale with the sign flipped; never fails.
  Decimal operator-() const;
  Decimal abs() const;

  std::optional<Decimal> checked_add(const Decimal& rhs) const;
  std::optional<Decimal> checked_sub(const Decimal& rhs) const;
  std::optional<Decimal> checked_mul(const Decimal& rhs) const;
  // None for a zero divisor or a quotient that does not fit.
  std::optional<Decimal> checked_div(const Decimal& rhs) const;
  // The remainder of the quotient truncated toward zero; it has the sign of
  // the dividend. None for a zero divisor.
  std::optional<Decimal> checked_rem(const Decimal& rhs) const;
  std::optional<Decimal> checked_div_euclid(const Decimal& rhs) const;
  // Never negative.
  std::optional<Decimal> checked_rem_euclid(const Decimal& rhs) const;
  // None on overflow or when a negative power of zero is asked for.
  std::optional<Decimal> checked_powi(std::int64_t exponent) const;

  // Digits >= 0 round to that many places (ties away from zero); negative
  // digits round to a multiple of 10^-digits. None when that multiple does
  // not fit.
  std::optional<Decimal> round(std::int32_t digits) const;
  // Integral results of scale 0.
  Decimal trunc() const;
  Decimal floor() const;
  Decimal ceil() const;
  // The value minus its truncation, at this value's scale.
  Decimal fract() const;

  // The truncation toward zero as a 64-bit integer; none outside its range.
  std::optional<std::int64_t> to_i64() const;
  // The nearest double.
  double to_f64() const;

  // Four little-endian 32-bit words: flags (scale in bits 16 to 23, sign in
  // bit 31), then the mantissa from its low word to its high word.
  std::array<std::uint8_t, 16> serialize() const;
  // Identical representation (sign, scale and mantissa).
  bool same_representation(const Decimal& other) const {
    return flags_ == other.flags_ && lo_ == other.lo_ && mid_ == other.mid_ && hi_ == other.hi_;
  }

  // The number with `scale` digits after the point, a leading hyphen-minus
  // when the sign is set (zero included), never an exponent.
  std::string to_text() const;
  // As shown in a document: like to_text, with the minus sign U+2212.
  std::string display() const;

  // Numerical comparison, whatever the scales; -0 equals 0.
  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  static Decimal make(Mantissa mantissa, std::uint32_t scale, bool negative);

  std::uint32_t flags_ = 0;
  std::uint32_t lo_ = 0;
  std::uint32_t mid_ = 0;
  std::uint32_t hi_ = 0;
};

}  // namespace selvo::library
