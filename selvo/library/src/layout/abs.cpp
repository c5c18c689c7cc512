/*
 * Writes lengths for debug output as a number and its unit, with an Abs converted to points first.
 */
#include "selvo/library/layout/abs.hpp"

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/layout/em.hpp"

namespace selvo::library {

std::string debug(Abs value) { return debug_float(value.to_pt()) + "pt"; }

std::string debug(Em value) { return debug_float(value.get()) + "em"; }

}  // namespace selvo::library
