/*
 * Checks which names the introspection module binds and what its functions, constructors and
 * methods return or report when called from native code. A function is looked up in the global
 * scope or in a type's scope, called with a list of argument specs, and its result is flattened to
 * one string, either the value's repr or the described error. The tables can then hold values and
 * errors side by side. Each argument spec carries a name (empty for positional), a value and a
 * number that comes back after the `@` in errors about that argument.
 */
#include "selvo/library/introspection/natives.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/introspection/location_value.hpp"

namespace selvo::library {
namespace natives_test {

using testing::ArgSpec;
using testing::make_args;

// Built once, on first use, and then shared by the tests. `define` needs a scope it can change, so
// the filling happens inside the lambda before the result becomes const.
const Scope& global() {
  static const Scope kScope = [] {
    Scope scope = Scope::library();
    introspection::define(scope);
    return scope;
  }();
  return kScope;
}

// A missing name is reported but does not stop the test, so the null check is needed before the
// binding is read.
Value bound(std::string_view name) {
  const Binding* binding = global().get(name);
  EXPECT_NE(binding, nullptr) << name;
  return binding != nullptr ? binding->value : Value();
}

// Methods are plain functions in the type's scope, so a caller passes the receiver as the first
// positional argument.
Value method(Type type, std::string_view name) {
  const Binding* binding = type_scope(type).get(name);
  EXPECT_NE(binding, nullptr) << name;
  return binding != nullptr ? binding->value : Value();
}

std::string outcome(const DiagResult<Value>& result) {
  if (!result) return testing::describe(result);
  return repr(*result);
}

// Each call gets an engine of its own, so nothing one table row leaves in an engine can affect the
// next row.
std::string call(const Value& func, std::vector<ArgSpec> args) {
  testing::TestEngine t;
  return outcome(value_as_func(func)->call_impl(t.engine, t.context, make_args(std::move(args))));
}

Value s(std::string_view text) { return Value::from_str(Str(text)); }
Value i(std::int64_t n) { return Value::from_int(n); }
Value element(Element elem) { return Value::from_func(Func::element(elem)); }

const Type kCounter(counter_type());
const Type kState(state_type());
const Type kLocation(location_type());

// Names are compared as whole lists, so an added, missing or reordered binding fails, not just a
// renamed one.
TEST(IntrospectionScope, BindsInOrder) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : global()) {
    names.push_back(name.str());
    EXPECT_EQ(binding.category, BindingCategory::Introspection) << name.str();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"location", "counter", "state", "metadata", "here",
                                             "query", "locate"}));
  std::vector<std::string> counter_methods;
  for (const auto& [name, binding] : type_scope(kCounter)) counter_methods.push_back(name.str());
  EXPECT_EQ(counter_methods, (std::vector<std::string>{"get", "display", "at", "final", "step", "update"}));
  std::vector<std::string> location_methods;
  for (const auto& [name, binding] : type_scope(kLocation)) location_methods.push_back(name.str());
  EXPECT_EQ(location_methods, (std::vector<std::string>{"page", "position", "page-numbering"}));
}

TEST(IntrospectionScope, CallsOutsideAContext) {
  // The message is followed by its hints, joined with " | ". The number 3 belongs to the call as a
  // whole, as in the "missing argument" rows; errors about one argument carry that argument's
  // number instead.
  const std::string no_context =
      "can only be used when context is known @ 3 | try wrapping this in a `context` expression | "
      "the `context` expression should wrap everything that depends on this function";
  testing::TestEngine t;
  // The receivers are made by the types' constructors, the same functions the last test checks,
  // and reused by all rows below.
  Value x = *type_constructor(kCounter)->call_impl(t.engine, t.context, make_args({{"", s("x"), 10}}));
  Value st = *type_constructor(kState)->call_impl(t.engine, t.context, make_args({{"", s("k"), 10}}));
  struct Case {
    Value func;
    std::vector<ArgSpec> args;
    std::string expected;
  };
  const Label intro = Label::construct("intro").value();
  // Rows come in pairs where it matters: `locate`, `display` and `at` need a context when given a
  // label or no place, but work without one once a location is passed. Zero is the edge for
  // numbers: `step` rejects level 0, while `update` rejects only values below 0. In the row with
  // `both`, the pattern "(i)" is applied to two numbers, both 0: each prints as "(n", and the
  // closing bracket comes once at the end, giving "(n(n)".
  const Case cases[] = {
      {bound("here"), {}, no_context},
      {bound("query"), {{"", Value::from_label(intro), 10}}, no_context},
      {bound("locate"), {{"", Value::from_label(intro), 10}}, no_context},
      {bound("locate"), {{"", location_value(Location(4)), 10}}, "location(..)"},
      {bound("query"), {{"", element(text::TextElem::elem()), 10}}, "text is not locatable @ 10"},
      {bound("query"), {{"", i(1), 10}},
       "expected label, function, location, or selector, found integer @ 10"},
      {bound("metadata"), {}, "missing argument: value @ 3"},
      {method(kCounter, "get"), {{"", x, 10}}, no_context},
      {method(kCounter, "final"), {{"", x, 10}}, no_context},
      {method(kCounter, "display"), {{"", x, 10}}, no_context},
      {method(kCounter, "display"), {{"", x, 10}, {"at", location_value(Location(4)), 11}}, "\"0\""},
      {method(kCounter, "display"),
       {{"", x, 10}, {"", s("(i)"), 11}, {"at", location_value(Location(4)), 12}, {"both", Value::from_bool(true), 13}},
       "\"(n(n)\""},
      {method(kCounter, "display"), {{"", x, 10}, {"", i(1), 11}},
       "expected string, function, or auto, found integer @ 11"},
      {method(kCounter, "display"), {{"", x, 10}, {"at", element(text::TextElem::elem()), 11}},
       "text is not locatable @ 11"},
      {method(kCounter, "at"), {{"", x, 10}, {"", Value::from_label(intro), 11}}, no_context},
      {method(kCounter, "at"), {{"", x, 10}, {"", location_value(Location(4)), 11}}, "(0,)"},
      {method(kCounter, "step"), {{"", x, 10}, {"level", i(0), 11}}, "number must be positive @ 11"},
      {method(kCounter, "update"), {{"", x, 10}, {"", i(-1), 11}}, "number must be at least zero @ 11"},
      {method(kCounter, "update"), {{"", x, 10}, {"", s("no"), 11}},
       "expected integer, array, or function, found string @ 11"},
      {method(kState, "get"), {{"", st, 10}}, no_context},
      {method(kState, "final"), {{"", st, 10}}, no_context},
      {method(kState, "at"), {{"", st, 10}, {"", location_value(Location(4)), 11}}, "none"},
      {method(kLocation, "page"), {{"", location_value(Location(4)), 10}}, "1"},
      {method(kLocation, "position"), {{"", location_value(Location(4)), 10}},
       "(page: 1, x: 0pt, y: 0pt)"},
      {method(kLocation, "page-numbering"), {{"", location_value(Location(4)), 10}}, "none"},
  };
  for (const Case& c : cases) {
    // The function's repr is printed on failure, as several rows expect the same text and could
    // not be told apart by it.
    EXPECT_EQ(call(c.func, c.args), c.expected) << repr(c.func);
  }
}

TEST(IntrospectionScope, ConstructsValues) {
  testing::TestEngine t;
  // Unlike `call`, this reuses one engine for all constructions and goes through the type's
  // constructor, not a scope lookup.
  auto construct = [&](Type type, std::vector<ArgSpec> args) {
    return outcome(type_constructor(type)->call_impl(t.engine, t.context, make_args(std::move(args))));
  };
  EXPECT_EQ(construct(kCounter, {{"", s("x"), 10}}), "counter(\"x\")");
  // An element function is accepted as a key and shown by its element's name, without the quotes a
  // string key gets.
  EXPECT_EQ(construct(kCounter, {{"", element(model::HeadingElem::elem()), 10}}), "counter(heading)");
  EXPECT_EQ(construct(kCounter, {{"", i(1), 10}}),
            "expected string, label, function, location, or selector, found integer @ 10");
  EXPECT_EQ(construct(kCounter, {}), "missing argument: key @ 3");
  // The initial value may be left out and is then none; the key may not, as the counter row above
  // shows for its own key.
  EXPECT_EQ(construct(kState, {{"", s("k"), 10}}), "state(\"k\", none)");
  EXPECT_EQ(construct(kState, {{"", s("k"), 10}, {"", i(2), 11}}), "state(\"k\", 2)");
  // A state takes at most two positional arguments, so the third is refused and not silently
  // dropped.
  EXPECT_EQ(construct(kState, {{"", s("k"), 10}, {"", i(2), 11}, {"", i(3), 12}}),
            "unexpected argument @ 1012");
}

}  // namespace natives_test
}  // namespace selvo::library
