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
  positional,  // positional and required
  named,       // optional, by name, with a default
  variadic,    // every remaining positional argument
};

// What a parameter accepts.
enum class ParamType : std::uint8_t {
  num,         // int, float
  dec_num,     // int, float, decimal
  angle_like,  // int, float, angle
  to_abs,      // int, float, length, angle, ratio, fraction, decimal
  float_,      // float, or an int widened
  int_,        // int
  uint,        // int that is not negative
  any,         // every value
};

// What a function returns.
enum class ResultKind : std::uint8_t { any, number, float_, int_, angle, bool_ };

struct ParamRecord {
  std::string_view name;
  std::string_view docs;
  ParamKind kind = ParamKind::positional;
  ParamType type = ParamType::any;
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
  ResultKind result = ResultKind::any;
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
