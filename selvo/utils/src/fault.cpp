/*
 * Throws InternalError with its own copy of the message and the given place.
 */
#include "selvo/utils/fault.hpp"

namespace selvo::utils {

void fault(std::string_view message, const char* file, std::uint32_t line, std::uint32_t column) {
  throw InternalError(std::string(message), FaultPlace{file, line, column});
}

}  // namespace selvo::utils
