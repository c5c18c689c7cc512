#pragma once
// Fractions: shares of the space that remains after fixed-size content.

#include <string>

#include "selvo/library/layout/scalar.hpp"

namespace selvo::library {

class Fr final : public ScalarUnit<Fr> {
 public:
  constexpr Fr() = default;
  // NaN becomes 0.
  explicit constexpr Fr(double shares) : ScalarUnit(Scalar(shares)) {}

  static constexpr Fr zero() { return Fr(); }
  static constexpr Fr one() { return Fr(1.0); }

  constexpr double get() const { return v_.get(); }
};

// As written in code, with two decimals: "1fr", "0.33fr".
std::string repr(Fr value);
// Full precision: "1.0fr".
std::string debug(Fr value);

}  // namespace selvo::library
