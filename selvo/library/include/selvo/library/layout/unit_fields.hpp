#pragma once
// The fields that field access reads on lengths and relative lengths.

#include <optional>
#include <string_view>

#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

// `abs` (a length of the absolute part alone) and `em` (the em part as a
// float) of a length; `ratio` (a ratio) and `length` (a length) of a relative
// length. Nothing for any other field or kind of value: the caller reports
// that, as it knows which kinds have fields at all.
std::optional<Value> unit_field(const Value& value, std::string_view field);

}  // namespace selvo::library
