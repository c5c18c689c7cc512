// Powers, roots, logarithms, exponentials and the error function.

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <variant>

#include "calc_internal.hpp"
#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc {

using detail::fail;

namespace {

constexpr std::string_view kExponentTooLarge = "exponent is too large";
constexpr std::string_view kExponentNotNormal = "exponent may not be infinite, subnormal, or NaN";

// An exponent must fit in 32 bits, or be a zero or normal float.
CalcResult<void> check_exponent(const Num& exponent) {
  if (const auto* n = std::get_if<std::int64_t>(&exponent)) {
    // pow later narrows a non-negative exponent to std::uint32_t, and this range keeps that cast
    // from changing its value.
    if (*n < std::numeric_limits<std::int32_t>::min() ||
        *n > std::numeric_limits<std::int32_t>::max()) {
      return fail(kExponentTooLarge, "exponent");
    }
    return {};
  }
  const double x = std::get<double>(exponent);
  // std::isnormal is false for 0.0, so zero has its own test; without it a float exponent of 0.0
  // would be refused.
  if (x != 0.0 && !std::isnormal(x)) return fail(kExponentNotNormal, "exponent");
  return {};
}

bool is_zero_exponent(const Num& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return *i == 0;
  return std::get<double>(n) == 0.0;
}

// Exponentiation by squaring with a check at every multiplication; the last
// squaring of the base is skipped, so exact results such as (-2)^63 pass.
bool checked_int_pow(std::int64_t base, std::uint32_t exponent, std::int64_t& result) {
  std::int64_t acc = 1;
  // The loop returns only when exponent is 1, so 0 has to be answered before it starts.
  if (exponent == 0) {
    result = acc;
    return true;
  }
  for (;;) {
    if (exponent & 1U) {
      if (__builtin_mul_overflow(acc, base, &acc)) return false;
      if (exponent == 1) {
        result = acc;
        return true;
      }
    }
    exponent /= 2;
    // After the halving exponent is still at least 1, so this square will be multiplied in; if it
    // overflows, the full power would not fit either.
    if (__builtin_mul_overflow(base, base, &base)) return false;
  }
}

// b to the integer power n by squaring on doubles; 1 / r for negative n.
double float_int_pow(double b, std::int64_t n) {
  const bool negative = n < 0;
  double r = (n % 2 != 0) ? b : 1.0;
  while (n != -1 && n != 0 && n != 1) {
    n /= 2;
    b *= b;
    if (n % 2 != 0) r *= b;
  }
  return negative ? 1.0 / r : r;
}

}  // namespace

// Negative zero compares equal to 0.0, so it counts as zero too.
bool is_zero(const DecNum& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return *i == 0;
  if (const auto* x = std::get_if<double>(&n)) return *x == 0.0;
  return std::get<Decimal>(n).is_zero();
}

// The type of the result follows the operands. Two integers with a non-negative exponent stay
// integers, a decimal base stays decimal, and the rest is computed on doubles, so 4 to the -1
// gives 0.25.
CalcResult<DecNum> pow(const DecNum& base, const Num& exponent) {
  if (is_zero_exponent(exponent) && is_zero(base)) {
    return fail("zero to the power of zero is undefined");
  }
  SELVO_CHECK(check_exponent(exponent));

  const auto* int_exponent = std::get_if<std::int64_t>(&exponent);
  if (const auto* int_base = std::get_if<std::int64_t>(&base);
      int_base != nullptr && int_exponent != nullptr && *int_exponent >= 0) {
    std::int64_t result = 0;
    if (!checked_int_pow(*int_base, static_cast<std::uint32_t>(*int_exponent), result)) {
      return fail(message::kTooLarge);
    }
    return DecNum(result);
  }

  if (const auto* decimal_base = std::get_if<Decimal>(&base)) {
    if (int_exponent == nullptr) return detail::fail_decimal_and_float();
    // A negative exponent divides 1 by the power; a zero base fails there.
    std::optional<Decimal> result = decimal_base->checked_powi(*int_exponent);
    if (!result) return fail(message::kTooLarge);
    return DecNum(*result);
  }

  double b = detail::to_double(base);
  double result = 0.0;
  // The constant is matched exactly; a base that is merely close to e takes one of the general
  // branches.
  if (b == std::numbers::e) {
    result = std::exp(as_float(exponent));
  } else if (b == 2.0) {
    result = std::exp2(as_float(exponent));
  } else if (int_exponent != nullptr) {
    if (std::isnan(b)) b = 0.0;
    result = float_int_pow(b, *int_exponent);
  } else {
    result = std::pow(b, std::get<double>(exponent));
  }
  // NaN is the one result refused here, as when -8.0 is raised to 0.5; an infinite result is
  // passed on.
  if (std::isnan(result)) return fail(message::kNotReal);
  return DecNum(result);
}

CalcResult<double> exp(const Num& exponent) {
  SELVO_CHECK(check_exponent(exponent));
  const double result = std::exp(as_float(exponent));
  if (std::isnan(result)) return fail(message::kNotReal);
  return result;
}

CalcResult<double> sqrt(const Num& value) {
  if (as_float(value) < 0.0) return fail("cannot take square root of negative number", "value");
  return std::sqrt(as_float(value));
}

CalcResult<double> root(double radicand, std::int64_t index) {
  if (index == 0) return fail("cannot take the 0th root of a number", "index");
  const double inverse = 1.0 / static_cast<double>(index);
  if (radicand < 0.0) {
    // An odd index has a real root for a negative radicand. std::pow gives NaN for a negative base
    // with a fractional exponent, so the sign is taken off first and put back: -8 with index 3
    // becomes -(8 to the 1/3), about -2.
    if (index % 2 == 0) {
      return fail("negative numbers do not have a real nth root when n is even", "index");
    }
    return -std::pow(-radicand, inverse);
  }
  return std::pow(radicand, inverse);
}

CalcResult<double> log(const Num& value, double base) {
  const double v = as_float(value);
  if (v <= 0.0) return fail(message::kNotPositive, "value");
  if (!std::isnormal(base)) {
    return fail("base may not be zero, NaN, infinite, or subnormal", "base");
  }
  double result = 0.0;
  if (base == std::numbers::e) {
    result = std::log(v);
  } else if (base == 2.0) {
    result = std::log2(v);
  } else if (base == 10.0) {
    result = std::log10(v);
  } else {
    result = std::log(v) / std::log(base);
  }
  // This also catches bases that pass the isnormal test but have no usable logarithm: base 1 makes
  // the divisor 0, and a negative base makes it NaN.
  if (!std::isfinite(result)) return fail(message::kNotReal);
  return result;
}

CalcResult<double> ln(const Num& value) {
  const double v = as_float(value);
  if (v <= 0.0) return fail(message::kNotPositive, "value");
  const double result = std::log(v);
  if (std::isinf(result)) return fail("result close to -inf");
  return result;
}

double erf(double value) { return std::erf(value); }

}  // namespace selvo::library::calc
