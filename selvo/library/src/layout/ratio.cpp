/*
 * Prints ratios as percentages; the stored value is a fraction, so 0.5 is shown as 50 percent.
 */
#include "selvo/library/layout/ratio.hpp"

#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {

std::string repr(Ratio value) { return format_float(value.get() * 100.0, 2, false, "%"); }
std::string debug(Ratio value) { return debug_float(value.get() * 100.0) + "%"; }

}  // namespace selvo::library
