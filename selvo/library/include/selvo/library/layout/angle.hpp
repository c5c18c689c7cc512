#pragma once
// Angles, held in radians.

#include <cmath>
#include <string>

#include "selvo/library/layout/scalar.hpp"

namespace selvo::library {

class Angle final : public ScalarUnit<Angle> {
 public:
  // Radians per degree (pi / 180).
  static constexpr double kRadPerDeg = 0.017453292519943295;

  constexpr Angle() = default;

  static constexpr Angle rad(double radians) { return make(Scalar(radians)); }
  static constexpr Angle deg(double degrees) { return rad(degrees * kRadPerDeg); }
  static constexpr Angle zero() { return Angle(); }

  constexpr double to_rad() const { return v_.get(); }
  constexpr double to_deg() const { return v_.get() / kRadPerDeg; }

  double sin() const { return std::sin(v_.get()); }
  double cos() const { return std::cos(v_.get()); }
  double tan() const { return std::tan(v_.get()); }
};

// As written in code: degrees with two decimals, "45deg", "57.3deg".
std::string repr(Angle value);
// Degrees at full precision: "45.0deg".
std::string debug(Angle value);

}  // namespace selvo::library
