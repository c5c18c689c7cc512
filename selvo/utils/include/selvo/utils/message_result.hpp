#pragma once
// The result of work that fails with a message meant for the user, written
// in lower case without a final period. Code that knows where it is turns the
// message into a diagnostic at its span.

#include "selvo/utils/expected.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::utils {

template <class T>
using MessageResult = Expected<T, SharedString>;

}  // namespace selvo::utils
