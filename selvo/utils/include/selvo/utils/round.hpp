#pragma once
// Decimal rounding with ties away from zero, for the representation of floats
// and the rounding functions of the calculation module.

#include <cstdint>
#include <optional>

namespace selvo::utils {

// Rounds to `digits` decimal places (negative: to tens, hundreds, ...).
// Infinities and NaN pass through; values that cannot get more precise
// (|value| >= 2^53 or 15 digits and more) come back unchanged; below -308
// digits the result is a zero with the sign of value.
double round_with_precision(double value, std::int16_t digits);

// Rounds an integer to a multiple of 10^-digits; digits >= 0 leaves it as is.
// None when the rounded result does not fit.
std::optional<std::int64_t> round_int_with_precision(std::int64_t value, std::int16_t digits);

}  // namespace selvo::utils
