#pragma once
// The `calc` module as documents call it: the argument casts of its numeric
// parameters and the module of its 41 native functions and four float
// constants, bound in their fixed order. The operations themselves are the
// typed functions of calc.hpp.

#include "selvo/library/foundations/calc.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library::calc {

// An angle argument, as radians: an int (widened) or a float is taken as
// radians, an angle gives its radians.
struct AngleLike {
  double radians = 0.0;
};

// The argument of `abs`, already made absolute while casting.
struct ToAbs {
  Value value;
};

// The module named "calc".
Module module();

}  // namespace selvo::library::calc

namespace selvo::library {

// int or float, kept as it came.
SELVO_DECLARE_FROM_VALUE(calc::Num);
// int, float or decimal, kept as it came.
SELVO_DECLARE_FROM_VALUE(calc::DecNum);
// int, float or angle.
SELVO_DECLARE_FROM_VALUE(calc::AngleLike);
// int, float, length, angle, ratio, fraction or decimal; the smallest int
// fails with "the result is too large", a length with both an absolute and
// an em part with "cannot take absolute value of this length".
SELVO_DECLARE_FROM_VALUE(calc::ToAbs);

}  // namespace selvo::library
