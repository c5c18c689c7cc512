#pragma once
// The YAML core schema as the reader applies it to plain scalars, which the
// writer asks too, to quote a string that would otherwise read back as
// another kind.

#include <optional>
#include <string_view>

#include "selvo/library/foundations/value.hpp"

namespace selvo::library::loading {

// The value of a plain scalar under the core schema (null, bool, int,
// float), or none when it stays a string.
std::optional<Value> yaml_core_scalar(std::string_view text);
// Whether `digits` is a non-empty run of digits in `base` (2, 8, 10 or 16).
bool yaml_digits(std::string_view digits, int base);

}  // namespace selvo::library::loading
