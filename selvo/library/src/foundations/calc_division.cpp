// Absolute value, rounding to integers, division and remainders.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include "calc_internal.hpp"
#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc {

using detail::Arithmetic;
using detail::fail;
using detail::kIntMin;

namespace {

enum class Direction { Down, Up, TowardZero };

double round_float(double x, Direction direction) {
  switch (direction) {
    case Direction::Down: return std::floor(x);
    case Direction::Up: return std::ceil(x);
    case Direction::TowardZero: return std::trunc(x);
  }
  // Reached only when direction holds none of the three enumerators; without it, such a value
  // would run off the end of a non-void function.
  return x;
}

Decimal round_decimal(const Decimal& x, Direction direction) {
  switch (direction) {
    case Direction::Down: return x.floor();
    case Direction::Up: return x.ceil();
    case Direction::TowardZero: return x.trunc();
  }
  return x;
}

// An int is already whole and returns before any rounding. A decimal stays in decimal arithmetic
// up to to_i64, so its digits never pass through a double, and an empty result there becomes the
// too-large error.
CalcResult<std::int64_t> round_to_int(const DecNum& value, Direction direction) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<Decimal>(&value)) {
    const std::optional<std::int64_t> integer = round_decimal(*d, direction).to_i64();
    if (!integer) return fail(message::kTooLarge);
    return *integer;
  }
  const double rounded = round_float(std::get<double>(value), direction);
  // NaN gives 0. This has to come before the range test, whose negated comparison is also true for
  // NaN and would report it as too large.
  if (std::isnan(rounded)) return 0;
  // Has to come before the cast, because converting a double that does not fit an int64 is
  // undefined behaviour.
  if (detail::outside_int_range(rounded)) return fail(message::kTooLarge);
  return static_cast<std::int64_t>(rounded);
}

// The truncating remainder; the smallest int rem -1 is 0 rather than a trap.
std::int64_t int_rem(std::int64_t a, std::int64_t b) { return b == -1 ? 0 : a % b; }

// The remainder made non-negative. |b| and the sum wrap around, so that the
// smallest int as a divisor gives the right value.
std::int64_t int_rem_euclid(std::int64_t a, std::int64_t b) {
  const std::int64_t r = int_rem(a, b);
  if (r >= 0) return r;
  const std::uint64_t magnitude = b < 0 ? 0 - static_cast<std::uint64_t>(b)
                                        : static_cast<std::uint64_t>(b);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(r) + magnitude);
}

// The divisor test comes before the operand kinds, so a zero divisor is
// reported even when a decimal meets a float.
CalcResult<Arithmetic> division_arithmetic(const DecNum& dividend, const DecNum& divisor) {
  // The integer branches of the callers use / and % with no zero test of their own, so they rely
  // on this check having run first.
  if (is_zero(divisor)) return fail(message::kDivisorZero, "divisor");
  const Arithmetic arithmetic = detail::arithmetic({&dividend, &divisor});
  if (arithmetic == Arithmetic::DecimalAndFloat) return detail::fail_decimal_and_float();
  return arithmetic;
}

}  // namespace

CalcResult<std::int64_t> abs(std::int64_t value) {
  // The smallest int has no positive counterpart in 64 bits, so negating it would overflow.
  if (value == kIntMin) return fail(message::kTooLarge, "value");
  return value < 0 ? -value : value;
}

double abs(double value) { return std::fabs(value); }

Decimal abs(const Decimal& value) { return value.abs(); }

CalcResult<LengthParts> abs(const LengthParts& value) {
  // With both parts non-zero, the sign of the whole depends on how large an em is: 10 units minus
  // 2em is positive for a small em and negative for a large one. With one part at zero, taking
  // fabs of both is exact: (0, -2) becomes (0, 2).
  if (value.abs != 0.0 && value.em != 0.0) {
    return fail("cannot take absolute value of this length", "value");
  }
  return LengthParts{std::fabs(value.abs), std::fabs(value.em)};
}

CalcResult<std::int64_t> floor(const DecNum& value) {
  return round_to_int(value, Direction::Down);
}

CalcResult<std::int64_t> ceil(const DecNum& value) { return round_to_int(value, Direction::Up); }

CalcResult<std::int64_t> trunc(const DecNum& value) {
  return round_to_int(value, Direction::TowardZero);
}

// The fraction keeps the sign of the input, as it is measured from the truncated value: -3.5 gives
// -3.5 - (-3) = -0.5.
DecNum fract(const DecNum& value) {
  if (std::holds_alternative<std::int64_t>(value)) return DecNum(std::int64_t{0});
  if (const auto* d = std::get_if<Decimal>(&value)) return DecNum(d->fract());
  const double x = std::get<double>(value);
  return DecNum(x - std::trunc(x));
}

// The result takes the sign of the dividend: -7 and 2 give -1, while 7 and -2 give 1. An int
// paired with a decimal or a float is converted to that kind first.
CalcResult<DecNum> rem(const DecNum& dividend, const DecNum& divisor) {
  SELVO_TRY(auto arithmetic, division_arithmetic(dividend, divisor));
  if (arithmetic == Arithmetic::Integer) {
    return DecNum(int_rem(std::get<std::int64_t>(dividend), std::get<std::int64_t>(divisor)));
  }
  if (arithmetic == Arithmetic::Decimal) {
    std::optional<Decimal> r = detail::to_decimal(dividend).checked_rem(detail::to_decimal(divisor));
    if (!r) return fail(message::kDividendTooSmall);
    return DecNum(*r);
  }
  return DecNum(std::fmod(detail::to_double(dividend), detail::to_double(divisor)));
}

CalcResult<DecNum> div_euclid(const DecNum& dividend, const DecNum& divisor) {
  SELVO_TRY(auto arithmetic, division_arithmetic(dividend, divisor));
  if (arithmetic == Arithmetic::Integer) {
    const std::int64_t a = std::get<std::int64_t>(dividend);
    const std::int64_t b = std::get<std::int64_t>(divisor);
    // The one int pair whose quotient, 2^63, does not fit. Both / and % overflow on it, so it has
    // to be turned away before either runs.
    if (a == kIntMin && b == -1) return fail(message::kTooLarge);
    const std::int64_t q = a / b;
    // Moves the truncated quotient so that the remainder is non-negative. For -7 and 2, q is -3
    // with remainder -1, so the result is -4 (remainder 1); for -7 and -2, q is 3 with remainder
    // -1, so the result is 4 (again 1). The step cannot overflow, since a non-zero remainder means
    // |b| is at least 2.
    if (a % b < 0) return DecNum(b > 0 ? q - 1 : q + 1);
    return DecNum(q);
  }
  if (arithmetic == Arithmetic::Decimal) {
    std::optional<Decimal> q =
        detail::to_decimal(dividend).checked_div_euclid(detail::to_decimal(divisor));
    if (!q) return fail(message::kTooLarge);
    return DecNum(*q);
  }
  const double a = detail::to_double(dividend);
  const double b = detail::to_double(divisor);
  const double q = std::trunc(a / b);
  if (std::fmod(a, b) < 0.0) return DecNum(b > 0.0 ? q - 1.0 : q + 1.0);
  return DecNum(q);
}

CalcResult<DecNum> rem_euclid(const DecNum& dividend, const DecNum& divisor) {
  SELVO_TRY(auto arithmetic, division_arithmetic(dividend, divisor));
  if (arithmetic == Arithmetic::Integer) {
    return DecNum(
        int_rem_euclid(std::get<std::int64_t>(dividend), std::get<std::int64_t>(divisor)));
  }
  if (arithmetic == Arithmetic::Decimal) {
    std::optional<Decimal> r =
        detail::to_decimal(dividend).checked_rem_euclid(detail::to_decimal(divisor));
    if (!r) return fail(message::kDividendTooSmall);
    return DecNum(*r);
  }
  const double b = detail::to_double(divisor);
  const double r = std::fmod(detail::to_double(dividend), b);
  // Same correction as for ints: -7.5 and 2.0 leave -1.5, which becomes 0.5.
  return DecNum(r < 0.0 ? r + std::fabs(b) : r);
}

// Rounds the quotient towards negative infinity and returns an int for operands of either kind,
// whereas div_euclid keeps the operands' arithmetic. The two differ for a negative divisor: -7 and
// -2 give 3 here and 4 there.
CalcResult<std::int64_t> quo(const DecNum& dividend, const DecNum& divisor) {
  SELVO_TRY(auto arithmetic, division_arithmetic(dividend, divisor));
  if (arithmetic == Arithmetic::Integer) {
    const std::int64_t a = std::get<std::int64_t>(dividend);
    const std::int64_t b = std::get<std::int64_t>(divisor);
    if (a == kIntMin && b == -1) return fail(message::kTooLarge);
    const std::int64_t q = a / b;
    // Division truncates towards zero, which is one too high when the exact quotient is negative
    // and not whole: -7 / 2 truncates to -3 and becomes -4. The remainder test leaves -8 / 2 at
    // -4.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
  }
  if (arithmetic == Arithmetic::Decimal) {
    std::optional<Decimal> q = detail::to_decimal(dividend).checked_div(detail::to_decimal(divisor));
    if (!q) return fail(message::kTooLarge);
    // A second failure is possible here: the decimal quotient may exist and still not fit an int
    // once floored.
    return floor(DecNum(*q));
  }
  return floor(DecNum(detail::to_double(dividend) / detail::to_double(divisor)));
}

}  // namespace selvo::library::calc
