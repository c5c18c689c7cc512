#include "selvo/utils/fault.hpp"

namespace selvo::utils {

void fault(std::string_view message) { throw InternalError(std::string(message)); }

}  // namespace selvo::utils
