#pragma once
// The native functions whose answer for one value is read off the value, so
// that a method calling one per item (`map`) may answer without the call.

#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library::array {

// Writes the answer for `value` to `answer` (which may be `value` itself)
// without a call, or answers false, writing nothing, for a value the call
// would refuse.
using DirectAnswer = bool (*)(const Value& value, Value& answer);
// For `type` and the length of an array; null for every other function.
DirectAnswer direct_answer(const Func& func);

}  // namespace selvo::library::array
