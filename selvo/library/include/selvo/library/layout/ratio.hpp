#pragma once
// Ratios: 1.0 is 100 %.

#include <cmath>
#include <string>

#include "selvo/library/layout/abs.hpp"

namespace selvo::library {

class Ratio final : public ScalarUnit<Ratio> {
 public:
  constexpr Ratio() = default;
  // NaN becomes 0.
  explicit constexpr Ratio(double ratio) : ScalarUnit(Scalar(ratio)) {}

  static constexpr Ratio zero() { return Ratio(); }
  static constexpr Ratio one() { return Ratio(1.0); }

  constexpr double get() const { return v_.get(); }
  constexpr bool is_one() const { return v_.get() == 1.0; }

  // This share of `whole`; zero when the product is not finite (an
  // unbounded whole, or an overflow).
  Abs apply_to(Abs whole) const {
    const double raw = v_.get() * whole.to_raw();
    return std::isfinite(raw) ? Abs::raw(raw) : Abs::zero();
  }

  friend constexpr Ratio operator*(Ratio a, Ratio b) { return Ratio(a.get() * b.get()); }
};

// As written in code: the percentage with two decimals, "50%", "33.33%".
std::string repr(Ratio value);
// The percentage at full precision: "50.0%".
std::string debug(Ratio value);

}  // namespace selvo::library
