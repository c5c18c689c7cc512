#pragma once
// Rounding that gives exactly what <cmath>'s does, for the numbers the
// writer puts out for every glyph and every colour. Without an
// instruction set that rounds in one instruction (the build targets the
// baseline), `std::round` is a call into the maths library, and a slow
// one; below 2^52 (2^23 for a float) a conversion to a whole number
// truncates exactly, and from there on every value is whole already.

#include <cmath>
#include <cstdint>

namespace selvo::pdf {

// Halves away from zero, as `std::round`, its sign of zero included.
inline double round_half_away(double value) {
  if (!(std::fabs(value) < 0x1p52)) return std::round(value);
  double whole = static_cast<double>(static_cast<std::int64_t>(value));
  const double fraction = value - whole;  // exact: no bits below the value's
  if (fraction >= 0.5) {
    whole += 1;
  } else if (fraction <= -0.5) {
    whole -= 1;
  }
  return std::copysign(whole, value);
}

// The same for a float, whose whole numbers start at 2^23.
inline float round_half_away(float value) {
  if (!(std::fabs(value) < 0x1p23f)) return std::round(value);
  float whole = static_cast<float>(static_cast<std::int32_t>(value));
  const float fraction = value - whole;
  if (fraction >= 0.5f) {
    whole += 1;
  } else if (fraction <= -0.5f) {
    whole -= 1;
  }
  return std::copysign(whole, value);
}

}  // namespace selvo::pdf
