// The value builder shared by the structured-data readers.

#include "value_builder.hpp"

#include "selvo/library/foundations/datetime.hpp"

namespace selvo::library::loading {

// The expectation of the builder in the readers' type errors.
constexpr std::string_view kBuilderExpects = "a Selvo value";

std::string enum_mismatch() { return "invalid type: enum, expected " + std::string(kBuilderExpects); }

// 9223372036854775807 is the last value kept as an int; 9223372036854775808 already becomes a
// float. The cast of the limit keeps the comparison unsigned on both sides.
Value build_unsigned(std::uint64_t n) {
  if (n <= static_cast<std::uint64_t>(INT64_MAX)) return Value::from_int(static_cast<std::int64_t>(n));
  return Value::from_float(static_cast<double>(n));
}

// Being signed, this one needs the lower bound as well: -9223372036854775809 becomes a float.
Value build_i128(__int128 n) {
  if (n >= INT64_MIN && n <= INT64_MAX) return Value::from_int(static_cast<std::int64_t>(n));
  return Value::from_float(static_cast<double>(n));
}

Value build_u128(unsigned __int128 n) {
  if (n <= static_cast<unsigned __int128>(INT64_MAX)) return Value::from_int(static_cast<std::int64_t>(n));
  return Value::from_float(static_cast<double>(n));
}

Value build_map(Dict dict) {
  // The dictionary is tested first and moved from only when no datetime came out of it.
  if (auto datetime = Datetime::from_toml_dict(dict)) return Value::from_datetime(*datetime);
  return Value::from_dict(std::move(dict));
}

}  // namespace selvo::library::loading
