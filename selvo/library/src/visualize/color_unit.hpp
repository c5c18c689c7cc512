#pragma once
// The clamp that the colour operations and the conversions between colour
// spaces share.

namespace selvo::library::color_unit {

// Limits to 0..1; NaN becomes 0.
inline float unit(float x) { return x > 0 ? (x < 1 ? x : 1) : 0; }

}  // namespace selvo::library::color_unit
