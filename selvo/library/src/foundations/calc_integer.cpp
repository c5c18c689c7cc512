// Clamping, norms and the integer functions.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "calc_internal.hpp"
#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc {

using detail::Arithmetic;
using detail::fail;
using detail::kIntMin;
using detail::kIntMax;

namespace {

// kIntMax is unsigned, so the comparison is made in 64 unsigned bits and values from 2^63 upwards
// are caught before the cast.
CalcResult<std::int64_t> fitting(std::uint64_t value) {
  if (value > kIntMax) return fail(message::kTooLarge);
  return static_cast<std::int64_t>(value);
}

CalcResult<std::int64_t> checked_abs(std::int64_t a) {
  if (a == kIntMin) return fail(message::kTooLarge);
  return a < 0 ? -a : a;
}

// Euclid's algorithm; the remainder of the smallest int by -1 and the
// magnitude of the smallest int count as overflows.
CalcResult<std::int64_t> checked_gcd(std::int64_t a, std::int64_t b) {
  // For 12 and 18 the pair goes (18, 12), (12, 6), (6, 0) and the result is 6. Signs are dropped
  // only at the end, and two zeros give 0 without entering the loop.
  while (b != 0) {
    if (a == kIntMin && b == -1) return fail(message::kTooLarge);
    const std::int64_t r = a % b;
    a = b;
    b = r;
  }
  return checked_abs(a);
}

}  // namespace

CalcResult<DecNum> clamp(const DecNum& value, const DecNum& min, const DecNum& max) {
  // The bounds are compared in their own arithmetic, without the value, so two int bounds are
  // compared exactly even when the value is a float. Bounds that mix decimal and float cannot be
  // compared; they fall through to the second switch, which meets the same mix and fails.
  switch (detail::arithmetic({&min, &max})) {
    case Arithmetic::Integer:
      if (std::get<std::int64_t>(max) < std::get<std::int64_t>(min)) {
        return fail("max must be greater than or equal to min", "max");
      }
      break;
    case Arithmetic::Floating:
      if (detail::to_double(max) < detail::to_double(min)) {
        return fail("max must be greater than or equal to min", "max");
      }
      break;
    case Arithmetic::Decimal:
      if (detail::to_decimal(max) < detail::to_decimal(min)) {
        return fail("max must be greater than or equal to min", "max");
      }
      break;
    case Arithmetic::DecimalAndFloat:
      break;
  }

  switch (detail::arithmetic({&value, &min, &max})) {
    case Arithmetic::Integer:
      // std::clamp requires min <= max. The first switch has established that, since three ints
      // imply two int bounds.
      return DecNum(std::clamp(std::get<std::int64_t>(value), std::get<std::int64_t>(min),
                               std::get<std::int64_t>(max)));
    // One float among the three makes the result a float: clamping 5 between 1.0 and 3 gives 3.0.
    case Arithmetic::Floating: {
      double v = detail::to_double(value);
      if (v < detail::to_double(min)) v = detail::to_double(min);
      if (v > detail::to_double(max)) v = detail::to_double(max);
      return DecNum(v);
    }
    case Arithmetic::Decimal: {
      Decimal v = detail::to_decimal(value);
      if (v < detail::to_decimal(min)) v = detail::to_decimal(min);
      if (v > detail::to_decimal(max)) v = detail::to_decimal(max);
      return DecNum(v);
    }
    case Arithmetic::DecimalAndFloat:
      break;
  }
  return detail::fail_decimal_and_float();
}

CalcResult<double> norm(double p, std::span<const double> values) {
  if (p <= 0.0) return fail("p must be greater than zero", "p");
  if (values.empty()) return 0.0;

  // Dividing by the largest magnitude keeps the powers from overflowing. For 3 and 4 with p = 2,
  // the sum is 0.5625 + 1 = 1.5625, its root is 1.25, and 4 · 1.25 = 5.
  double largest = 0.0;
  for (const double x : values) {
    const double magnitude = std::fabs(x);
    // The NaN test is needed because a comparison with NaN is false, so a NaN value would
    // otherwise be skipped.
    if (std::isnan(magnitude) || magnitude > largest) largest = magnitude;
    if (std::isnan(largest)) break;
  }
  // An infinite value makes the norm infinite; scaling by it would turn
  // every term into inf / inf.
  if (p == std::numeric_limits<double>::infinity() || std::isinf(largest)) return largest;
  // Only zeros were given; scaling would compute 0 / 0.
  if (largest == 0.0) return 0.0;

  double sum = 0.0;
  for (const double x : values) sum += std::pow(std::fabs(x) / largest, p);
  return largest * std::pow(sum, 1.0 / p);
}

CalcResult<std::int64_t> fact(std::uint64_t number) {
  std::uint64_t product = 1;
  for (std::uint64_t i = 2; i <= number; ++i) {
    // Ends the loop early for huge inputs: 20! still fits, and the multiplication by 21 overflows.
    if (__builtin_mul_overflow(product, i, &product)) return fail(message::kTooLarge);
  }
  return fitting(product);
}

CalcResult<std::int64_t> perm(std::uint64_t base, std::uint64_t numbers) {
  if (numbers > base) return 0;
  if (numbers == 0) return 1;
  std::uint64_t product = 1;
  for (std::uint64_t i = base - numbers + 1;; ++i) {
    if (__builtin_mul_overflow(product, i, &product)) return fail(message::kTooLarge);
    // The test sits after the multiplication because base may be the largest uint64, where a
    // condition of i <= base would never turn false. It also needs numbers >= 1, hence the earlier
    // return for 0. For 5 and 2 the factors are 4 and 5, giving 20.
    if (i == base) break;
  }
  return fitting(product);
}

CalcResult<std::int64_t> binom(std::uint64_t n, std::uint64_t k) {
  if (k > n) return 0;
  // Choosing k or n - k items gives the same count, so the shorter loop is taken. For n = 5 and k
  // = 3, r is 2 and c goes 1, 5, 10.
  const std::uint64_t r = std::min(k, n - k);
  std::uint64_t c = 1;
  for (std::uint64_t i = 0; i < r; ++i) {
    // c · (n − i) is divisible by i + 1: it is (i + 1) times a binomial coefficient.
    if (__builtin_mul_overflow(c, n - i, &c)) return fail(message::kTooLarge);
    c /= i + 1;
  }
  return fitting(c);
}

CalcResult<std::int64_t> gcd(std::int64_t a, std::int64_t b) { return checked_gcd(a, b); }

CalcResult<std::int64_t> lcm(std::int64_t a, std::int64_t b) {
  // Also covers two zeros, whose gcd of 0 would be the divisor below.
  if (a == b) return checked_abs(a);
  SELVO_TRY(auto g, checked_gcd(a, b));
  std::int64_t product = 0;
  // Dividing before multiplying keeps the intermediate small: 4 and 6 give 4 / 2 · 6 = 12. The
  // smallest int is refused because the negation below cannot represent its magnitude.
  if (__builtin_mul_overflow(a / g, b, &product) || product == kIntMin) {
    return fail(message::kTooLarge);
  }
  return product < 0 ? -product : product;
}

}  // namespace selvo::library::calc
