#pragma once
// The operators of the language over values: arithmetic and logic, join,
// equality, ordering and containment. Each takes its operands and gives a
// value or a message; messages name types by their long names and carry no
// place (the caller attaches the span).

#include <compare>
#include <string>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library::ops {

using Result = utils::Expected<Value, HintedString>;

// Unary `+`, `-` and `not`.
Result pos(Value value);
Result neg(Value value);
Result not_(Value value);
// `and`, `or` on two evaluated operands (short-circuiting is the
// evaluator's business).
Result and_(Value lhs, Value rhs);
Result or_(Value lhs, Value rhs);
Result add(Value lhs, Value rhs);
Result sub(Value lhs, Value rhs);
Result mul(Value lhs, Value rhs);
Result div(Value lhs, Value rhs);
// The joining of consecutive values in blocks and loops.
utils::MessageResult<Value> join(Value lhs, Value rhs);

// `==`; never fails. NaN equals nothing; gradients, tilings and styles
// equal nothing, themselves included.
bool equal(const Value& lhs, const Value& rhs);
// The ordering of two values, or "cannot compare {} and {}" (type names) or
// "cannot compare {} with {}" (representations).
utils::MessageResult<std::strong_ordering> compare(const Value& lhs, const Value& rhs);

enum class Containment { Contained, NotContained, NotApplicable };
// Whether `needle` is in `collection`.
Containment contains(const Value& needle, const Value& collection);

Result eq(Value lhs, Value rhs);
Result neq(Value lhs, Value rhs);
Result lt(Value lhs, Value rhs);
Result leq(Value lhs, Value rhs);
Result gt(Value lhs, Value rhs);
Result geq(Value lhs, Value rhs);
Result in_(Value needle, Value collection);
Result not_in(Value needle, Value collection);

}  // namespace selvo::library::ops
