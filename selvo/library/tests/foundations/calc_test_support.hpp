/*
 * Turns calculation results into gtest assertion results whose failure text says what came back
 * instead. fails_with and its shorthand check an error, with the blamed argument given as a Place.
 * The two forms of same check a number: the one taking a CalcResult unwraps it and then calls the
 * one taking a DecNum.
 */
#pragma once
// Checks shared by the calculation tests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/calc.hpp"

namespace selvo::library::calc::testing {

// Where an error must point: the call (empty) or a parameter's argument.
struct Place {
  std::string_view param;
  // Compared even when a test leaves it out, so an error that carries a non-zero item does not
  // match a plain Place{"value"}.
  std::size_t item = 0;
};
inline constexpr Place kCall{};

// Message, param, item and hint must all match exactly. The hint defaults to empty, so an error
// that carries one fails the check unless the caller states it.
template <class T>
::testing::AssertionResult fails_with(const CalcResult<T>& result, std::string_view message,
                                      Place at = kCall, std::string_view hint = {}) {
  if (result.has_value()) return ::testing::AssertionFailure() << "succeeded";
  const CalcError& error = result.error();
  if (error.message != message || error.param != at.param || error.item != at.item ||
      error.hint != hint) {
    return ::testing::AssertionFailure()
           << "failed with \"" << error.message << "\" hint \"" << error.hint << "\" at \""
           << error.param << "\"[" << error.item << "]";
  }
  return ::testing::AssertionSuccess();
}

template <class T>
::testing::AssertionResult fails_mixing_decimal_and_float(const CalcResult<T>& result) {
  return fails_with(result, message::kDecimalAndFloat, kCall, message::kDecimalAndFloatHint);
}

// Same kind and the same value; floats compare bit for bit except that any
// NaN matches any NaN.
inline ::testing::AssertionResult same(const DecNum& actual, const DecNum& expected) {
  // Checking the kind first makes the int 1 differ from the float 1.0, and it guarantees that the
  // std::get calls on expected below cannot throw.
  if (actual.index() != expected.index()) {
    return ::testing::AssertionFailure() << "kind " << actual.index() << ", expected kind "
                                         << expected.index();
  }
  if (const auto* a = std::get_if<double>(&actual)) {
    const double e = std::get<double>(expected);
    // NaN never equals itself, so it needs its own test; 0.0 == -0.0 is true, so the signs are
    // compared as well.
    if ((std::isnan(*a) && std::isnan(e)) ||
        (*a == e && std::signbit(*a) == std::signbit(e))) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "float " << *a << ", expected " << e;
  }
  if (const auto* a = std::get_if<Decimal>(&actual)) {
    // The representation matters: 1.5 and 1.50 display differently.
    const Decimal& e = std::get<Decimal>(expected);
    if (a->same_representation(e)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "decimal " << a->to_text() << ", expected "
                                         << e.to_text();
  }
  // Doubles and decimals have returned by now, so both sides hold an int64, which the std::get
  // calls below rely on.
  if (actual == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "int " << std::get<std::int64_t>(actual)
                                       << ", expected " << std::get<std::int64_t>(expected);
}

// A decimal from its exact text; the text must be valid.
inline Decimal dec(std::string_view text) {
  const std::optional<Decimal> parsed = Decimal::parse(text);
  // A mistyped constant throws with its own text instead of dereferencing an empty optional.
  if (!parsed) throw std::invalid_argument(std::string(text));
  return *parsed;
}

inline ::testing::AssertionResult same(const CalcResult<DecNum>& actual, const DecNum& expected) {
  if (!actual.has_value()) {
    return ::testing::AssertionFailure() << "failed with \"" << actual.error().message << "\"";
  }
  return same(*actual, expected);
}

}  // namespace selvo::library::calc::testing
