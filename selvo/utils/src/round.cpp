#include "selvo/utils/round.hpp"

#include <cmath>
#include <cstdlib>

namespace selvo::utils {

namespace {

// The nearest doubles of 10^-15 ... 10^15, as the literals give them.
constexpr double kPowersOfTen[] = {
    1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5,
    1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,  1e3,  1e4,  1e5,  1e6,
    1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13, 1e14, 1e15,
};

double power_of_ten(int exponent) {
  if (exponent > -16 && exponent < 16) return kPowersOfTen[exponent + 15];
  return std::pow(10.0, exponent);
}

// To the nearest integer, ties away from zero. The constant is the largest
// double below one half, so values just under a tie are not pushed over it.
double round_half_away(double x) {
  return std::trunc(x + std::copysign(0.49999999999999994, x));
}

}  // namespace

double round_with_precision(double value, std::int16_t digits) {
  if (!std::isfinite(value)) return value;
  if (digits >= 0 && (std::fabs(value) >= 9007199254740992.0 || digits >= 15)) return value;
  if (digits < -308) return std::copysign(0.0, value);
  if (digits > 0) {
    double offset = power_of_ten(digits);
    return round_half_away(value * offset) / offset;
  }
  double offset = power_of_ten(-digits);
  return round_half_away(value / offset) * offset;
}

std::optional<std::int64_t> round_int_with_precision(std::int64_t value, std::int16_t digits) {
  if (digits >= 0) return value;
  int n = -digits - 1;
  if (n >= 19) return 0;  // 10^19 does not fit, so every value rounds to zero
  std::int64_t p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  std::int64_t t = value / p;
  if (t == 0) return 0;
  std::int64_t r = t % 10;
  std::int64_t rounded;
  if (std::llabs(r) < 5) {
    rounded = t - r;
  } else {
    std::int64_t step = (t > 0 ? 1 : -1) * (10 - std::llabs(r));
    if (__builtin_add_overflow(t, step, &rounded)) return std::nullopt;
  }
  std::int64_t result;
  if (__builtin_mul_overflow(rounded, p, &result)) return std::nullopt;
  return result;
}

}  // namespace selvo::utils
