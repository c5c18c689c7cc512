// Function, argument and module values in their own kinds of value: type,
// representation, debug form, equality, hashing, and copies that share or
// release their payload.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace callable_values_test {

using testing::int_value;
using testing::make_args;
using testing::str_value;

// Starts a fresh hasher for each value, so results from separate calls can be compared.
utils::Hash128 hash_of(const Value& value) {
  utils::StableHasher hasher;
  hash_into(hasher, value);
  return hasher.finish128();
}

// One value with what must be observed of it. The text members point to string literals, so they
// stay valid when rows are copied or the vector grows.
struct Case {
  const char* label;
  Value value;
  Kind kind;
  const char* type_name;
  const char* repr;
  const char* debug;
};

// Builds new values on every call. A module equals only its own copies, so module rows from two
// calls are unequal, and a test that compares rows must keep one vector.
std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"native", func_value(Func(kArgumentsConstruct)), Kind::Func, "function", "arguments",
                 "Func(arguments)"});
  // An empty name makes an argument positional. Once an argument is bound, repr no longer shows
  // the function's name, while debug still names the wrapped function.
  out.push_back({"bound", func_value(Func::with_args(Func(kFuncWith), make_args({{"", int_value(1), 10}}))),
                 Kind::Func, "function", "(..) => ..", "Func(with)"});
  out.push_back({"args", args_value(make_args({{"", int_value(1), 10}, {"key", str_value("v"), 11}})),
                 Kind::Args, "arguments", "arguments(1, key: \"v\")", "arguments(1, key: \"v\")"});
  out.push_back({"named module", module_value(Module::named(Str("calc"), Scope())), Kind::Module, "module",
                 "<module calc>", "<module calc>"});
  out.push_back({"anonymous module", module_value(Module::anonymous(Scope())), Kind::Module, "module",
                 "<module>", "<module>"});
  return out;
}

TEST(CallableValues, KindTypeReprAndDebug) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.value.kind(), c.kind);
    EXPECT_EQ(c.value.ty(), Type::of(c.kind));
    EXPECT_EQ(c.value.ty().long_name(), c.type_name);
    EXPECT_EQ(repr(c.value), c.repr);
    EXPECT_EQ(debug(c.value), c.debug);
  }
}

TEST(CallableValues, CopiesAreEqualAndHashAlike) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.label);
    Value copy = c.value;
    EXPECT_TRUE(ops::equal(copy, c.value));
    EXPECT_TRUE(hash_of(copy) == hash_of(c.value));
    // Moving must leave the source as none, and the new owner must still equal c.value, whose
    // payload has to survive both the copy and the move.
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_none());
    EXPECT_TRUE(ops::equal(moved, c.value));
  }
}

TEST(CallableValues, DifferentKindsAndPayloadsDiffer) {
  // Both loops index the same vector, so each row meets itself as well as the others, and each
  // pair is compared in both directions. A second call to cases() would break the i == j
  // expectation for modules.
  std::vector<Case> all = cases();
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = 0; j < all.size(); ++j) {
      SCOPED_TRACE(std::string(all[i].label) + " vs " + all[j].label);
      EXPECT_EQ(ops::equal(all[i].value, all[j].value), i == j);
      if (i != j) {
        // Unequal values may share a hash in principle, but at 128 bits a chance match is
        // negligible. A match here would mean that hash_into leaves out what tells two rows apart,
        // such as the kind.
        EXPECT_FALSE(hash_of(all[i].value) == hash_of(all[j].value));
      }
    }
  }
}

TEST(CallableValues, ArgumentsCompareByValueAndNamedInAnyOrder) {
  auto args = [](std::vector<testing::ArgSpec> specs) { return args_value(make_args(std::move(specs))); };
  // Named arguments are matched by name, so their order does not count. The third number of each
  // spec differs too, 10 and 11 against 21 and 20, and plays no part in equality.
  EXPECT_TRUE(ops::equal(args({{"a", int_value(1), 10}, {"b", int_value(2), 11}}),
                         args({{"b", int_value(2), 20}, {"a", int_value(1), 21}})));
  // Positional arguments do depend on order: 1, 2 is not 2, 1.
  EXPECT_FALSE(ops::equal(args({{"", int_value(1), 10}, {"", int_value(2), 11}}),
                          args({{"", int_value(2), 10}, {"", int_value(1), 11}})));
  // Arguments compare their values as ops::equal does, under which the int 1 and the float 1.0 are
  // equal.
  EXPECT_TRUE(ops::equal(args({{"", int_value(1), 10}}), args({{"", Value::from_float(1.0), 10}})));
}

TEST(CallableValues, ArgumentListsJoinWithPlus) {
  Value left = args_value(make_args({{"", int_value(1), 10}, {"a", int_value(2), 11}}));
  Value right = args_value(make_args({{"a", int_value(3), 12}, {"", int_value(4), 13}}));
  auto sum = ops::add(left, right);
  ASSERT_TRUE(sum.has_value());
  // left holds 1 and a: 2, right holds a: 3 and 4. The name a occurs on both sides and the right
  // one wins, so 3 replaces 2, while the positional 1 and 4 are both kept in order.
  EXPECT_EQ(repr(*sum), "arguments(1, a: 3, 4)");
  auto joined = ops::join(left, right);
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(repr(*joined), "arguments(1, a: 3, 4)");

  Value func = func_value(Func(kArgumentsConstruct));
  Value module = module_value(Module::anonymous(Scope()));
  // add fails with an error object that has a message, while join below fails with the text
  // itself, so the two are read differently.
  EXPECT_EQ(ops::add(func, func).error().message, "cannot add function and function");
  EXPECT_EQ(ops::add(left, int_value(1)).error().message, "cannot add arguments and integer");
  EXPECT_EQ(ops::join(module, module).error(), "cannot join module with module");
}

TEST(CallableValues, ModulesEqualTheirCopiesOnly) {
  Value first = module_value(Module::named(Str("m"), Scope()));
  Value second = module_value(Module::named(Str("m"), Scope()));
  EXPECT_TRUE(ops::equal(first, Value(first)));
  // Both modules have the same name and an empty scope, so neither name nor contents make two
  // modules equal.
  EXPECT_FALSE(ops::equal(first, second));
}

TEST(CallableValues, BridgeReadsOnlyItsOwnKind) {
  Value func = func_value(Func(kArgumentsConstruct));
  Value args = args_value(make_args({}));
  Value module = module_value(Module::anonymous(Scope()));
  // The value_as_ readers answer null for another kind, whereas the as_func and as_args members
  // throw InternalError. Code that does not yet know the kind needs the former and must test the
  // pointer.
  EXPECT_NE(value_as_func(func), nullptr);
  EXPECT_EQ(value_as_func(args), nullptr);
  EXPECT_NE(value_as_args(args), nullptr);
  EXPECT_EQ(value_as_args(module), nullptr);
  EXPECT_NE(value_as_module(module), nullptr);
  EXPECT_EQ(value_as_module(int_value(1)), nullptr);
  EXPECT_THROW((void)int_value(1).as_func(), utils::InternalError);
  EXPECT_THROW((void)func.as_args(), utils::InternalError);
}

TEST(CallableValues, ScopesForFieldAccess) {
  const Type array = Type::of(Kind::Array);
  // Addresses are compared: the value must hand out the very scope that type_scope returns, not an
  // equal copy.
  EXPECT_EQ(Value::from_type(array).scope(), &type_scope(array));

  Scope definitions;
  definitions.define(Str("answer"), int_value(42));
  Value module = module_value(Module::named(Str("m"), definitions));
  ASSERT_NE(module.scope(), nullptr);
  EXPECT_NE(module.scope()->get("answer"), nullptr);

  Func native(kArgumentsConstruct);
  EXPECT_EQ(func_value(native).scope(), native.scope());
  // Without this check, the comparisons with native.scope() would also pass if both sides were
  // null.
  ASSERT_NE(native.scope(), nullptr);
  // A function with bound arguments answers with the scope of what it wraps.
  Func bound = Func::with_args(native, make_args({{"", int_value(1), 10}}));
  EXPECT_EQ(func_value(bound).scope(), native.scope());

  // These kinds have no scope and answer null, so callers must test the pointer before looking up
  // a field.
  for (const Value& plain : {int_value(1), str_value("x"), args_value(make_args({})), Value()}) {
    EXPECT_EQ(plain.scope(), nullptr) << repr(plain);
  }
}

}  // namespace callable_values_test
}  // namespace selvo::library
