/*
 * Raises the fault for a float that is NaN.
 */
#include "selvo/library/layout/scalar.hpp"

#include "selvo/utils/fault.hpp"

namespace selvo::library::detail {

void float_is_nan() { utils::fault("float is NaN"); }

}  // namespace selvo::library::detail
