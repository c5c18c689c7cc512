/*
 * Turns an angle into text in degrees, `repr` and `debug` each through its own formatter.
 */
#include "selvo/library/layout/angle.hpp"

#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {

std::string repr(Angle value) { return format_float(value.to_deg(), 2, false, "deg"); }
std::string debug(Angle value) { return debug_float(value.to_deg()) + "deg"; }

}  // namespace selvo::library
