// The methods of lengths and angles, called through the type's scope as a
// document calls them, and the arithmetic behind `to-absolute`.

#include "selvo/library/layout/length_natives.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/angle_natives.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/unit_fields.hpp"
#include "selvo/library/style/resolve.hpp"

namespace selvo::library {
namespace length_natives_test {

using testing::ArgSpec;
using testing::describe;
using testing::make_args;

constexpr double kInf = std::numeric_limits<double>::infinity();

// Keeps the order in which the scope yields its bindings, so comparing the result with a list
// checks the order of the methods as well as their presence.
std::vector<std::string> names(Kind kind) {
  std::vector<std::string> out;
  for (const auto& [name, binding] : type_scope(Type::of(kind))) out.push_back(name.str());
  return out;
}

// Looks the method up in the scope of the type. An unknown name throws, so a misspelt case ends
// its test with that name instead of reading through a null binding. The binding found must hold a
// function, because the pointer from `value_as_func` is dereferenced directly.
const Func& method(Kind kind, std::string_view name) {
  const Binding* binding = type_scope(Type::of(kind)).get(name);
  if (binding == nullptr) throw std::out_of_range(std::string(name));
  return *value_as_func(binding->value);
}

// "repr of the result" or "message @ span | hint | hint".
std::string call(Kind kind, std::string_view name, std::vector<ArgSpec> args,
                 const Context& context = {}) {
  // A fresh engine for every call, so no state of one case can reach the next.
  testing::TestEngine t;
  // The numbers in the cases show up again as spans. A value given 10 is reported at 10 when its
  // type is wrong, a leftover argument given 20 is reported at 1020, and an error about the call
  // as a whole sits at 3.
  DiagResult<Value> result =
      method(kind, name).call_impl(t.engine, context, make_args(std::move(args)));
  // Success and failure both end up as one string, so a single `expected` column serves both kinds
  // of case.
  if (!result) return describe(result);
  return repr(*result);
}

Value len(Length length) { return Value::from_length(length); }
Value pt(double n) { return len(Length::from_abs(Abs::pt(n))); }
Value mm(double n) { return len(Length::from_abs(Abs::mm(n))); }
Value cm(double n) { return len(Length::from_abs(Abs::cm(n))); }
Value em(double n) { return len(Length::from_em(Em(n))); }
Value deg(double n) { return Value::from_angle(Angle::deg(n)); }
Value rad(double n) { return Value::from_angle(Angle::rad(n)); }

// One row of the conversion tables for lengths and angles. The receiver is passed as the first,
// unnamed argument, just as a call through the type's scope passes it.
struct Case {
  std::string_view method;
  std::vector<ArgSpec> args;
  std::string expected;
};

TEST(LengthNatives, ScopesHoldTheMethodsInOrder) {
  // Vector equality is ordered, so adding, dropping or moving a method in the scope fails here.
  EXPECT_EQ(names(Kind::Length),
            (std::vector<std::string>{"pt", "mm", "cm", "inches", "to-absolute"}));
  EXPECT_EQ(names(Kind::Angle), (std::vector<std::string>{"rad", "deg"}));
  // Titles are checked apart from names because they can differ from them: `deg` is titled
  // "Degrees" below.
  EXPECT_EQ(method(Kind::Length, "inches").native()->title, "Inches");
  EXPECT_EQ(method(Kind::Length, "to-absolute").native()->title, "To Absolute");
  EXPECT_TRUE(method(Kind::Length, "to-absolute").native()->contextual);
  EXPECT_FALSE(method(Kind::Length, "pt").native()->contextual);
  EXPECT_EQ(method(Kind::Angle, "deg").native()->title, "Degrees");
  // Compares addresses, not contents: the kind must lead back to this very descriptor object.
  EXPECT_EQ(native_type(Type::of(Kind::Length)), &kLengthType);
  EXPECT_EQ(native_type(Type::of(Kind::Angle)), &kAngleType);
}

// Each conversion either yields a float or refuses the length because of its em part. Results are
// compared as printed, so a whole number still shows its decimal, as in `11.0`.
TEST(LengthNatives, UnitConversions) {
  // 2pt + 1em serves twice: it must be refused as a whole, while its absolute part taken alone
  // must convert.
  const Value pt_and_em = len(Length::from_abs(Abs::pt(2)) + Length::from_em(Em(1)));
  // One inch is 72pt and one centimetre is 10mm, which gives the round results. The em error sits
  // on the call (3), the type error on the value (10).
  const std::vector<Case> cases = {
      {"pt", {{"", pt(11), 10}}, "11.0"},
      {"pt", {{"", Value::from_length(Length::from_abs(Abs::inches(1))), 10}}, "72.0"},
      {"inches", {{"", pt(72), 10}}, "1.0"},
      {"mm", {{"", cm(1), 10}}, "10.0"},
      {"cm", {{"", mm(10), 10}}, "1.0"},
      {"mm", {{"", pt(0), 10}}, "0.0"},
      // A zero em part is no em part, whatever its sign.
      {"pt", {{"", len(Length{Abs::pt(3), Em(-0.0)}), 10}}, "3.0"},
      {"pt", {{"", len(Length::from_abs(Abs::inf())), 10}}, "float.inf"},
      {"pt", {{"", em(1), 10}},
       "cannot convert a length with non-zero em units (`1em`) to pt @ 3"
       " | use `length.to-absolute()` to resolve its em component (requires context)"
       " | or use `length.abs.pt()` instead to ignore its em component"},
      {"inches", {{"", pt_and_em, 10}},
       "cannot convert a length with non-zero em units (`2pt + 1em`) to inches @ 3"
       " | use `length.to-absolute()` to resolve its em component (requires context)"
       " | or use `length.abs.inches()` instead to ignore its em component"},
      {"cm", {{"", deg(1), 10}}, "expected length, found angle @ 10"},
      {"mm", {}, "missing argument: self @ 3"},
      {"pt", {{"", pt(1), 10}, {"", pt(2), 20}}, "unexpected argument @ 1020"},
      // The leftover argument is reported before the em check.
      {"pt", {{"", em(1), 10}, {"digits", Value::from_int(2), 20}},
       "unexpected argument: digits @ 1020"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(Kind::Length, c.method, c.args), c.expected);

  // The absolute part alone converts even when the length has an em part.
  const std::optional<Value> abs = unit_field(pt_and_em, "abs");
  // Must be an ASSERT, since the next line dereferences the optional.
  ASSERT_TRUE(abs.has_value());
  EXPECT_EQ(call(Kind::Length, "pt", {{"", *abs, 10}}), "2.0");
}

// `call` falls back to an empty context here, so no styles are available to any of these calls.
TEST(LengthNatives, ToAbsoluteNeedsTheStylesOfTheContext) {
  const std::string context_error =
      "can only be used when context is known @ 3"
      " | try wrapping this in a `context` expression"
      " | the `context` expression should wrap everything that depends on this function";
  // Also without an em part, which would not need the text size.
  EXPECT_EQ(call(Kind::Length, "to-absolute", {{"", pt(6), 10}}), context_error);
  EXPECT_EQ(call(Kind::Length, "to-absolute", {{"", em(10), 10}}), context_error);
  // This case and the next also lack styles, yet they report the argument. The type of the
  // receiver and leftover arguments are therefore checked before the context, and that order has
  // to stay.
  EXPECT_EQ(call(Kind::Length, "to-absolute", {{"", rad(1), 10}}),
            "expected length, found angle @ 10");
  EXPECT_EQ(call(Kind::Length, "to-absolute", {{"", pt(6), 10}, {"", pt(6), 20}}),
            "unexpected argument @ 1020");
}

TEST(LengthNatives, ToAbsoluteWithStylesResolvesAgainstTheFontSize) {
  // A style that puts equations at script size. `to-absolute` has to take it into account although
  // the length itself is not part of an equation.
  Styles script;
  script.set(Property(math::EquationElem::elem(), kEquationMathSizeField,
                      Block::make(MathSize::Script)));
  // Hides the `Case` of the namespace within this test, because these rows carry styles instead of
  // a method name.
  struct Case {
    Value length;
    Styles styles;
    std::string expected;
  };
  // With 11pt text, 10em gives 110pt and 6pt + 2em gives 6 + 22 = 28pt. At script level the size
  // is 11 * 0.7 = 7.7pt, so 10em gives 77pt, while a length without an em part is unaffected.
  const std::vector<Case> cases = {
      // The default text size, 11pt.
      {em(10), Styles(), "110pt"},
      {len(Length::from_abs(Abs::pt(6)) + Length::from_em(Em(2))), Styles(), "28pt"},
      {pt(6), Styles(), "6pt"},
      {em(0), Styles(), "0pt"},
      // At the script level of an equation: 70% of it.
      {em(10), script, "77pt"},
      {pt(6), script, "6pt"},
  };
  for (const Case& c : cases) {
    // The context stores only the address of the chain, so the chain is a named local that
    // outlives the call below. A temporary would leave the pointer dangling.
    const StyleChain chain(c.styles);
    Context context;
    context.styles = &chain;
    EXPECT_EQ(call(Kind::Length, "to-absolute", {{"", c.length, 10}}, context), c.expected)
        << repr(c.length);
  }
}

// Calls the arithmetic directly with a font size, without engine, arguments or styles, which
// allows sizes such as infinity that are awkward to reach through a document call.
TEST(LengthNatives, ToAbsoluteResolvesTheEmPart) {
  const Abs size = Abs::pt(12);
  struct Resolve {
    Length length;
    Abs font_size;
    Length expected;
  };
  // At 12pt, 0.5em is 6pt: added to 6pt it gives 12pt, and added to -6pt it cancels to zero.
  const std::vector<Resolve> cases = {
      {Length::from_em(Em(10)), size, Length::from_abs(Abs::pt(120))},
      {Length::from_abs(Abs::pt(6)) + Length::from_em(Em(0.5)), size,
       Length::from_abs(Abs::pt(12))},
      {Length::from_abs(Abs::pt(6)), size, Length::from_abs(Abs::pt(6))},
      {Length::from_abs(Abs::pt(-6)) + Length::from_em(Em(0.5)), size, Length::from_abs(Abs::zero())},
      // A product that is not finite counts as zero.
      {Length::from_abs(Abs::pt(6)) + Length::from_em(Em(1)), Abs::inf(),
       Length::from_abs(Abs::pt(6))},
      {Length::from_abs(Abs::pt(6)) + Length::from_em(Em(1e300)), Abs::raw(1e300),
       Length::from_abs(Abs::pt(6))},
      {Length::from_abs(Abs::pt(6)) + Length::from_em(Em(kInf)), size,
       Length::from_abs(Abs::pt(6))},
      // An infinite absolute part stays infinite.
      {Length::from_abs(Abs::inf()) + Length::from_em(Em(2)), size, Length::from_abs(Abs::inf())},
  };
  for (const Resolve& c : cases) {
    const Length resolved = to_absolute(c.length, c.font_size);
    EXPECT_EQ(resolved, c.expected) << repr(len(c.length)) << " -> " << repr(len(resolved));
    // States the rule behind the name directly: nothing that depends on a font size may remain,
    // even where the product was dropped.
    EXPECT_TRUE(resolved.em.is_zero());
  }
}

// The check can be used without a call, so its error is compared by message and hints alone, with
// no span. The unit name passed in appears twice, in the message and in the second hint, where it
// has to match the method's name.
TEST(LengthNatives, CheckEmFreeStandsAlone) {
  EXPECT_TRUE(check_em_free(Length::from_abs(Abs::cm(2)), "cm").has_value());
  const auto failed = check_em_free(Length::from_em(Em(-1.5)), "mm");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message,
            "cannot convert a length with non-zero em units (`-1.5em`) to mm");
  EXPECT_EQ(failed.error().hints,
            (std::vector<std::string>{
                "use `length.to-absolute()` to resolve its em component (requires context)",
                "or use `length.abs.mm()` instead to ignore its em component"}));
}

TEST(AngleNatives, RadiansAndDegrees) {
  // Mirrors the length table: same spans, same order of errors, with the two types swapped in the
  // mismatch case.
  const std::vector<Case> cases = {
      {"rad", {{"", rad(1.5), 10}}, "1.5"},
      {"deg", {{"", deg(45), 10}}, "45.0"},
      {"deg", {{"", deg(-90), 10}}, "-90.0"},
      {"rad", {{"", deg(0), 10}}, "0.0"},
      {"deg", {{"", pt(1), 10}}, "expected angle, found length @ 10"},
      {"rad", {}, "missing argument: self @ 3"},
      {"deg", {{"", deg(1), 10}, {"", deg(1), 20}}, "unexpected argument @ 1020"},
  };
  for (const Case& c : cases) EXPECT_EQ(call(Kind::Angle, c.method, c.args), c.expected);

  // Exact values on this platform: degrees go through the factor
  // 0.017453292519943295 both ways.
  auto number = [](std::string_view name, Value angle) {
    // Returns the float itself rather than its printed form, so that the comparisons below are
    // exact to the last bit.
    testing::TestEngine t;
    return method(Kind::Angle, name)
        .call_impl(t.engine, t.context, make_args({{"", std::move(angle), 10}}))
        .value()
        .as_float();
  };
  EXPECT_EQ(number("rad", deg(180)), std::numbers::pi);
  EXPECT_EQ(number("rad", deg(90)), std::numbers::pi / 2);
  EXPECT_EQ(number("deg", rad(std::numbers::pi)), 180.0);
  EXPECT_EQ(number("deg", rad(std::numbers::pi / 4)), 45.0);
  // The expected value is a division by the factor. Multiplying by a rounded reciprocal instead
  // could differ in the last bit and fail this equality.
  EXPECT_EQ(number("deg", rad(1.0)), 1.0 / 0.017453292519943295);
}

}  // namespace length_natives_test
}  // namespace selvo::library
