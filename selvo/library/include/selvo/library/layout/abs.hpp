#pragma once
// Absolute lengths. Every length of layout counts raw units of exactly
// 1/127 pt, which is also exactly 1/360 mm, so whole points, millimetres,
// centimetres and inches are whole numbers of raw units.

#include <cmath>
#include <limits>
#include <string>

#include "selvo/library/layout/scalar.hpp"

namespace selvo::library {

class Abs final : public ScalarUnit<Abs> {
 public:
  // Raw units per unit.
  static constexpr double kPerPt = 127.0;
  static constexpr double kPerMm = 360.0;
  static constexpr double kPerCm = 3600.0;
  static constexpr double kPerInch = 9144.0;  // 72 * 127

  // What the fit tests forgive, in raw units: rounding noise of sums, far
  // below anything visible.
  static constexpr double kTolerance = 1e-4;

  constexpr Abs() = default;

  static constexpr Abs raw(double raw_units) { return make(Scalar(raw_units)); }
  static constexpr Abs pt(double points) { return raw(points * kPerPt); }
  static constexpr Abs mm(double millimetres) { return raw(millimetres * kPerMm); }
  static constexpr Abs cm(double centimetres) { return raw(centimetres * kPerCm); }
  static constexpr Abs inches(double inches) { return raw(inches * kPerInch); }
  static constexpr Abs zero() { return Abs(); }
  // Unbounded space.
  static constexpr Abs inf() { return raw(std::numeric_limits<double>::infinity()); }

  constexpr double to_raw() const { return v_.get(); }
  constexpr double to_pt() const { return v_.get() / kPerPt; }
  constexpr double to_mm() const { return v_.get() / kPerMm; }
  constexpr double to_cm() const { return v_.get() / kPerCm; }
  constexpr double to_inches() const { return v_.get() / kPerInch; }

  bool is_finite() const { return std::isfinite(v_.get()); }
  // Whether content of size `other` fits into this much space, forgiving
  // the tolerance.
  constexpr bool has_room_for(Abs other) const { return other.v_.get() <= v_.get() + kTolerance; }
  // Within the tolerance of zero; a difference of two lengths that is
  // nearly zero counts as no difference.
  constexpr bool nearly_zero() const { return v_.get() < kTolerance && v_.get() > -kTolerance; }
};

// The value in points at full precision, at least one fractional digit,
// then "pt": 12.0pt.
std::string debug(Abs value);

}  // namespace selvo::library
