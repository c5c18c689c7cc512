// The records of the calc module as its bound functions give them: names in
// binding order, titles, parameters with what they accept, results,
// defaults, keywords and documentation.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/foundations/calc_natives.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/foundations/version.hpp"

namespace selvo::library {
namespace calc_module_test {

const Module& calc_module() {
  // Built on first use and kept until the program ends, so the references and pointers that the
  // helpers below take from it stay valid between tests.
  static const Module kModule = calc::module();
  return kModule;
}

// An unbound name throws with that name, so the test ends with a readable cause instead of reading
// through a null pointer. The name must belong to a native function: the conversions after the
// lookup are dereferenced unchecked, so a constant such as pi must not be passed.
const NativeFuncData& record(std::string_view name) {
  const Binding* binding = calc_module().scope().get(name);
  if (binding == nullptr) throw std::out_of_range(std::string(name));
  return *value_as_func(binding->value)->native();
}

// What a description lists, as the error for a value no cast takes shows it.
std::string accepted(const CastInfo& info) {
  const std::string message = info.error(Value::from_version(Version({1}))).message;
  // Cuts the fixed words off both ends. For "expected integer, found version", 31 characters long,
  // 9 go in front and 15 behind, which leaves the 7 of "integer". The second literal holds both
  // fixed pieces, so its size is the total to subtract. A change in the wording of the error
  // breaks this cut, and with it the rows below.
  return message.substr(std::string_view("expected ").size(),
                        message.size() - std::string_view("expected , found version").size());
}

using Names = std::map<std::string, std::string, std::less<>>;

// The short name of what `info` lists, or the list itself.
std::string short_name(const Names& names, const CastInfo& info) {
  const std::string list = accepted(info);
  auto found = names.find(list);
  // An unknown list is returned as it is, so a failing row shows the full text that was found and
  // not just a missing name.
  return found != names.end() ? found->second : list;
}

// The kinds of values each parameter type of the declarations accepts.
std::string type_name(const CastInfo& info) {
  // The keys repeat the wording of the cast errors, order and commas included, because the lookup
  // is by exact text.
  static const Names kNames = {
      {"integer or float", "Num"},
      {"integer, float, or decimal", "DecNum"},
      {"integer, float, or angle", "AngleLike"},
      {"integer, float, length, angle, ratio, fraction, or decimal", "ToAbs"},
      {"float", "float"},
      {"integer", "int"},
      {"anything", "any"},
  };
  return short_name(kNames, info);
}

// name: kind and type for every parameter, in order.
std::string signature(const NativeFuncData& r) {
  // For log this builds "value pos Num; base named float"; the separator goes in only once
  // something has been written.
  std::string out;
  for (const NativeParamInfo& p : r.param_infos()) {
    if (!out.empty()) out += "; ";
    // Variadic is tested first and so wins over named; a parameter with neither flag counts as
    // positional.
    const char* kind = p.variadic ? "variadic" : p.named ? "named" : "pos";
    out += std::string(p.name) + " " + kind + " " + type_name(p.input);
  }
  return out;
}

// The result's kind by the name the rows use for what it describes.
std::string result_of(const NativeFuncData& r) {
  // The same list can have another short name here than among the parameters: "integer, float, or
  // decimal" is DecNum there and number here.
  static const Names kNames = {
      {"anything", "any"},  {"integer, float, or decimal", "number"},
      {"float", "float"},   {"integer", "int"},
      {"angle", "angle"},   {"boolean", "bool"},
  };
  // returns is a function pointer that may be null, so this test has to come before the call
  // below. A record without it counts as giving any value.
  if (r.returns == nullptr) return "any";
  return short_name(kNames, r.returns());
}

TEST(CalcModule, ParametersAndResults) {
  struct Row {
    std::string_view name;
    std::string_view title;
    std::string signature;
    std::string_view result;
  };
  // The signatures use the notation built by signature. The result is any for abs, min and max.
  const std::vector<Row> rows = {
      {"abs", "Absolute", "value pos ToAbs", "any"},
      {"pow", "Power", "base pos DecNum; exponent pos Num", "number"},
      {"exp", "Exponential", "exponent pos Num", "float"},
      {"sqrt", "Square Root", "value pos Num", "float"},
      {"root", "Root", "radicand pos float; index pos int", "float"},
      {"sin", "Sine", "angle pos AngleLike", "float"},
      {"cos", "Cosine", "angle pos AngleLike", "float"},
      {"tan", "Tangent", "angle pos AngleLike", "float"},
      {"asin", "Arcsine", "value pos Num", "angle"},
      {"acos", "Arccosine", "value pos Num", "angle"},
      {"atan", "Arctangent", "value pos Num", "angle"},
      {"atan2", "Four-quadrant Arctangent", "x pos Num; y pos Num", "angle"},
      {"sinh", "Hyperbolic Sine", "value pos float", "float"},
      {"cosh", "Hyperbolic Cosine", "value pos float", "float"},
      {"tanh", "Hyperbolic Tangent", "value pos float", "float"},
      {"asinh", "Inverse Hyperbolic Sine", "value pos float", "float"},
      {"acosh", "Inverse Hyperbolic Cosine", "value pos float", "float"},
      {"atanh", "Inverse Hyperbolic Tangent", "value pos float", "float"},
      {"log", "Logarithm", "value pos Num; base named float", "float"},
      {"ln", "Natural Logarithm", "value pos Num", "float"},
      {"erf", "Error Function", "value pos float", "float"},
      {"fact", "Factorial", "number pos int", "int"},
      {"perm", "Permutation", "base pos int; numbers pos int", "int"},
      {"binom", "Binomial", "n pos int; k pos int", "int"},
      {"gcd", "Greatest Common Divisor", "a pos int; b pos int", "int"},
      {"lcm", "Least Common Multiple", "a pos int; b pos int", "int"},
      {"floor", "Floor", "value pos DecNum", "int"},
      {"ceil", "Ceil", "value pos DecNum", "int"},
      {"trunc", "Truncate", "value pos DecNum", "int"},
      {"fract", "Fractional", "value pos DecNum", "number"},
      {"round", "Round", "value pos DecNum; digits named int", "number"},
      {"clamp", "Clamp", "value pos DecNum; min pos DecNum; max pos DecNum",
       "number"},
      {"min", "Minimum", "values variadic any", "any"},
      {"max", "Maximum", "values variadic any", "any"},
      {"even", "Even", "value pos int", "bool"},
      {"odd", "Odd", "value pos int", "bool"},
      {"rem", "Remainder", "dividend pos DecNum; divisor pos DecNum",
       "number"},
      {"div-euclid", "Euclidean Division", "dividend pos DecNum; divisor pos DecNum",
       "number"},
      {"rem-euclid", "Euclidean Remainder", "dividend pos DecNum; divisor pos DecNum",
       "number"},
      {"quo", "Quotient", "dividend pos DecNum; divisor pos DecNum", "int"},
      {"norm", "\U0001D45D-Norm", "p named float; values variadic float",
       "float"},
  };
  for (const Row& row : rows) {
    // The loop goes by the rows, so a newly bound function needs a row of its own to be covered
    // here. A row whose name is not bound ends the whole test through the exception.
    const NativeFuncData& r = record(row.name);
    EXPECT_EQ(r.title, row.title) << row.name;
    EXPECT_EQ(signature(r), row.signature) << row.name;
    EXPECT_EQ(result_of(r), row.result) << row.name;
    // Only the presence of documentation is asked for here, for the function and for its
    // parameters.
    EXPECT_FALSE(r.docs.empty()) << row.name;
    for (const NativeParamInfo& p : r.param_infos()) EXPECT_FALSE(p.docs.empty()) << row.name;
  }
}

TEST(CalcModule, ConstantsFollowTheFunctions) {
  const Scope& scope = calc_module().scope();
  // The constants are compared with == and no tolerance, so each must be exactly the double that
  // its literal denotes.
  EXPECT_EQ(scope.get("inf")->value.as_float(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(scope.get("pi")->value.as_float(), 3.141592653589793);
  EXPECT_EQ(scope.get("tau")->value.as_float(), 6.283185307179586);
  EXPECT_EQ(scope.get("e")->value.as_float(), 2.718281828459045);
}

TEST(CalcModule, DefaultsAndKeywords) {
  // repr shows the kind as well: the defaults of log and norm are floats, that of round is an int.
  // The indexes follow the order of declaration, in which base comes second and p first.
  EXPECT_EQ(repr(record("log").param_infos()[1].default_value()), "10.0");
  EXPECT_EQ(repr(record("norm").param_infos()[0].default_value()), "2.0");
  EXPECT_EQ(repr(record("round").param_infos()[1].default_value()), "0");
  for (const auto& [name, binding] : calc_module().scope()) {
    const Func* func = value_as_func(binding.value);
    // The scope also holds the constants, which are not functions; they are skipped before the
    // record is read.
    if (func == nullptr || func->native() == nullptr) continue;
    const NativeFuncData& r = *func->native();
    if (r.name == "rem-euclid") {
      // ASSERT stops the test here, because the next two lines would read past the end of a
      // shorter list.
      ASSERT_EQ(r.keywords.size(), 2U);
      EXPECT_EQ(r.keywords[0], "modulo");
      EXPECT_EQ(r.keywords[1], "modulus");
    } else {
      EXPECT_TRUE(r.keywords.empty()) << r.name;
    }
  }
}

TEST(CalcModule, ParameterDocsAsGiven) {
  // The text is compared character by character, so the line breaks inside it count too: a blank
  // line parts the paragraphs and a single break stays where the text was wrapped.
  EXPECT_EQ(record("round").param_infos()[1].docs,
            "If positive, the number of decimal places.\n\nIf negative, the number of "
            "significant integer digits that should be\nremoved before the decimal point.");
  EXPECT_EQ(record("norm").param_infos()[0].docs,
            "The value of $p$. Must be greater than zero.\n\nThe default value of `{2.0}` "
            "corresponds to the Euclidean norm:\n$ sqrt(sum_(i=1)^n x_i^2) $");
  EXPECT_EQ(record("fract").param_infos()[0].docs, "The number to truncate.");
}

}  // namespace calc_module_test
}  // namespace selvo::library
