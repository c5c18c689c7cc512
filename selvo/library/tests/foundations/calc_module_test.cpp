#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/foundations/calc_module.hpp"

namespace selvo::library::calc {
namespace {

TEST(CalcModule, FunctionsInBindingOrder) {
  const std::vector<std::string_view> expected = {
      "abs",  "pow",   "exp",   "sqrt",  "root",  "sin",   "cos",   "tan",        "asin",
      "acos", "atan",  "atan2", "sinh",  "cosh",  "tanh",  "asinh", "acosh",      "atanh",
      "log",  "ln",    "erf",   "fact",  "perm",  "binom", "gcd",   "lcm",        "floor",
      "ceil", "trunc", "fract", "round", "clamp", "min",   "max",   "even",       "odd",
      "rem",  "div-euclid",     "rem-euclid",     "quo",   "norm"};
  std::vector<std::string_view> names;
  for (const FunctionRecord& record : function_records()) names.push_back(record.name);
  EXPECT_EQ(names, expected);
}

TEST(CalcModule, ConstantsFollowTheFunctions) {
  const auto constants = constant_records();
  ASSERT_EQ(constants.size(), 4U);
  EXPECT_EQ(constants[0].name, "inf");
  EXPECT_EQ(constants[0].value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(constants[1].name, "pi");
  EXPECT_EQ(constants[1].value, 3.141592653589793);
  EXPECT_EQ(constants[2].name, "tau");
  EXPECT_EQ(constants[2].value, 6.283185307179586);
  EXPECT_EQ(constants[2].value, 2 * constants[1].value);
  EXPECT_EQ(constants[3].name, "e");
  EXPECT_EQ(constants[3].value, 2.718281828459045);
}

const FunctionRecord& record(std::string_view name) {
  for (const FunctionRecord& r : function_records()) {
    if (r.name == name) return r;
  }
  throw std::out_of_range(std::string(name));
}

// name: kind, type, spanned for every parameter, in order.
std::string signature(const FunctionRecord& r) {
  static constexpr const char* kKinds[] = {"pos", "named", "variadic"};
  static constexpr const char* kTypes[] = {"Num", "DecNum", "AngleLike", "ToAbs",
                                           "float", "int", "uint", "any"};
  std::string out;
  for (const ParamRecord& p : r.params) {
    if (!out.empty()) out += "; ";
    out += std::string(p.name) + " " + kKinds[static_cast<int>(p.kind)] + " " +
           kTypes[static_cast<int>(p.type)] + (p.spanned ? " spanned" : "");
  }
  return out;
}

TEST(CalcModule, ParametersAndResults) {
  struct Row {
    std::string_view name;
    std::string_view title;
    std::string signature;
    ResultKind result;
  };
  const std::vector<Row> rows = {
      {"abs", "Absolute", "value pos ToAbs", ResultKind::Any},
      {"pow", "Power", "base pos DecNum; exponent pos Num spanned", ResultKind::Number},
      {"exp", "Exponential", "exponent pos Num spanned", ResultKind::Float},
      {"sqrt", "Square Root", "value pos Num spanned", ResultKind::Float},
      {"root", "Root", "radicand pos float; index pos int spanned", ResultKind::Float},
      {"sin", "Sine", "angle pos AngleLike", ResultKind::Float},
      {"cos", "Cosine", "angle pos AngleLike", ResultKind::Float},
      {"tan", "Tangent", "angle pos AngleLike", ResultKind::Float},
      {"asin", "Arcsine", "value pos Num spanned", ResultKind::Angle},
      {"acos", "Arccosine", "value pos Num spanned", ResultKind::Angle},
      {"atan", "Arctangent", "value pos Num", ResultKind::Angle},
      {"atan2", "Four-quadrant Arctangent", "x pos Num; y pos Num", ResultKind::Angle},
      {"sinh", "Hyperbolic Sine", "value pos float", ResultKind::Float},
      {"cosh", "Hyperbolic Cosine", "value pos float", ResultKind::Float},
      {"tanh", "Hyperbolic Tangent", "value pos float", ResultKind::Float},
      {"asinh", "Inverse Hyperbolic Sine", "value pos float", ResultKind::Float},
      {"acosh", "Inverse Hyperbolic Cosine", "value pos float spanned", ResultKind::Float},
      {"atanh", "Inverse Hyperbolic Tangent", "value pos float spanned", ResultKind::Float},
      {"log", "Logarithm", "value pos Num spanned; base named float spanned", ResultKind::Float},
      {"ln", "Natural Logarithm", "value pos Num spanned", ResultKind::Float},
      {"erf", "Error Function", "value pos float", ResultKind::Float},
      {"fact", "Factorial", "number pos uint", ResultKind::Int},
      {"perm", "Permutation", "base pos uint; numbers pos uint", ResultKind::Int},
      {"binom", "Binomial", "n pos uint; k pos uint", ResultKind::Int},
      {"gcd", "Greatest Common Divisor", "a pos int; b pos int", ResultKind::Int},
      {"lcm", "Least Common Multiple", "a pos int; b pos int", ResultKind::Int},
      {"floor", "Floor", "value pos DecNum", ResultKind::Int},
      {"ceil", "Ceil", "value pos DecNum", ResultKind::Int},
      {"trunc", "Truncate", "value pos DecNum", ResultKind::Int},
      {"fract", "Fractional", "value pos DecNum", ResultKind::Number},
      {"round", "Round", "value pos DecNum; digits named int", ResultKind::Number},
      {"clamp", "Clamp", "value pos DecNum; min pos DecNum; max pos DecNum spanned",
       ResultKind::Number},
      {"min", "Minimum", "values variadic any spanned", ResultKind::Any},
      {"max", "Maximum", "values variadic any spanned", ResultKind::Any},
      {"even", "Even", "value pos int", ResultKind::Bool},
      {"odd", "Odd", "value pos int", ResultKind::Bool},
      {"rem", "Remainder", "dividend pos DecNum; divisor pos DecNum spanned",
       ResultKind::Number},
      {"div-euclid", "Euclidean Division", "dividend pos DecNum; divisor pos DecNum spanned",
       ResultKind::Number},
      {"rem-euclid", "Euclidean Remainder", "dividend pos DecNum; divisor pos DecNum spanned",
       ResultKind::Number},
      {"quo", "Quotient", "dividend pos DecNum; divisor pos DecNum spanned", ResultKind::Int},
      {"norm", "\U0001D45D-Norm", "p named float spanned; values variadic float",
       ResultKind::Float},
  };
  ASSERT_EQ(rows.size(), function_records().size());
  for (const Row& row : rows) {
    const FunctionRecord& r = record(row.name);
    EXPECT_EQ(r.title, row.title) << row.name;
    EXPECT_EQ(signature(r), row.signature) << row.name;
    EXPECT_EQ(r.result, row.result) << row.name;
    EXPECT_FALSE(r.docs.empty()) << row.name;
    for (const ParamRecord& p : r.params) EXPECT_FALSE(p.docs.empty()) << row.name;
  }
}

TEST(CalcModule, DefaultsAndKeywords) {
  EXPECT_EQ(record("log").params[1].default_float, 10.0);
  EXPECT_EQ(record("norm").params[0].default_float, 2.0);
  EXPECT_EQ(record("round").params[1].default_int, 0);
  for (const FunctionRecord& r : function_records()) {
    if (r.name == "rem-euclid") {
      ASSERT_EQ(r.keywords.size(), 2U);
      EXPECT_EQ(r.keywords[0], "modulo");
      EXPECT_EQ(r.keywords[1], "modulus");
    } else {
      EXPECT_TRUE(r.keywords.empty()) << r.name;
    }
  }
}

TEST(CalcModule, ParameterDocsAsGiven) {
  EXPECT_EQ(record("round").params[1].docs,
            "If positive, the number of decimal places.\n\nIf negative, the number of "
            "significant integer digits that should be\nremoved before the decimal point.");
  EXPECT_EQ(record("norm").params[0].docs,
            "The value of $p$. Must be greater than zero.\n\nThe default value of `{2.0}` "
            "corresponds to the Euclidean norm:\n$ sqrt(sum_(i=1)^n x_i^2) $");
  EXPECT_EQ(record("fract").params[0].docs, "The number to truncate.");
}

}  // namespace
}  // namespace selvo::library::calc
