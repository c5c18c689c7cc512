#pragma once
// Helpers shared by the sources of the calculation module.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc::detail {

inline constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();
inline constexpr std::uint64_t kIntMax = std::numeric_limits<std::int64_t>::max();

// An error at the call (no parameter) or at the argument of `param`.
inline utils::Unexpected<CalcError> fail(std::string_view message,
                                         std::string_view param = {}) {
  return utils::unexpected(CalcError{std::string(message), {}, param, 0});
}

inline utils::Unexpected<CalcError> fail_decimal_and_float() {
  return utils::unexpected(CalcError{std::string(message::kDecimalAndFloat),
                                     message::kDecimalAndFloatHint, {}, 0});
}

// The arithmetic that operands of mixed kinds are computed in.
enum class Arithmetic { Integer, Floating, Decimal, DecimalAndFloat };

inline Arithmetic arithmetic(std::initializer_list<const DecNum*> operands) {
  bool any_float = false;
  bool any_decimal = false;
  for (const DecNum* operand : operands) {
    any_float = any_float || std::holds_alternative<double>(*operand);
    any_decimal = any_decimal || std::holds_alternative<Decimal>(*operand);
  }
  if (any_float && any_decimal) return Arithmetic::DecimalAndFloat;
  if (any_float) return Arithmetic::Floating;
  if (any_decimal) return Arithmetic::Decimal;
  return Arithmetic::Integer;
}

// An operand in floating-point arithmetic: an int widened to the nearest double.
inline double to_double(const DecNum& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return static_cast<double>(*i);
  return std::get<double>(n);
}

// Whether a rounded double lies outside the int range; the test is on the
// magnitude, so -2^63 counts as outside too.
inline bool outside_int_range(double rounded) {
  return !(rounded > -9223372036854775808.0 && rounded < 9223372036854775808.0);
}

// An operand in decimal arithmetic: an int converted exactly.
inline Decimal to_decimal(const DecNum& n) {
  if (const auto* i = std::get_if<std::int64_t>(&n)) return Decimal::from_i64(*i);
  return std::get<Decimal>(n);
}

}  // namespace selvo::library::calc::detail
