#pragma once
// The numeric operations of the `calc` module, as typed functions.
//
// Each function takes its parameters already cast (see `Num`, `DecNum`) and
// returns its result or one `CalcError`. An error names where it points: the
// call as a whole, or the argument of one parameter. The layer that binds
// these functions into the module turns the result into a value and the error
// into a diagnostic at the matching span.
//
// Integer results never wrap around; floating-point results come from the C
// library's mathematical functions; the square root is the IEEE operation.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "selvo/library/foundations/decimal.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library::calc {

// An argument that accepts int and float, kept as it came (no conversion).
using Num = std::variant<std::int64_t, double>;

// An argument that accepts int, float and decimal; also the kind of result
// of the functions whose result follows their operands. A decimal never
// meets a float: functions that would mix them fail instead.
using DecNum = std::variant<std::int64_t, double, Decimal>;

// Where an error points.
struct CalcError {
  std::string message;
  // Empty when the message has no hint.
  std::string_view hint;
  // Empty for the call's span; otherwise the name of the parameter whose
  // argument the error points at ("exponent", "divisor", "values", ...).
  std::string_view param;
  // For a variadic parameter, the position of the failing value within it.
  std::size_t item = 0;

  bool operator==(const CalcError&) const = default;
};

template <class T>
using CalcResult = utils::Expected<T, CalcError>;

// Messages shared by several functions.
namespace message {
inline constexpr std::string_view kTooLarge = "the result is too large";
inline constexpr std::string_view kDecimalAndFloat =
    "cannot apply this operation to a decimal and a float";
inline constexpr std::string_view kDecimalAndFloatHint =
    "if loss of precision is acceptable, explicitly cast the decimal to a float with "
    "`float(value)`";
inline constexpr std::string_view kDivisorZero = "divisor must not be zero";
inline constexpr std::string_view kDividendTooSmall = "dividend too small compared to divisor";
inline constexpr std::string_view kNotReal = "the result is not a real number";
inline constexpr std::string_view kNotPositive = "value must be strictly positive";
inline constexpr std::string_view kNotUnitRange = "value must be between -1 and 1";
}  // namespace message

// An int taken as a float is the nearest double.
inline double as_float(const Num& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return static_cast<double>(*i);
  return std::get<double>(n);
}

// Zero test of a `DecNum`: int 0, float ±0.0 (not NaN), decimal of magnitude 0.
bool is_zero(const DecNum& n);

// --- Powers, roots, logarithms and exponentials --------------------------

// `base` to the power `exponent`: an int for int operands with a
// non-negative exponent, a decimal for a decimal base, a float otherwise.
CalcResult<DecNum> pow(const DecNum& base, const Num& exponent);
CalcResult<double> exp(const Num& exponent);
CalcResult<double> sqrt(const Num& value);
CalcResult<double> root(double radicand, std::int64_t index);
CalcResult<double> log(const Num& value, double base = 10.0);
CalcResult<double> ln(const Num& value);
double erf(double value);

// --- Trigonometric and hyperbolic functions ------------------------------
//
// The direct functions take radians (an int or float argument is radians, an
// angle gives its radians). The inverse functions return radians and never
// NaN, as an angle holds none: a NaN result is 0.

double sin(double radians);
double cos(double radians);
double tan(double radians);
CalcResult<double> asin(const Num& value);
CalcResult<double> acos(const Num& value);
double atan(const Num& value);
// The angle of the point (x, y).
double atan2(const Num& x, const Num& y);
double sinh(double value);
double cosh(double value);
double tanh(double value);
double asinh(double value);
CalcResult<double> acosh(double value);
CalcResult<double> atanh(double value);

// --- Absolute value, rounding, division and remainders -------------------
//
// The absolute value is computed while casting the argument of `abs`, so its
// errors point at the argument ("value").

CalcResult<std::int64_t> abs(std::int64_t value);
double abs(double value);
Decimal abs(const Decimal& value);
// A length as its absolute part (in any one unit: the absolute value does not
// depend on it) and its em part; only one of them may be nonzero. Angles,
// ratios and fractions take `abs(double)`.
struct LengthParts {
  double abs = 0.0;
  double em = 0.0;
  bool operator==(const LengthParts&) const = default;
};
CalcResult<LengthParts> abs(const LengthParts& value);

CalcResult<std::int64_t> floor(const DecNum& value);
CalcResult<std::int64_t> ceil(const DecNum& value);
CalcResult<std::int64_t> trunc(const DecNum& value);
DecNum fract(const DecNum& value);
// Half away from zero to `digits` decimal places; negative digits round to a
// multiple of a power of ten. The result keeps the kind of the value.
CalcResult<DecNum> round(const DecNum& value, std::int64_t digits = 0);

// Remainder with the sign of the dividend.
CalcResult<DecNum> rem(const DecNum& dividend, const DecNum& divisor);
// Euclidean quotient and remainder: the remainder is never negative.
CalcResult<DecNum> div_euclid(const DecNum& dividend, const DecNum& divisor);
CalcResult<DecNum> rem_euclid(const DecNum& dividend, const DecNum& divisor);
// The floored quotient, as an int.
CalcResult<std::int64_t> quo(const DecNum& dividend, const DecNum& divisor);

// --- Extrema, clamping, norms and integer functions ----------------------

enum class Goal { Min, Max };

// The position of the least (`Goal::Min`) or greatest value among `count`
// values; on equality the earlier value stays. `compare(v, current)` orders
// the values at two positions by the language's value ordering and returns
// `std::partial_ordering` or its own error message (a `utils::Expected`
// whose error converts to std::string); that message points at value v.
template <class Compare>
CalcResult<std::size_t> extremum(std::size_t count, Goal goal, Compare&& compare);

CalcResult<DecNum> clamp(const DecNum& value, const DecNum& min, const DecNum& max);
// The p-norm of the values, scaled by their largest magnitude so that neither
// large nor small values overflow or vanish.
CalcResult<double> norm(double p, std::span<const double> values);

CalcResult<std::int64_t> fact(std::uint64_t number);
CalcResult<std::int64_t> perm(std::uint64_t base, std::uint64_t numbers);
CalcResult<std::int64_t> binom(std::uint64_t n, std::uint64_t k);
CalcResult<std::int64_t> gcd(std::int64_t a, std::int64_t b);
CalcResult<std::int64_t> lcm(std::int64_t a, std::int64_t b);
inline bool even(std::int64_t value) { return value % 2 == 0; }
inline bool odd(std::int64_t value) { return !even(value); }

// --- Implementation of the template ---------------------------------------

template <class Compare>
CalcResult<std::size_t> extremum(std::size_t count, Goal goal, Compare&& compare) {
  if (count == 0) return utils::unexpected(CalcError{"expected at least one value", {}, {}, 0});
  std::size_t best = 0;
  for (std::size_t i = 1; i < count; ++i) {
    auto ordering = compare(i, best);
    if (!ordering.has_value()) {
      return utils::unexpected(
          CalcError{std::string(std::move(ordering).error()), {}, "values", i});
    }
    const std::partial_ordering order = *ordering;
    if (goal == Goal::Min ? order < 0 : order > 0) best = i;
  }
  return best;
}

}  // namespace selvo::library::calc
