// Trigonometric and hyperbolic functions and their inverses.

#include <cmath>

#include "calc_internal.hpp"
#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc {

using detail::fail;

namespace {

// An angle never holds NaN.
double angle_radians(double radians) { return std::isnan(radians) ? 0.0 : radians; }

}  // namespace

double sin(double radians) { return std::sin(radians); }
double cos(double radians) { return std::cos(radians); }
double tan(double radians) { return std::tan(radians); }

// A NaN input passes the range test, since comparisons with NaN are false, and angle_radians then
// turns the NaN from std::asin into 0. acos follows the same path.
CalcResult<double> asin(const Num& value) {
  const double v = as_float(value);
  if (std::fabs(v) > 1.0) return fail(message::kNotUnitRange, "value");
  return angle_radians(std::asin(v));
}

CalcResult<double> acos(const Num& value) {
  const double v = as_float(value);
  if (std::fabs(v) > 1.0) return fail(message::kNotUnitRange, "value");
  return angle_radians(std::acos(v));
}

double atan(const Num& value) { return angle_radians(std::atan(as_float(value))); }

// The parameters come as x, y, but std::atan2 wants y first, hence the swap. For x = 0 and y = 1
// the result is a quarter turn, about 1.5708.
double atan2(const Num& x, const Num& y) {
  return angle_radians(std::atan2(as_float(y), as_float(x)));
}

double sinh(double value) { return std::sinh(value); }
double cosh(double value) { return std::cosh(value); }
double tanh(double value) { return std::tanh(value); }
double asinh(double value) { return std::asinh(value); }

CalcResult<double> acosh(double value) {
  if (value < 1.0) return fail("value must be greater than or equal to 1", "value");
  return std::acosh(value);
}

CalcResult<double> atanh(double value) {
  // The bounds themselves are refused, because the inverse hyperbolic tangent is infinite at -1
  // and 1.
  if (value <= -1.0 || value >= 1.0) {
    return fail("value must be between -1 and 1 (exclusive)", "value");
  }
  return std::atanh(value);
}

}  // namespace selvo::library::calc
