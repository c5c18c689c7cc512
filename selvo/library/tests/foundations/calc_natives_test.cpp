// The calc module as documents call it: its bindings, the casts of its
// numeric parameters and where every failure points, through the real call
// path (Func::call_impl with an argument list).

#include "selvo/library/foundations/calc_natives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"

namespace selvo::library {
namespace calc_natives_test {

using testing::ArgSpec;
using testing::describe;
using testing::make_args;

const Module& calc_module() {
  static const Module kModule = calc::module();
  return kModule;
}

// The name must be bound to a function. A missing name throws with the name as its message, but a
// constant such as tau would get past that check and fail at the unchecked dereference.
const Func& function(std::string_view name) {
  const Binding* binding = calc_module().scope().get(name);
  if (binding == nullptr) throw std::out_of_range(std::string(name));
  return *value_as_func(binding->value);
}

// "repr of the result" or "message @ span | hint".
std::string call(std::string_view name, std::vector<ArgSpec> args) {
  // Each call gets an engine of its own, so no state carries over from one row to the next.
  testing::TestEngine t;
  DiagResult<Value> result = function(name).call_impl(t.engine, t.context, make_args(std::move(args)));
  if (!result) return describe(result);
  // The text keeps the kind visible: an int shows as 5 and a float as 5.0, so comparing strings
  // checks value and kind together.
  return repr(*result);
}

Value i(std::int64_t v) { return Value::from_int(v); }
Value f(double v) { return Value::from_float(v); }
// The text has to be a valid decimal, since the parse result is dereferenced without a test.
// Expected values are built the same way and passed through repr, so the rows do not depend on how
// decimals are printed.
Value d(std::string_view text) { return Value::from_decimal(*Decimal::parse(text)); }
Value s(std::string_view text) { return Value::from_str(Str(text)); }

constexpr std::int64_t kIntMin = std::numeric_limits<std::int64_t>::min();
// The number after @ is a span. In these tests 3 stands for the whole call, and the numbers given
// with the arguments stand for their values. Mixing a decimal with a float is blamed on the call,
// because neither operand is wrong by itself.
constexpr std::string_view kMixed =
    "cannot apply this operation to a decimal and a float @ 3 | if loss of precision is "
    "acceptable, explicitly cast the decimal to a float with `float(value)`";

TEST(CalcNatives, ModuleBindsTheFunctionsThenTheConstants) {
  EXPECT_EQ(calc_module().name()->str(), "calc");
  std::vector<std::string> names;
  // Walking the scope yields the names in the order they were bound, which is what the comparison
  // below relies on.
  for (const auto& [name, binding] : calc_module().scope()) names.push_back(name.str());
  const std::vector<std::string> expected = {
      "abs",   "pow",   "exp",   "sqrt",  "root",       "sin",        "cos",  "tan",  "asin",
      "acos",  "atan",  "atan2", "sinh",  "cosh",       "tanh",       "asinh", "acosh", "atanh",
      "log",   "ln",    "erf",   "fact",  "perm",       "binom",      "gcd",  "lcm",  "floor",
      "ceil",  "trunc", "fract", "round", "clamp",      "min",        "max",  "even", "odd",
      "rem",   "div-euclid",     "rem-euclid",          "quo",        "norm", "inf",  "pi",
      "tau",   "e"};
  // Comparing whole lists catches a missing, an extra and a misplaced name alike, so a new binding
  // must be entered at its exact position.
  EXPECT_EQ(names, expected);
  for (std::string_view name : {"inf", "pi", "tau", "e"}) {
    EXPECT_TRUE(calc_module().scope().get(name)->value.is(Kind::Float)) << name;
  }
  // Doubling a double changes only its exponent, so the two constants can be required to match
  // exactly.
  EXPECT_EQ(calc_module().scope().get("tau")->value.as_float(),
            2 * calc_module().scope().get("pi")->value.as_float());
  EXPECT_EQ(function("div-euclid").native()->title, "Euclidean Division");
  EXPECT_EQ(function("rem-euclid").native()->keywords.size(), 2U);
}

TEST(CalcNatives, ParameterRecordsFollowTheDeclarations) {
  const std::vector<NativeParamInfo>& norm = function("norm").native()->param_infos();
  // Both entries are indexed below, so the test must stop if the count is wrong.
  ASSERT_EQ(norm.size(), 2U);
  EXPECT_EQ(norm[0].name, "p");
  EXPECT_TRUE(norm[0].named);
  EXPECT_EQ(repr(norm[0].default_value()), "2.0");
  EXPECT_EQ(norm[1].name, "values");
  EXPECT_TRUE(norm[1].variadic);
  const std::vector<NativeParamInfo>& round = function("round").native()->param_infos();
  EXPECT_EQ(repr(round[1].default_value()), "0");
}

struct Case {
  std::string_view function;
  // Each argument has a name, a value and a span. An empty name makes it positional.
  std::vector<ArgSpec> args;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch. The function name is printed with it,
    // and the expected text tells apart rows that share a function.
    EXPECT_EQ(call(c.function, c.args), c.expected) << c.function;
  }
}

// The order of the checks shows when several things are wrong. A bad cast is reported before a
// surplus argument: abs of "x" and 2 complains about the string, while abs of 1 and 2 reports the
// second argument. That report is at 1020, not at 20, the span of the value. A missing argument
// has no span of its own and falls back to the call at 3.
TEST(CalcNatives, CastsAndTheCallingSequence) {
  // norm goes on after a bad value and reports both strings, joined by ";;". min stops at the
  // first pair it cannot compare, so its third value is never mentioned. The float parameter of
  // sinh takes the int 0, but the int parameter of gcd refuses 1.0. fact refuses a negative number
  // at the argument, before any product is formed.
  run({
      {"abs", {{"", i(-5), 10}}, "5"},
      {"abs", {{"", f(-2.5), 10}}, "2.5"},
      {"abs", {{"", d("-342.440"), 10}}, repr(d("342.440"))},
      {"abs", {{"", i(kIntMin), 10}}, "the result is too large @ 10"},
      {"abs", {{"", s("x"), 10}},
       "expected integer, float, length, angle, ratio, fraction, or decimal, found string @ 10"},
      {"abs", {}, "missing argument: value @ 3"},
      {"abs", {{"", i(1), 10}, {"", i(2), 20}}, "unexpected argument @ 1020"},
      {"abs", {{"", s("x"), 10}, {"", i(2), 20}},
       "expected integer, float, length, angle, ratio, fraction, or decimal, found string @ 10"},
      {"exp", {{"", d("1.5"), 10}},
       "expected integer or float, found decimal @ 10 | if loss of precision is acceptable, "
       "explicitly cast the decimal to a float with `float(value)`"},
      {"sin", {{"", s("x"), 10}}, "expected integer, float, or angle, found string @ 10"},
      {"sin", {{"", i(0), 10}}, "0.0"},
      {"cos", {{"", f(0.0), 10}}, "1.0"},
      {"sinh", {{"", i(0), 10}}, "0.0"},
      {"fact", {{"", i(-1), 10}}, "number must be at least zero @ 10"},
      {"gcd", {{"", f(1.0), 10}, {"", i(2), 20}}, "expected integer, found float @ 10"},
      {"round", {{"", f(3.14159), 10}, {"digits", s("2"), 20}},
       "expected integer, found string @ 20"},
      {"min", {{"", s("x"), 10}, {"", f(1.0), 20}, {"", s("y"), 30}},
       "cannot compare float and string @ 20"},
      {"norm", {{"", s("x"), 10}, {"", i(1), 20}, {"", s("y"), 30}},
       "expected float, found string @ 10 ;; expected float, found string @ 30"},
  });
}

// Failures that follow from one operand point at it, such as an exponent of 2^31 at 20. Those that
// appear only in the result point at the call: 2 to the 63 is one past the int range, although -2
// to the 63 fits exactly as the smallest int.
TEST(CalcNatives, PowersRootsAndLogarithms) {
  // A negative exponent moves int powers to floats, so 2 to the -1 is 0.5. Zero to the power of
  // -0.0 counts as zero to the zero, because -0.0 equals 0. In exp, 1e-310 is refused as
  // subnormal, being below the smallest normal double of about 2.2e-308. log checks its value
  // before its base: with both zero, the message is about the value at 10. Base 1 passes the base
  // check and fails only in the result, since its logarithm is 0.
  run({
      {"pow", {{"", i(2), 10}, {"", i(62), 20}}, "4611686018427387904"},
      {"pow", {{"", i(2), 10}, {"", i(63), 20}}, "the result is too large @ 3"},
      {"pow", {{"", i(-2), 10}, {"", i(63), 20}}, "-9223372036854775808"},
      {"pow", {{"", i(2), 10}, {"", i(-1), 20}}, "0.5"},
      {"pow", {{"", i(0), 10}, {"", f(-0.0), 20}}, "zero to the power of zero is undefined @ 3"},
      {"pow", {{"", i(2), 10}, {"", i(std::int64_t{1} << 31), 20}}, "exponent is too large @ 20"},
      {"pow", {{"", i(2), 10}, {"", f(INFINITY), 20}},
       "exponent may not be infinite, subnormal, or NaN @ 20"},
      {"pow", {{"", d("2.5"), 10}, {"", i(2), 20}}, repr(d("6.25"))},
      {"pow", {{"", d("0"), 10}, {"", i(-1), 20}}, "the result is too large @ 3"},
      {"pow", {{"", d("2"), 10}, {"", f(0.5), 20}}, std::string(kMixed)},
      {"pow", {{"", f(-8.0), 10}, {"", f(1.0 / 3), 20}}, "the result is not a real number @ 3"},
      {"exp", {{"", i(0), 10}}, "1.0"},
      {"exp", {{"", f(1e-310), 10}}, "exponent may not be infinite, subnormal, or NaN @ 10"},
      {"sqrt", {{"", i(-1), 10}}, "cannot take square root of negative number @ 10"},
      {"sqrt", {{"", i(81), 10}}, "9.0"},
      {"root", {{"", f(16.0), 10}, {"", i(4), 20}}, "2.0"},
      {"root", {{"", f(16.0), 10}, {"", i(0), 20}}, "cannot take the 0th root of a number @ 20"},
      {"root", {{"", f(-16.0), 10}, {"", i(4), 20}},
       "negative numbers do not have a real nth root when n is even @ 20"},
      {"log", {{"", i(100), 10}}, "2.0"},
      {"log", {{"", i(8), 10}, {"base", i(2), 20}}, "3.0"},
      {"log", {{"", i(5), 10}, {"base", i(1), 20}}, "the result is not a real number @ 3"},
      {"log", {{"", i(5), 10}, {"base", i(0), 20}},
       "base may not be zero, NaN, infinite, or subnormal @ 20"},
      {"log", {{"", i(0), 10}, {"base", i(0), 20}}, "value must be strictly positive @ 10"},
      {"ln", {{"", f(INFINITY), 10}}, "result close to -inf @ 3"},
      {"ln", {{"", i(0), 10}}, "value must be strictly positive @ 10"},
      {"erf", {{"", i(0), 10}}, "0.0"},
  });
}

// The limits belong to the domain of each function: asin and acos include -1 and 1, acosh starts
// at 1 itself, and atanh leaves both ends out because it is infinite there.
TEST(CalcNatives, TrigonometricChecksPointAtTheValue) {
  // Leaving the finite range is not an error in the last three rows. The tangent of infinity is
  // NaN, cosh of 1000 is too large for a double and becomes infinity, and tanh settles at 1.0.
  run({
      {"asin", {{"", f(1.0001), 10}}, "value must be between -1 and 1 @ 10"},
      {"acos", {{"", i(-2), 10}}, "value must be between -1 and 1 @ 10"},
      {"acosh", {{"", i(1), 10}}, "0.0"},
      {"acosh", {{"", f(0.5), 10}}, "value must be greater than or equal to 1 @ 10"},
      {"atanh", {{"", i(1), 10}}, "value must be between -1 and 1 (exclusive) @ 10"},
      {"tan", {{"", f(INFINITY), 10}}, "float.nan"},
      {"cosh", {{"", i(1000), 10}}, "float.inf"},
      {"tanh", {{"", i(1000), 10}}, "1.0"},
  });
}

Value deg(double n) { return Value::from_angle(Angle::deg(n)); }
Value rad(double n) { return Value::from_angle(Angle::rad(n)); }
Value len(Length length) { return Value::from_length(length); }
// pt and em each fill just one part of a length, which is the form abs accepts; a length with both
// parts has to be added up by hand.
Value pt(double n) { return len(Length::from_abs(Abs::pt(n))); }
Value em(double n) { return len(Length::from_em(Em(n))); }

TEST(CalcNatives, DirectFunctionsTakeAngles) {
  // Plain numbers count as radians, while angles may be given in either unit. Lengths and ratios
  // are refused at the argument, although they too are numbers with a unit.
  run({
      {"sin", {{"", deg(90), 10}}, "1.0"},
      {"cos", {{"", deg(0), 10}}, "1.0"},
      {"cos", {{"", deg(180), 10}}, "-1.0"},
      {"tan", {{"", rad(0), 10}}, "0.0"},
      {"sin", {{"", pt(1), 10}}, "expected integer, float, or angle, found length @ 10"},
      {"cos", {{"", Value::from_ratio(Ratio(0.5)), 10}},
       "expected integer, float, or angle, found ratio @ 10"},
  });
  // An angle gives its radians unchanged: the same float as the number.
  testing::TestEngine t;
  // Returns the raw float, because the exact comparisons below need every bit and not the printed
  // text. The call has to succeed, since value() is taken without a check.
  auto number = [&](std::string_view name, Value v) {
    return function(name).call_impl(t.engine, t.context, make_args({{"", std::move(v), 10}}))
        .value()
        .as_float();
  };
  EXPECT_EQ(number("sin", rad(1.5)), number("sin", f(1.5)));
  EXPECT_EQ(number("sin", rad(1.5)), 0.9974949866040544);
  // Degrees turn into radians by the factor, so these are this platform's
  // values of the C library at those radians, bit for bit.
  EXPECT_EQ(number("cos", deg(90)), 6.123233995736766e-17);
  // The double nearest to a quarter of pi lies slightly below the true value, so the tangent falls
  // just short of 1 and rounds to the next double down. Expecting 1.0 here would fail.
  EXPECT_EQ(number("tan", deg(45)), 0.9999999999999999);
  EXPECT_EQ(number("sin", deg(30)), 0.49999999999999994);
}

TEST(CalcNatives, InverseFunctionsReturnAngles) {
  // atan2 takes x first, the reverse of std::atan2: x 0 and y 1 give 90deg. For x -2 and y -3 the
  // angle is -123.69deg, in the third quadrant, which the quotient 1.5 alone could not tell from
  // the first. A NaN argument gives 0deg instead of a failure. These functions return angles but
  // do not accept them.
  run({
      {"asin", {{"", i(1), 10}}, "90deg"},
      {"asin", {{"", f(-0.5), 10}}, "-30deg"},
      {"acos", {{"", i(-1), 10}}, "180deg"},
      {"acos", {{"", i(1), 10}}, "0deg"},
      {"asin", {{"", f(NAN), 10}}, "0deg"},
      {"acos", {{"", f(NAN), 10}}, "0deg"},
      {"atan", {{"", i(1), 10}}, "45deg"},
      {"atan", {{"", f(-INFINITY), 10}}, "-90deg"},
      {"atan", {{"", f(NAN), 10}}, "0deg"},
      {"atan2", {{"", i(1), 10}, {"", i(1), 20}}, "45deg"},
      {"atan2", {{"", i(0), 10}, {"", i(1), 20}}, "90deg"},
      {"atan2", {{"", i(-1), 10}, {"", i(0), 20}}, "180deg"},
      {"atan2", {{"", i(-2), 10}, {"", i(-3), 20}}, "-123.69deg"},
      {"atan2", {{"", i(0), 10}, {"", i(0), 20}}, "0deg"},
      {"atan2", {{"", f(NAN), 10}, {"", i(1), 20}}, "0deg"},
      {"asin", {{"", deg(90), 10}}, "expected integer or float, found angle @ 10"},
      {"atan2", {{"", i(1), 10}}, "missing argument: y @ 3"},
  });
  // The angles hold the radians of the C library exactly.
  testing::TestEngine t;
  // Reads the stored radians at full precision; the printed degrees are rounded, as -123.69deg
  // shows, and would hide small differences.
  auto radians = [&](std::string_view name, std::vector<ArgSpec> args) {
    const Value v = function(name).call_impl(t.engine, t.context, make_args(std::move(args))).value();
    // EXPECT and not ASSERT: ASSERT contains a bare return, which does not compile in a lambda
    // that returns a value.
    EXPECT_TRUE(v.is(Kind::Angle)) << name;
    return v.as_angle().to_rad();
  };
  EXPECT_EQ(radians("asin", {{"", i(1), 10}}), std::numbers::pi / 2);
  EXPECT_EQ(radians("acos", {{"", i(-1), 10}}), std::numbers::pi);
  EXPECT_EQ(radians("atan2", {{"", i(1), 10}, {"", i(1), 20}}), std::numbers::pi / 4);
  EXPECT_EQ(radians("atan2", {{"", i(-2), 10}, {"", i(-3), 20}}), -2.158798930342464);
  // The NaN is already gone from the stored angle, so 0deg in the rows above is not just a matter
  // of printing.
  EXPECT_EQ(radians("asin", {{"", f(NAN), 10}}), 0.0);
  // The degrees of these angles, as the angle's own method reads them.
  EXPECT_EQ(Angle::rad(std::numbers::pi / 2).to_deg(), 90.0);
  EXPECT_EQ(Angle::rad(std::numbers::pi / 4).to_deg(), 45.0);
}

TEST(CalcNatives, AbsoluteValuesOfUnits) {
  // Both parts are set, so the sign of this length would depend on the font size, and abs refuses
  // it.
  const Value both = len(Length::from_abs(Abs::pt(1)) + Length::from_em(Em(1)));
  // 2cm is about 56.69pt, so the first row starts from -51.69pt; points and centimetres merge into
  // a single absolute part. The length with both parts is refused before the surplus argument is
  // noticed, so the row with an extra 2 still reports the length. A relative length is refused by
  // the cast even when it holds nothing but a ratio.
  run({
      {"abs", {{"", len(Length::from_abs(Abs::pt(5) - Abs::cm(2))), 10}}, "51.69pt"},
      {"abs", {{"", pt(-0.0), 10}}, "0pt"},
      {"abs", {{"", em(-2), 10}}, "2em"},
      {"abs", {{"", both, 10}}, "cannot take absolute value of this length @ 10"},
      {"abs", {{"", both, 10}, {"", i(2), 20}}, "cannot take absolute value of this length @ 10"},
      {"abs", {{"", deg(-90), 10}}, "90deg"},
      {"abs", {{"", Value::from_ratio(Ratio(-0.5)), 10}}, "50%"},
      {"abs", {{"", Value::from_fr(Fr(-2)), 10}}, "2fr"},
      {"abs", {{"", Value::from_rel(Rel::from_ratio(Ratio(-0.5))), 10}},
       "expected integer, float, length, angle, ratio, fraction, or decimal, found relative "
       "length @ 10"},
  });
  // The absolute part keeps every bit: no detour through points.
  testing::TestEngine t;
  // A third has no exact binary form, so converting it to another unit and back could change its
  // last bit. The result is compared as a length, since the printed text would not show such a
  // change.
  const Abs odd = Abs::raw(-1.0 / 3);
  const Value result = function("abs")
                           .call_impl(t.engine, t.context, make_args({{"", len(Length::from_abs(odd)), 10}}))
                           .value();
  EXPECT_EQ(result.as_length(), Length::from_abs(Abs::raw(1.0 / 3)));
  // The sign is dropped from an infinite length as well, with no failure.
  const Value infinite = function("abs")
                             .call_impl(t.engine, t.context,
                                        make_args({{"", len(Length::from_abs(-Abs::inf())), 10}}))
                             .value();
  EXPECT_EQ(infinite.as_length(), Length::from_abs(Abs::inf()));
}

// Beyond abs and the trigonometric functions, units meet the module only in
// the extrema (ordered as the language orders values) and in the casts of
// the numeric parameters, which refuse them.
TEST(CalcNatives, UnitsInTheOtherFunctions) {
  // 0pt and 1em can be ordered although their units differ, but 1pt and 1em cannot. That failure
  // points at the later value, at 20. min and max return the value with its unit, while clamp,
  // floor, round, norm and sinh refuse units at the argument. norm lists each refused value, here
  // a length and a fraction.
  run({
      {"min", {{"", pt(2), 10}, {"", pt(1), 20}, {"", pt(3), 30}}, "1pt"},
      {"max", {{"", em(1), 10}, {"", em(-2), 20}}, "1em"},
      {"min", {{"", pt(0), 10}, {"", em(1), 20}}, "0pt"},
      // The later value comes first in the message: it is compared with the extremum.
      {"max", {{"", pt(1), 10}, {"", em(1), 20}}, "cannot compare 1em with 1pt @ 20"},
      {"max", {{"", deg(-90), 10}, {"", deg(45), 20}}, "45deg"},
      {"min", {{"", Value::from_ratio(Ratio(0.5)), 10}, {"", Value::from_ratio(Ratio(0.25)), 20}},
       "25%"},
      {"max", {{"", Value::from_fr(Fr(1)), 10}, {"", Value::from_fr(Fr(2)), 20}}, "2fr"},
      {"clamp", {{"", pt(1), 10}, {"", i(0), 20}, {"", i(2), 30}},
       "expected integer, float, or decimal, found length @ 10"},
      {"floor", {{"", deg(45), 10}}, "expected integer, float, or decimal, found angle @ 10"},
      {"round", {{"", Value::from_ratio(Ratio(0.5)), 10}},
       "expected integer, float, or decimal, found ratio @ 10"},
      {"norm", {{"", pt(1), 10}, {"", Value::from_fr(Fr(1)), 20}},
       "expected float, found length @ 10 ;; expected float, found fraction @ 20"},
      {"sinh", {{"", deg(1), 10}}, "expected float, found angle @ 10"},
  });
}

// A zero divisor is blamed on the divisor at 20, a result out of range on the call at 3. For the
// smallest int by -1 this means that rem gives 0 while div-euclid and quo fail.
TEST(CalcNatives, RoundingDivisionAndRemainders) {
  // Decimals mix with ints, so 7.5 by 2 leaves 1.5, but not with floats. The zero check comes
  // before that rule: 7.5 by 0.0 reports the divisor and not the mix. floor and quo both round
  // down, so -3.14 gives -4 and -14 by 5, which is -2.8, gives -3. round keeps the kind, which is
  // why 3.14 prints as 3.0 and -48953 as -49000.
  run({
      {"floor", {{"", f(3.14), 10}}, "3"},
      {"floor", {{"", d("-3.14"), 10}}, "-4"},
      {"floor", {{"", f(1e19), 10}}, "the result is too large @ 3"},
      {"floor", {{"", f(NAN), 10}}, "0"},
      {"ceil", {{"", d("-3.14"), 10}}, "-3"},
      {"trunc", {{"", f(-3.7), 10}}, "-3"},
      {"fract", {{"", i(3), 10}}, "0"},
      {"fract", {{"", d("234.23949211"), 10}}, repr(d("0.23949211"))},
      {"round", {{"", f(3.14), 10}}, "3.0"},
      {"round", {{"", f(3.1415), 10}, {"digits", i(2), 20}}, "3.14"},
      {"round", {{"", i(-48953), 10}, {"digits", i(-3), 20}}, "-49000"},
      {"round", {{"", i(std::numeric_limits<std::int64_t>::max()), 10}, {"digits", i(-1), 20}},
       "the result is too large @ 3"},
      {"round", {{"", d("7.123456789"), 10}, {"digits", i(6), 20}}, repr(d("7.123457"))},
      {"rem", {{"", i(-7), 10}, {"", i(3), 20}}, "-1"},
      {"rem", {{"", i(7), 10}, {"", f(2.0), 20}}, "1.0"},
      {"rem", {{"", i(7), 10}, {"", i(0), 20}}, "divisor must not be zero @ 20"},
      {"rem", {{"", d("7.5"), 10}, {"", i(2), 20}}, repr(d("1.5"))},
      {"rem", {{"", d("7.5"), 10}, {"", f(2.0), 20}}, std::string(kMixed)},
      {"rem", {{"", d("7.5"), 10}, {"", f(0.0), 20}}, "divisor must not be zero @ 20"},
      {"rem", {{"", i(kIntMin), 10}, {"", i(-1), 20}}, "0"},
      {"div-euclid", {{"", i(-7), 10}, {"", i(3), 20}}, "-3"},
      {"div-euclid", {{"", i(kIntMin), 10}, {"", i(-1), 20}}, "the result is too large @ 3"},
      {"div-euclid", {{"", d("1.75"), 10}, {"", d("0.5"), 20}}, repr(d("3"))},
      {"rem-euclid", {{"", i(-7), 10}, {"", i(-3), 20}}, "2"},
      {"rem-euclid", {{"", f(1.75), 10}, {"", f(0.5), 20}}, "0.25"},
      {"quo", {{"", i(-14), 10}, {"", i(5), 20}}, "-3"},
      {"quo", {{"", f(3.46), 10}, {"", f(0.5), 20}}, "6"},
      {"quo", {{"", f(1e300), 10}, {"", f(1e-10), 20}}, "the result is too large @ 3"},
      {"quo", {{"", i(kIntMin), 10}, {"", i(-1), 20}}, "the result is too large @ 3"},
  });
}

// On a tie the first value is returned as it was given, so 1 and 1.0 print differently depending
// on which came first. The error about p follows p to wherever it was written: span 5 ahead of the
// values, 40 after them.
TEST(CalcNatives, ExtremaClampNormAndIntegerFunctions) {
  // norm accepts an empty list and gives 0.0, while min needs at least one value. clamp works with
  // decimals and ints together, raising 5.45 to the lower bound 6.75, but a float bound beside a
  // decimal is refused at the call. 20 factorial is the last one that fits an int.
  run({
      {"min", {{"", i(1), 10}, {"", i(-3), 20}, {"", i(-5), 30}, {"", i(20), 40}}, "-5"},
      {"max", {{"", i(1), 10}, {"", i(-3), 20}, {"", i(-5), 30}, {"", i(20), 40}}, "20"},
      {"min", {{"", s("b"), 10}, {"", s("a"), 20}, {"", s("c"), 30}}, "\"a\""},
      {"min", {{"", i(1), 10}, {"", f(1.0), 20}}, "1"},
      {"max", {{"", f(1.0), 10}, {"", i(1), 20}}, "1.0"},
      {"min", {}, "expected at least one value @ 3"},
      {"min", {{"", i(1), 10}, {"", s("a"), 20}}, "cannot compare string and integer @ 20"},
      {"min", {{"", i(1), 10}, {"key", i(1), 20}}, "unexpected argument: key @ 1020"},
      {"clamp", {{"", i(5), 10}, {"", i(0), 20}, {"", i(4), 30}}, "4"},
      {"clamp", {{"", i(5), 10}, {"", i(10), 20}, {"", i(0), 30}},
       "max must be greater than or equal to min @ 30"},
      {"clamp", {{"", i(5), 10}, {"", i(0), 20}, {"", f(10.0), 30}}, "5.0"},
      {"clamp", {{"", d("5.45"), 10}, {"", d("6.75"), 20}, {"", i(12), 30}}, repr(d("6.75"))},
      {"clamp", {{"", i(5), 10}, {"", d("1"), 20}, {"", f(9.0), 30}}, std::string(kMixed)},
      {"norm", {}, "0.0"},
      {"norm", {{"", i(0), 10}, {"", i(0), 20}}, "0.0"},
      {"norm", {{"p", f(INFINITY), 5}, {"", i(1), 10}, {"", i(-7), 20}, {"", i(3), 30}}, "7.0"},
      {"norm", {{"p", i(0), 5}, {"", i(1), 10}}, "p must be greater than zero @ 5"},
      {"norm", {{"", i(1), 10}, {"p", i(-1), 40}}, "p must be greater than zero @ 40"},
      {"fact", {{"", i(20), 10}}, "2432902008176640000"},
      {"fact", {{"", i(21), 10}}, "the result is too large @ 3"},
      {"perm", {{"", i(5), 10}, {"", i(3), 20}}, "60"},
      {"binom", {{"", i(62), 10}, {"", i(31), 20}}, "465428353255261088"},
      {"binom", {{"", i(63), 10}, {"", i(29), 20}}, "the result is too large @ 3"},
      {"gcd", {{"", i(-12), 10}, {"", i(18), 20}}, "6"},
      {"gcd", {{"", i(kIntMin), 10}, {"", i(0), 20}}, "the result is too large @ 3"},
      {"lcm", {{"", i(-4), 10}, {"", i(6), 20}}, "12"},
      {"even", {{"", i(-4), 10}}, "true"},
      {"odd", {{"", i(4), 10}}, "false"},
  });
  // The result, about 1.41e200, is read back from its text and scaled down before the comparison,
  // so the check does not depend on how many digits are printed or in which notation. Squaring
  // 1e200 directly would overflow.
  const std::string big = call("norm", {{"", f(1e200), 10}, {"", f(1e200), 20}});
  EXPECT_NEAR(std::stod(big) / 1e200, std::sqrt(2.0), 1e-12) << big;
}

}  // namespace calc_natives_test
}  // namespace selvo::library
