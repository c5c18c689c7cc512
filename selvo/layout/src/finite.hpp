#pragma once
// Values computed from outside input (font metrics, ratios of unbounded
// sides, angles) can come out NaN or infinite; layout reads them as zero
// rather than carrying them into frames.

#include <cmath>

namespace selvo::layout {

inline double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }
inline double nan_to_zero(double value) { return std::isnan(value) ? 0.0 : value; }

}  // namespace selvo::layout
