/*
 * Writes fractions with an `fr` suffix, through format_float for repr and debug_float for debug.
 */
#include "selvo/library/layout/fr.hpp"

#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {

std::string repr(Fr value) { return format_float(value.get(), 2, false, "fr"); }
std::string debug(Fr value) { return debug_float(value.get()) + "fr"; }

}  // namespace selvo::library
