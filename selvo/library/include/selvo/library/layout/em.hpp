#pragma once
// Font-relative lengths: multiples of the font size.

#include <string>

#include "selvo/library/layout/abs.hpp"

namespace selvo::library {

class Em final : public ScalarUnit<Em> {
 public:
  constexpr Em() = default;
  // NaN becomes 0.
  explicit constexpr Em(double ems) : ScalarUnit(Scalar(ems)) {}

  static constexpr Em zero() { return Em(); }
  static constexpr Em one() { return Em(1.0); }

  constexpr double get() const { return v_.get(); }

  // This many ems at `font_size`; zero when the product is not finite (an
  // infinite size or an overflow).
  Abs at_size(Abs font_size) const {
    const double raw = v_.get() * font_size.to_raw();
    return std::isfinite(raw) ? Abs::raw(raw) : Abs::zero();
  }
};

// "1.5em", at full precision with at least one fractional digit.
std::string debug(Em value);

}  // namespace selvo::library
