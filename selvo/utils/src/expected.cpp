/*
 * Keeps the throw of std::bad_variant_access in one out-of-line function.
 */
#include "selvo/utils/expected.hpp"

#include <variant>

namespace selvo::utils::expected_detail {

void wrong_side() { throw std::bad_variant_access(); }

}  // namespace selvo::utils::expected_detail
