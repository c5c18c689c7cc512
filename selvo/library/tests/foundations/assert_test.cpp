// The native functions of the foundations: assert, panic, eval, type and the
// methods of arguments, called as a document calls them.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"

namespace selvo::library {
namespace assert_test {

using testing::ArgSpec;
using testing::describe;
using testing::int_value;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;

// A failure is tested first, because only a successful result has a value to print. It becomes
// describe's "message @ span" text, so one string comparison checks both the wording and the place
// blamed. An argument list is printed by its own repr, any other value by the general one.
std::string show(const DiagResult<Value>& result) {
  if (!result.has_value()) return describe(result);
  if (const Args* args = value_as_args(result.value())) return args->repr();
  return repr(result.value());
}

// The call itself gets span 4, so "@ 4" in an expected text blames the call as a whole. Numbers
// such as 10 or 11 are the spans of single values, and numbers above 1000 belong to the whole
// item: a value at 11 sits in an item at 1011.
std::string call(const NativeFuncData& data, std::vector<ArgSpec> args, TestEngine& test) {
  return show(Func(data).call_impl(test.engine, test.context, make_args(std::move(args), 4)));
}

// Each call gets a fresh engine here. A test that has to install a routine first must use the
// overload that takes the engine.
std::string call(const NativeFuncData& data, std::vector<ArgSpec> args) {
  TestEngine test;
  return call(data, std::move(args), test);
}

TEST(Assert, Messages) {
  Value yes = Value::from_bool(true);
  Value no = Value::from_bool(false);
  EXPECT_EQ(call(kAssert, {{"", no, 10}}), "assertion failed @ 4");
  EXPECT_EQ(call(kAssert, {{"", no, 10}, {"message", str_value("math broke"), 11}}),
            "assertion failed: math broke @ 4");
  // With a true condition the message is accepted but has no effect, and the result is none.
  EXPECT_EQ(call(kAssert, {{"", yes, 10}, {"message", str_value("ignored"), 11}}), "none");
  EXPECT_EQ(call(kAssert, {}), "missing argument: condition @ 4");
  // There is no conversion to boolean: integer 1 is refused at its value's span, while a surplus
  // argument is reported at its item's span.
  EXPECT_EQ(call(kAssert, {{"", int_value(1), 10}}), "expected boolean, found integer @ 10");
  EXPECT_EQ(call(kAssert, {{"", yes, 10}, {"", yes, 11}}), "unexpected argument @ 1011");

  // Without a message the text is built from the reprs of both sides, which is why strings appear
  // in quotes. A given message replaces that part and leaves only the fixed prefix.
  EXPECT_EQ(call(kAssertEq, {{"", int_value(1), 10}, {"", int_value(2), 11}}),
            "equality assertion failed: value 1 was not equal to 2 @ 4");
  // Equality crosses the numeric kinds, so integer 1 equals float 1.0.
  EXPECT_EQ(call(kAssertEq, {{"", int_value(1), 10}, {"", Value::from_float(1.0), 11}}), "none");
  EXPECT_EQ(call(kAssertEq, {{"", int_value(1), 10}, {"", int_value(2), 11}, {"message", str_value("no"), 12}}),
            "equality assertion failed: no @ 4");
  EXPECT_EQ(call(kAssertEq, {{"", int_value(1), 10}}), "missing argument: right @ 4");
  EXPECT_EQ(call(kAssertNe, {{"", str_value("a"), 10}, {"", str_value("a"), 11}}),
            "inequality assertion failed: value \"a\" was equal to \"a\" @ 4");
  EXPECT_EQ(call(kAssertNe, {{"", int_value(3), 10}, {"", int_value(4), 11}}), "none");
  EXPECT_EQ(call(kAssertNe, {{"", int_value(3), 10}, {"", int_value(3), 11}, {"message", str_value("same"), 12}}),
            "inequality assertion failed: same @ 4");
}

TEST(Panic, Messages) {
  EXPECT_EQ(call(kPanic, {}), "panicked @ 4");
  EXPECT_EQ(call(kPanic, {{"", str_value("this is wrong"), 10}}), "panicked with: this is wrong @ 4");
  // Strings are joined without quotes, unlike in the equality messages. An explicit none still
  // counts as a value and is printed, whereas an empty call gives the bare "panicked".
  EXPECT_EQ(call(kPanic, {{"", str_value("a"), 10}, {"", int_value(1), 11}}), "panicked with: a, 1 @ 4");
  EXPECT_EQ(call(kPanic, {{"", Value(), 10}}), "panicked with: none @ 4");
  EXPECT_EQ(call(kPanic, {{"", int_value(1), 10}, {"x", int_value(1), 11}}), "unexpected argument: x @ 1011");
}

// A stand-in for the evaluator: "x + 1" adds one to the scope's x; anything
// else reports what it was given.
DiagResult<Value> fake_eval(const RoutineTable&, utils::Tracked<World>, utils::TrackedMut<Sink>,
                            utils::Tracked<Route>, utils::Tracked<Introspector>, const Context& context,
                            std::string_view text, Span span, EvalMode mode, const Scope& scope) {
  // The string never sees the caller's styles or location.
  EXPECT_FALSE(context.location);
  EXPECT_EQ(context.styles, nullptr);
  if (text == "x + 1") {
    const Binding* x = scope.get("x");
    if (x == nullptr) return utils::unexpected(DiagList{SourceDiagnostic::error(span, std::string_view("unknown variable: x"))});
    // A binding made from the scope dictionary carries the span of the source string, not that of
    // the dictionary (11 in the test that supplies one).
    EXPECT_EQ(x->span, span);
    return Value::from_int(x->value.as_int() + 1);
  }
  // The mode's numeric value is the index, so the order here must match the enumerators of
  // EvalMode. Code, for example, has to be 2.
  static constexpr std::string_view kModes[] = {"markup", "math", "code"};
  return str_value(std::string(text) + " in " + std::string(kModes[static_cast<int>(mode)]) + " at " +
                   std::to_string(span.number()));
}

TEST(Eval, HandsTheStringToTheRoutine) {
  TestEngine test;
  // The routine lives in this engine, so each eval call below passes the same engine along.
  test.routines.eval_string = &fake_eval;
  // Code is the mode when none is given, and the span handed on is that of the string, 10, rather
  // than the call's 4.
  EXPECT_EQ(call(kEval, {{"", str_value("1 + 1"), 10}}, test), "\"1 + 1 in code at 10\"");
  EXPECT_EQ(call(kEval, {{"", str_value("*Markup!*"), 10}, {"mode", str_value("markup"), 11}}, test),
            "\"*Markup!* in markup at 10\"");
  Dict scope;
  scope.insert(Str("x"), int_value(2));
  // The scope binds x to 2, so the routine returns 3. The next call reuses the engine without a
  // scope and fails, which shows that bindings do not outlive their call.
  EXPECT_EQ(call(kEval, {{"", str_value("x + 1"), 10}, {"scope", Value::from_dict(scope), 11}}, test), "3");
  EXPECT_EQ(call(kEval, {{"", str_value("x + 1"), 10}}, test), "unknown variable: x @ 10");
}

TEST(Eval, ArgumentErrors) {
  TestEngine test;
  test.routines.eval_string = &fake_eval;
  EXPECT_EQ(call(kEval, {{"", str_value("1"), 10}, {"mode", str_value("prose"), 11}}, test),
            "expected \"markup\", \"math\", or \"code\" @ 11");
  // A string outside the list gets only the list of accepted words, while a value of another kind
  // also has its type named.
  EXPECT_EQ(call(kEval, {{"", str_value("1"), 10}, {"mode", int_value(1), 11}}, test),
            "expected \"markup\", \"math\", or \"code\", found integer @ 11");
  EXPECT_EQ(call(kEval, {{"", str_value("1"), 10}, {"scope", int_value(1), 11}}, test),
            "expected dictionary, found integer @ 11");
  EXPECT_EQ(call(kEval, {}, test), "missing argument: source @ 4");
  EXPECT_EQ(call(kEval, {{"", int_value(1), 10}}, test), "expected string, found integer @ 10");
}

TEST(TypeFunction, GivesTheTypeOfItsArgument) {
  // The result prints without quotes, so it is a type and not a string holding the type's name.
  EXPECT_EQ(call(kTypeConstruct, {{"", int_value(1), 10}}), "int");
  EXPECT_EQ(call(kTypeConstruct, {{"", str_value("a"), 10}}), "str");
  EXPECT_EQ(call(kTypeConstruct, {}), "missing argument: value @ 4");
}

// Calls a method of `arguments` on (1, a: 2, 3).
std::string on_list(const NativeFuncData& method, std::vector<ArgSpec> further, TestEngine& test) {
  Args list = make_args({{"", int_value(1), 20}, {"a", int_value(2), 21}, {"", int_value(3), 22}});
  // Methods take their receiver as the first positional argument, so the list goes in front of the
  // others. Its value has span 9, apart from the spans of the further arguments.
  further.insert(further.begin(), ArgSpec{"", args_value(list), 9});
  return call(method, std::move(further), test);
}

std::string on_list(const NativeFuncData& method, std::vector<ArgSpec> further = {}) {
  TestEngine test;
  return on_list(method, std::move(further), test);
}

TEST(ArgumentsMethods, At) {
  struct Case {
    Value key;
    std::string expected;
  };
  // Indices count positional arguments only, here 1 and 3, and negative ones count from the end:
  // -2 becomes 2 - 2 = 0 and gives 1, while -3 falls before the start. Named arguments are reached
  // by string key.
  const Case cases[] = {
      {int_value(0), "1"},
      {int_value(1), "3"},
      {int_value(-1), "3"},
      {int_value(-2), "1"},
      {int_value(-3), "no positional argument at index -3 and no default value was specified @ 4"},
      {int_value(2), "no positional argument at index 2 and no default value was specified @ 4"},
      {str_value("a"), "2"},
      {str_value("b"), "no named argument \"b\" and no default value was specified @ 4"},
      {Value::from_float(2.0), "expected integer or string, found float @ 10"},
  };
  for (const Case& c : cases) EXPECT_EQ(on_list(kArgsAt, {{"", c.key, 10}}), c.expected);
  // The default is used only when the lookup finds nothing; 7 is past the two positional
  // arguments.
  EXPECT_EQ(on_list(kArgsAt, {{"", int_value(7), 10}, {"default", str_value("d"), 11}}), "\"d\"");
  EXPECT_EQ(on_list(kArgsAt, {}), "missing argument: key @ 4");
}

TEST(ArgumentsMethods, LenPosNamed) {
  // The length counts named arguments too, while pos and named split the list into an array and a
  // dictionary.
  EXPECT_EQ(on_list(kArgsLen), "3");
  EXPECT_EQ(on_list(kArgsPos), "(1, 3)");
  EXPECT_EQ(on_list(kArgsNamed), "(a: 2)");
  EXPECT_EQ(call(kArgsLen, {}), "missing argument: self @ 4");
  EXPECT_EQ(call(kArgsLen, {{"", int_value(1), 10}}), "expected arguments, found integer @ 10");
  // The receiver has already been taken as self, so this argument is surplus and is blamed at its
  // item's span.
  EXPECT_EQ(on_list(kArgsLen, {{"", int_value(1), 10}}), "unexpected argument @ 1010");
}

// Adds one to an integer; a string gives none.
DiagResult<Value> add_one(Engine&, const Context&, Args& args) {
  // SELVO_TRY leaves the function with the error if the argument is missing or cannot be
  // converted, so the code after it can rely on value.
  SELVO_TRY(Value value, args.expect<Value>("value"));
  if (value.is(Kind::Int)) return int_value(value.as_int() + 1);
  return Value();
}
// constinit makes the compiler reject any initialisation at run time, so the data does not depend
// on the order in which static objects are set up.
constinit const NativeFuncData kAddOne{.call = &add_one, .name = "add-one"};

// Keeps integers above one.
DiagResult<Value> above_one(Engine&, const Context&, Args& args) {
  // Asking for an integer makes the conversion itself fail on a string, which the filter test uses
  // to get an error from inside a callback.
  SELVO_TRY(std::int64_t value, args.expect<std::int64_t>("value"));
  return Value::from_bool(value > 1);
}
constinit const NativeFuncData kAboveOne{.call = &above_one, .name = "above-one"};

TEST(ArgumentsMethods, MapAndFilter) {
  // Both operations visit positional and named arguments alike and keep names and order. The
  // filter drops 1, since 1 > 1 is false, and keeps a: 2 and 3.
  EXPECT_EQ(on_list(kArgsMap, {{"", func_value(Func(kAddOne)), 10}}), "arguments(2, a: 3, 4)");
  EXPECT_EQ(on_list(kArgsFilter, {{"", func_value(Func(kAboveOne)), 10}}), "arguments(a: 2, 3)");
  // The callback returns integer 2 for the first item. A result that is not boolean is blamed on
  // the function argument at 10.
  EXPECT_EQ(on_list(kArgsFilter, {{"", func_value(Func(kAddOne)), 10}}),
            "expected boolean, found integer @ 10");
  // A failing callback ends the operation with its error; the callback's
  // arguments carry the function's span.
  Args strings = make_args({{"", str_value("s"), 20}});
  // The string sits at 20, yet the error names 40, the span given to the function.
  EXPECT_EQ(call(kArgsFilter, {{"", args_value(strings), 9},
                               {"", func_value(Func(kAboveOne, testing::span(40))), 10}}),
            "expected integer, found string @ 40");
}

TEST(ArgumentsMethods, MapDetachesTheValueSpans) {
  TestEngine test;
  Args list = make_args({{"", int_value(1), 20}});
  // The call is made directly because the helpers return text, which would lose the spans checked
  // here.
  auto result = Func(kArgsMap).call_impl(
      test.engine, test.context, make_args({{"", args_value(list), 9}, {"", func_value(Func(kAddOne)), 10}}));
  ASSERT_TRUE(result.has_value());
  const Args& mapped = *value_as_args(result.value());
  EXPECT_TRUE(mapped.span.is_detached());
  EXPECT_TRUE(mapped.items[0].value.span.is_detached());
  // Only the list's and the value's spans are detached; the item keeps its own, 1000 + 20.
  EXPECT_EQ(mapped.items[0].span, testing::span(1020));
}

TEST(ArgumentsConstructor, ReturnsTheCallsOwnList) {
  TestEngine test;
  auto result = Func(kArgumentsConstruct)
                    .call_impl(test.engine, test.context,
                               make_args({{"", int_value(1), 10}, {"x", int_value(2), 11}}, 6));
  ASSERT_TRUE(result.has_value());
  const Args& args = *value_as_args(result.value());
  EXPECT_EQ(args.repr(), "arguments(1, x: 2)");
  // The list that comes back carries the span of the call, set to 6 here to tell it from the
  // helpers' usual 4.
  EXPECT_EQ(args.span, testing::span(6));
  // The positional part leaves out x, and a one-element array prints with a trailing comma.
  EXPECT_EQ(repr(Value::from_array(args.to_pos())), "(1,)");
}

}  // namespace assert_test
}  // namespace selvo::library
