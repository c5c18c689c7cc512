#pragma once
// The records of the `calc` module: every function with its title,
// documentation, parameters and result, in binding order, then the float
// constants. The layer that assembles the module binds the function records
// to the typed operations of calc.hpp (a name with hyphens maps to the
// operation with underscores: `div-euclid` to `div_euclid`).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace selvo::library::calc {

// How a parameter is passed.
enum class ParamKind : std::uint8_t {
  Positional,  // positional and required
  Named,       // optional, by name, with a default
  Variadic,    // every remaining positional argument
};

// What a parameter accepts.
enum class ParamType : std::uint8_t {
  Num,         // int, float
  DecNum,      // int, float, decimal
  AngleLike,   // int, float, angle
  ToAbs,       // int, float, length, angle, ratio, fraction, decimal
  Float,       // float, or an int widened
  Int,         // int
  Uint,        // int that is not negative
  Any,         // every value
};

// What a function returns.
enum class ResultKind : std::uint8_t { Any, Number, Float, Int, Angle, Bool };

struct ParamRecord {
  std::string_view name;
  std::string_view docs;
  ParamKind kind = ParamKind::Positional;
  ParamType type = ParamType::Any;
  // The argument is taken with its span, because errors point at it.
  bool spanned = false;
  // The default of a named parameter, in the kind of its type.
  double default_float = 0.0;
  std::int64_t default_int = 0;
};

struct FunctionRecord {
  std::string_view name;
  std::string_view title;
  std::string_view docs;
  std::span<const ParamRecord> params;
  ResultKind result = ResultKind::Any;
  std::span<const std::string_view> keywords;
};

struct ConstantRecord {
  std::string_view name;
  double value = 0.0;
};

// The 41 functions, in the order they are bound.
std::span<const FunctionRecord> function_records();
// `inf`, `pi`, `tau` and `e`, bound after the functions.
std::span<const ConstantRecord> constant_records();

}  // namespace selvo::library::calc
