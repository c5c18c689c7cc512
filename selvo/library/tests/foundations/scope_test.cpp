/*
 * Checks how names are bound and found, from a single scope up to the stack used while code runs,
 * and then modules and type records. A Scope keeps its bindings in the order they were made.
 * Scopes searches the innermost local scope, the ones around it, the call frame, the captured
 * scope and last the library, and tells a name that cannot be changed from one that is unknown.
 * The ScopesTest fixture hands its library scopes to the stack by pointer, so names added to them
 * later are found too. Each `enter` needs a matching `exit`, which brings back the scope it
 * covered.
 */
#include "selvo/library/foundations/scope.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/value_bridge.hpp"

namespace selvo::library {
namespace scope_test {

using testing::int_value;
using testing::str_value;

// Relies on iteration giving the bindings in their stored order, so comparing the result checks
// the order as well as the names.
std::vector<std::string> names(const Scope& scope) {
  std::vector<std::string> out;
  for (const auto& [name, binding] : scope) out.push_back(name.str());
  return out;
}

TEST(Scope, RebindingKeepsThePosition) {
  Scope scope;
  scope.define(Str("x"), int_value(1));
  scope.define(Str("y"), int_value(2));
  // The second `x` replaces the value in the first slot: the order stays `x`, `y`, and `x` now
  // holds 3.
  scope.define(Str("x"), int_value(3));
  EXPECT_EQ(names(scope), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(scope.get("x")->value, int_value(3));
  EXPECT_EQ(scope.get("z"), nullptr);
}

// Each name is found where it was bound, in scopes searched name by name and
// in scopes large enough to ask their index; names alike in length and
// first bytes are told apart.
TEST(Scope, PositionOfEachName) {
  const std::vector<std::string> all = {"a",   "ab",  "ac", "abc",       "b",         "abd",
                                        "x1",  "x2",  "xy", "a-b",       "a_b",       "z",
                                        "ab1", "ba",  "q",  "long-name", "long-namf", "c"};
  // Builds a scope of each size from 1 to 18, so a change in the way of searching at some size in
  // that range is met from both sides. Names past `count` are asked for as well and must come out
  // unbound.
  for (std::size_t count = 1; count <= all.size(); ++count) {
    Scope scope;
    for (std::size_t i = 0; i < count; ++i) {
      scope.define(Str(all[i]), int_value(static_cast<std::int64_t>(i)));
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i < count) {
        ASSERT_EQ(scope.position(all[i]), i) << all[i] << " of " << count;
        EXPECT_EQ(scope.binding_at(i).value, int_value(static_cast<std::int64_t>(i)));
        // The addresses are compared, not the values: a write through `get_mut` has to reach the
        // stored binding.
        EXPECT_EQ(scope.get_mut(all[i]), &scope.binding_at(i));
      } else {
        EXPECT_EQ(scope.position(all[i]), Scope::kUnbound) << all[i] << " of " << count;
        EXPECT_EQ(scope.get_mut(all[i]), nullptr);
      }
    }
    EXPECT_EQ(scope.position(""), Scope::kUnbound);
    // `abcd` begins with the bound name `abc`, so a comparison that stopped at the shorter length
    // would find it.
    EXPECT_EQ(scope.position("abcd"), Scope::kUnbound);
  }
}

TEST(Scope, BindingOperationsUseTheCurrentCategory) {
  Scope scope = Scope::library();
  // The category applies to the bindings made after it is set. `assert` is bound under Foundations
  // and keeps that after the category is cleared, while `int` gets none.
  scope.set_category(BindingCategory::Foundations);
  scope.bind_native_func(kAssert);
  scope.set_category(std::nullopt);
  scope.bind_native_type(Type::of(Kind::Int));
  // Taken after both bindings are made, so no later insertion can move what the reference points
  // to.
  const Binding& assert_binding = *scope.get("assert");
  EXPECT_EQ(assert_binding.category, BindingCategory::Foundations);
  EXPECT_TRUE(assert_binding.span.is_detached());
  EXPECT_EQ(assert_binding.origin, BindingOrigin::Normal);
  EXPECT_EQ(scope.get("int")->category, std::nullopt);
  EXPECT_EQ(*value_as_func(scope.get("assert")->value), Func(kAssert));
  EXPECT_EQ(scope.get("int")->value, Value::from_type(Type::of(Kind::Int)));
  EXPECT_TRUE(scope.is_library());
}

TEST(Scope, CaptureKeepsEverythingButTheOrigin) {
  Binding binding = Binding::detached(int_value(1), BindingCategory::Math);
  // The second string is the release named in the hint about removal, checked at the end through
  // the captured copy.
  binding.deprecation = std::make_shared<const Deprecation>(Deprecation{Str("old"), Str("0.9")});
  Binding captured = binding.capture(BindingOrigin::CapturedByContext);
  EXPECT_EQ(captured.origin, BindingOrigin::CapturedByContext);
  EXPECT_EQ(captured.category, BindingCategory::Math);
  EXPECT_EQ(captured.value, int_value(1));
  EXPECT_EQ(captured.deprecation->to_hinted().hints, std::vector<std::string>{"it will be removed in Selvo 0.9"});
}

TEST(Scope, DebugForm) {
  Scope scope;
  scope.define(Str("a"), int_value(1));
  scope.define(Str("b"), str_value("x"));
  EXPECT_EQ(scope.debug(), "Scope {\"a\": 1, \"b\": \"x\"}");
  // With the flag set, each binding gets a line of its own with a trailing comma.
  EXPECT_EQ(scope.debug(true), "Scope {\n    \"a\": 1,\n    \"b\": \"x\",\n}");
  EXPECT_EQ(Scope().debug(), "Scope {}");
}

// A library of three names: `text` in the global scope, `alpha` in the math
// scope, and `std`.
class ScopesTest : public ::testing::Test {
 protected:
  // The base holds the addresses of the three members filled here. Tests may still define more
  // names in `global` afterwards, and the stack sees them without being told.
  ScopesTest() {
    global.define(Str("text"), str_value("global text"));
    global.define(Str("my-var"), str_value("global dashed"));
    math.define(Str("alpha"), str_value("math alpha"));
    std_binding = Binding::detached(str_value("std module"));
    scopes.base = LibraryScopes{&global, &math, &std_binding};
  }

  // Gives the value on success and otherwise the message with its hints, joined by ` | `, so that
  // one string comparison covers both. The binding must hold a string, since the value is read
  // with `as_str`.
  std::string get(std::string_view name, bool in_math = false) const {
    auto found = in_math ? scopes.get_in_math(name) : scopes.get(name);
    if (!found.has_value()) {
      std::string out = found.error().message;
      for (const std::string& hint : found.error().hints) out += " | " + hint;
      return out;
    }
    return found.value()->value.as_str().str();
  }

  // Declared before `scopes`, so these outlive the stack that points to them: members are
  // destroyed in reverse order.
  Scope global = Scope::library();
  Scope math = Scope::library();
  Binding std_binding;
  Scopes scopes;
};

// Three nested levels bind `x`, `y` and `x` again. `y` is found one level out, and the inner `x`
// hides the outer one until its level is left.
TEST_F(ScopesTest, LookupOrder) {
  scopes.top.define(Str("x"), str_value("outer x"));
  scopes.enter();
  scopes.top.define(Str("y"), str_value("inner y"));
  scopes.enter();
  scopes.top.define(Str("x"), str_value("inner x"));

  struct Case {
    std::string_view name;
    bool in_math;
    std::string expected;
  };
  // The hints depend on the shape of the name and the mode. A dash in code suggests a subtraction,
  // `a - b`. In math, a name from the global scope points to `#text` and `std.text`, a keyword
  // such as `auto` to a hash, and several letters to spaces or quotes. `alpha` shows that code
  // does not search the math scope.
  const Case cases[] = {
      {"x", false, "inner x"},
      {"y", false, "inner y"},
      {"text", false, "global text"},
      {"std", false, "std module"},
      {"alpha", true, "math alpha"},
      {"std", true, "std module"},
      {"alpha", false, "unknown variable: alpha"},
      {"a-b", false, "unknown variable: a-b | if you meant to use subtraction, try adding spaces around the minus sign: `a - b`"},
      {"a-b-c", false,
       "unknown variable: a-b-c | if you meant to use subtraction, try adding spaces around the minus signs: `a - b - c`"},
      {"text", true,
       "unknown variable: text | `text` is not available directly in math, but is in the standard library"
       " | to access `text` in code mode you can add a hash: `#text`"
       " | or access `text` in math mode by using the `std` module: `std.text`"},
      {"auto", true, "unknown variable: auto | if you meant to use a literal, try adding a hash before it: `#auto`"},
      {"ab", true,
       "unknown variable: ab | if you meant to display multiple letters as is, try adding spaces between each letter: `a b`"
       " | or if you meant to display this as text, try placing it in quotes: `\"ab\"`"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.name, c.in_math), c.expected) << c.name;

  // Leaves the level of the inner `x`. The level of `y` has no `x`, so the search goes on to the
  // outermost one.
  scopes.exit();
  EXPECT_EQ(get("x"), "outer x");
}

// Entering from an empty innermost scope and from one with bindings,
// nested either way: leaving drops exactly what the left scope bound.
TEST_F(ScopesTest, LeavingRestoresEachLevel) {
  // The first and third `enter` start from an empty scope and the second from one that holds `a`.
  // The level in the middle binds nothing, yet it must still take an `exit` of its own.
  scopes.enter();
  scopes.top.define(Str("a"), str_value("outer a"));
  scopes.enter();
  scopes.enter();
  scopes.top.define(Str("b"), str_value("inner b"));
  scopes.top.define(Str("a"), str_value("inner a"));
  EXPECT_EQ(get("a"), "inner a");
  // Back in the empty middle level: `b` is gone and `a` shows the outer binding again.
  scopes.exit();
  EXPECT_EQ(get("b"), "unknown variable: b");
  EXPECT_EQ(get("a"), "outer a");
  scopes.exit();
  EXPECT_EQ(get("a"), "outer a");
  scopes.exit();
  EXPECT_EQ(get("a"), "unknown variable: a");
  EXPECT_TRUE(scopes.top.empty());
  // Three entries and three exits leave no saved level behind.
  EXPECT_TRUE(scopes.scopes.empty());
}

// A call's frame lies below the local scopes and above what the function
// captured; a later slot hides an earlier one with the same name.
TEST_F(ScopesTest, CallFrameLookupOrder) {
  // Runs parallel to `slots`: the name at an index belongs to the binding at the same index. `f`
  // is at 0 and 2, and the search must give the one at 2.
  const std::vector<Str> names = {Str("f"), Str("x"), Str("f")};
  std::vector<Binding> slots = {Binding::detached(str_value("own f")),
                                Binding::detached(str_value("frame x")),
                                Binding::detached(str_value("parameter f"))};
  // The frame refers to the storage of `slots` and does not copy it, as the write to `x` below
  // shows. The vector must therefore not grow or go away while the frame is in use.
  scopes.frame = CallFrame(names, slots.data());
  scopes.captured.define(Str("x"), str_value("captured x"));
  scopes.captured.define(Str("c"), str_value("captured c"));
  scopes.captured.define(Str("text"), str_value("captured text"));
  EXPECT_EQ(get("f"), "parameter f");
  EXPECT_EQ(get("x"), "frame x");
  EXPECT_EQ(get("c"), "captured c");
  // The captured scope is asked before the library, so the global `text` stays hidden.
  EXPECT_EQ(get("text"), "captured text");
  scopes.enter();
  scopes.top.define(Str("x"), str_value("local x"));
  EXPECT_EQ(get("x"), "local x");
  scopes.exit();

  auto frame_x = scopes.get_mut("x");
  ASSERT_TRUE(frame_x.has_value());
  // Writes through the frame into the caller's own slot, index 1.
  frame_x.value()->value = str_value("changed x");
  EXPECT_EQ(slots[1].value.as_str().str(), "changed x");
  auto captured_c = scopes.get_mut("c");
  ASSERT_TRUE(captured_c.has_value());
  EXPECT_EQ(captured_c.value()->value.as_str().str(), "captured c");
}

TEST_F(ScopesTest, LocalStdShadowsTheLibrary) {
  // `std` is no reserved name: the library's binding is used when nothing nearer has bound it.
  scopes.top.define(Str("std"), str_value("local std"));
  EXPECT_EQ(get("std"), "local std");
}

TEST_F(ScopesTest, MutationOfLibraryNamesIsAConstantError) {
  scopes.top.define(Str("x"), int_value(1));
  auto local = scopes.get_mut("x");
  ASSERT_TRUE(local.has_value());
  local.value()->value = int_value(2);
  EXPECT_EQ(scopes.top.get("x")->value, int_value(2));

  // A name the library holds gives a different error from one that is not found. `alpha` is bound
  // in the math scope alone, which this lookup does not search, so it counts as unknown.
  EXPECT_EQ(scopes.get_mut("text").error().message, "cannot mutate a constant: text");
  EXPECT_EQ(scopes.get_mut("std").error().message, "cannot mutate a constant: std");
  EXPECT_EQ(scopes.get_mut("alpha").error().message, "unknown variable: alpha");
  EXPECT_EQ(scopes.get_mut("nothing").error().message, "unknown variable: nothing");
}

// A write through the stack makes the scope that holds the name its own: a
// copy taken before keeps the old binding.
TEST_F(ScopesTest, WritesLeaveCopiesOfTheScopeAlone) {
  scopes.top.define(Str("x"), int_value(1));
  scopes.enter();
  scopes.top.define(Str("y"), int_value(2));
  // After `enter`, the scope with `x` is the last saved level and `top` is the one with `y`.
  // Copying both lets the two writes below test a saved level and the current one.
  const Scope outer_copy = scopes.scopes.back();
  const Scope inner_copy = scopes.top;
  // Reaches past `top` into the saved level. If the copies still shared their bindings with the
  // stack, this write would show up in `outer_copy`.
  scopes.find_mut("x")->value = int_value(10);
  scopes.get_mut("y").value()->value = int_value(20);
  EXPECT_EQ(outer_copy.get("x")->value, int_value(1));
  EXPECT_EQ(inner_copy.get("y")->value, int_value(2));
  EXPECT_EQ(scopes.find("x")->value, int_value(10));
  EXPECT_EQ(scopes.find("y")->value, int_value(20));
}

// find and find_mut give the binding get and get_mut give, and null where
// those give an error.
TEST_F(ScopesTest, FindAgreesWithGet) {
  const std::vector<Str> names = {Str("f")};
  std::vector<Binding> slots = {Binding::detached(str_value("frame f"))};
  scopes.frame = CallFrame(names, slots.data());
  scopes.captured.define(Str("c"), str_value("captured c"));
  scopes.top.define(Str("x"), str_value("outer x"));
  scopes.top.define(Str("text"), str_value("local text"));
  scopes.enter();
  scopes.top.define(Str("x"), str_value("inner x"));
  scopes.top.define(Str("y"), str_value("inner y"));
  // The names cover each place a lookup can end: both local levels, the frame, the captured scope,
  // the global scope and `std`. `alpha`, `nothing` and the empty name are not found. `my-var` is
  // found for reading but null for writing, while `text` can be written because a local binding
  // hides the library's.
  for (const std::string_view name :
       {"x", "y", "f", "c", "text", "std", "my-var", "alpha", "nothing", ""}) {
    HintedResult<const Binding*> got = scopes.get(name);
    // Compares pointers, so both lookups must give the very same binding and not just equal ones.
    EXPECT_EQ(scopes.find(name), got ? *got : nullptr) << name;
    HintedResult<Binding*> got_mut = scopes.get_mut(name);
    EXPECT_EQ(scopes.find_mut(name), got_mut ? *got_mut : nullptr) << name;
  }
  EXPECT_EQ(scopes.find("x")->value, str_value("inner x"));
  EXPECT_EQ(scopes.find("my-var")->value, str_value("global dashed"));
}

// Global names found again from the table of recent ones: many names
// sharing its few entries, names with equal lengths and ends, a local name
// that comes to hide a global one and another global scope all give what
// the global scope itself holds.
TEST_F(ScopesTest, GlobalNamesFoundAgain) {
  std::vector<std::string> names;
  // Makes 78 names, three for each letter, such as `a`, `a-a` and `a_a`.
  for (char first = 'a'; first <= 'z'; ++first) {
    names.push_back(std::string(1, first));
    names.push_back(std::string(1, first) + "-" + first);
    names.push_back(std::string(1, first) + "_" + first);
  }
  for (const std::string& name : names) global.define(Str(name), str_value("global " + name));
  // The second round asks again for names whose entries others may have taken over since the
  // first.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      const Binding* found = scopes.find(name);
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->value, str_value("global " + name)) << name;
    }
    EXPECT_EQ(scopes.find("text")->value, str_value("global text"));
    // Has the length and start of `a-a` and the end of `z-z`, both bound, but is not bound itself.
    EXPECT_EQ(scopes.find("a-z"), nullptr);
    EXPECT_EQ(scopes.find("std")->value, str_value("std module"));
  }
  // `b` was found in the global scope twice by now. The new local binding still has to win.
  scopes.top.define(Str("b"), str_value("local b"));
  EXPECT_EQ(scopes.find("b")->value, str_value("local b"));

  Scope other = Scope::library();
  other.define(Str("a"), str_value("other a"));
  // Swaps the global scope under the same stack. `a` must come from the new one, and `c` and
  // `text`, which the old one answered before, must not be found any more.
  scopes.base = LibraryScopes{&other, &math, &std_binding};
  EXPECT_EQ(scopes.find("a")->value, str_value("other a"));
  EXPECT_EQ(scopes.find("c"), nullptr);
  EXPECT_EQ(scopes.find("text"), nullptr);
}

TEST_F(ScopesTest, ShadowCheck) {
  // The check is true when a local binding hides a name of the global scope. `alpha` is in the
  // math scope alone and `local` is in no library scope, so both give false, as does a stack
  // without a library.
  EXPECT_FALSE(scopes.check_std_shadowed("text"));
  scopes.top.define(Str("text"), int_value(1));
  EXPECT_TRUE(scopes.check_std_shadowed("text"));
  EXPECT_FALSE(scopes.check_std_shadowed("alpha"));
  scopes.top.define(Str("local"), int_value(1));
  EXPECT_FALSE(scopes.check_std_shadowed("local"));
  Scopes without_library;
  without_library.top.define(Str("text"), int_value(1));
  EXPECT_FALSE(without_library.check_std_shadowed("text"));
  EXPECT_EQ(without_library.get("std").error().message, "unknown variable: std");
}

TEST(Module, EqualityIsIdentityOfTheInnerRecord) {
  Scope scope;
  scope.define(Str("a"), int_value(1));
  Module module = Module::named(Str("calc"), scope);
  Module copy = module;
  EXPECT_EQ(module, copy);
  // The name and the scope are equal, but each call to `named` makes a new record, and records are
  // compared by identity.
  EXPECT_NE(module, Module::named(Str("calc"), scope));
  EXPECT_NE(Module::anonymous(scope), Module::anonymous(scope));
  EXPECT_EQ(module.name(), std::optional<SharedString>(Str("calc")));
  EXPECT_EQ(Module::anonymous(scope).name(), std::nullopt);
  EXPECT_EQ(module_value(module), module_value(copy));
  EXPECT_EQ(module.scope().get("a")->value, int_value(1));
}

TEST(Module, ContentMovesOutOfTheSoleHolder) {
  Module module = Module::from_file(Str("doc"), Scope(), str_value("body"), FileId::from_raw(3).value());
  Module copy = module;
  // `module` still shares the record here, so the content must stay in place for it. The next line
  // reads the same body through the other holder.
  EXPECT_EQ(std::move(copy).content(), str_value("body"));
  EXPECT_EQ(std::move(module).content(), str_value("body"));
}

// The expected names are the short ones, so a string gives `str`; a default Value counts as
// `none`.
TEST(TypeRecords, TypeOfValues) {
  struct Case {
    Value value;
    std::string_view type;
  };
  const Case cases[] = {
      {int_value(1), "int"},
      {str_value("a"), "str"},
      {Value(), "none"},
      {module_value(Module::anonymous(Scope())), "module"},
      {func_value(Func(kAssert)), "function"},
      {args_value(Args()), "arguments"},
      {Value::from_type(Type::of(Kind::Int)), "type"},
  };
  for (const Case& c : cases) EXPECT_EQ(type_of(c.value).short_name(), c.type);
}

TEST(TypeRecords, Constructors) {
  // The message uses the long name, `boolean`, and not the short `bool`.
  auto none = type_constructor(Type::of(Kind::Bool));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), std::string_view("type boolean does not have a constructor"));
  EXPECT_EQ(type_constructor(Type::of(Kind::Func)).error(),
            std::string_view("type function does not have a constructor"));
  EXPECT_EQ(type_constructor(Type::of(Kind::Args)).value(), Func(kArgumentsConstruct));
  EXPECT_EQ(type_constructor(Type::of(Kind::Type)).value(), Func(kTypeConstruct));

  // A type used where a function is expected stands for its constructor, so one without a
  // constructor fails with the same message as above. A value that is neither gives the general
  // message about the expected type.
  auto cast = FromValue<Func>::cast(Value::from_type(Type::of(Kind::Bool)));
  ASSERT_FALSE(cast.has_value());
  EXPECT_EQ(cast.error().message, "type boolean does not have a constructor");
  EXPECT_EQ(FromValue<Func>::cast(int_value(1)).error().message, "expected function, found integer");
}

TEST(TypeRecords, MethodScopesInTheirOrder) {
  EXPECT_EQ(names(type_scope(Type::of(Kind::Args))),
            (std::vector<std::string>{"len", "at", "pos", "named", "filter", "map"}));
  EXPECT_EQ(names(type_scope(Type::of(Kind::Func))), (std::vector<std::string>{"with", "where"}));
  EXPECT_TRUE(type_scope(Type::of(Kind::Bool)).empty());
  // The addresses are equal: both calls return the same scope object instead of building a new
  // one.
  EXPECT_EQ(&type_scope(Type::of(Kind::Args)), &type_scope(Type::of(Kind::Args)));
}

TEST(TypeRecords, NamesOfTheKindTypes) {
  struct Row {
    std::string_view name, long_name, title;
  };
  // The order is that of the Kind enumeration, as the loop turns each index into a Kind. Moving or
  // adding a kind means changing the rows to match.
  const Row rows[] = {
      {"none", "none", "None"},
      {"auto", "auto", "Auto"},
      {"bool", "boolean", "Boolean"},
      {"int", "integer", "Integer"},
      {"float", "float", "Float"},
      {"length", "length", "Length"},
      {"angle", "angle", "Angle"},
      {"ratio", "ratio", "Ratio"},
      {"relative", "relative length", "Relative Length"},
      {"fraction", "fraction", "Fraction"},
      {"color", "color", "Color"},
      {"gradient", "gradient", "Gradient"},
      {"tiling", "tiling", "Tiling"},
      {"symbol", "symbol", "Symbol"},
      {"version", "version", "Version"},
      {"str", "string", "String"},
      {"bytes", "bytes", "Bytes"},
      {"label", "label", "Label"},
      {"datetime", "datetime", "Datetime"},
      {"decimal", "decimal", "Decimal"},
      {"duration", "duration", "Duration"},
      {"content", "content", "Content"},
      {"styles", "styles", "Styles"},
      {"array", "array", "Array"},
      {"dictionary", "dictionary", "Dictionary"},
      {"function", "function", "Function"},
      {"arguments", "arguments", "Arguments"},
      {"type", "type", "Type"},
      {"module", "module", "Module"},
  };
  // Stops the test if the number of kinds changes without the table. One kind has no row, hence
  // the subtraction.
  ASSERT_EQ(std::size(rows), static_cast<std::size_t>(kKindCount - 1));
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    Type type = Type::of(static_cast<Kind>(k));
    EXPECT_EQ(type.short_name(), rows[k].name);
    EXPECT_EQ(type.long_name(), rows[k].long_name);
    EXPECT_EQ(type.title(), rows[k].title);
  }
  EXPECT_EQ(Value::from_type(Type::of(Kind::Int)), Value::from_type(Type::of(Kind::Int)));
  EXPECT_NE(Value::from_type(Type::of(Kind::Int)), Value::from_type(Type::of(Kind::Str)));
}

TEST(TypeRecords, HashIsTheSameInEveryRun) {
  // Fed as names, never as the record's address.
  utils::StableHasher names;
  // The short name goes in before the long one. The order counts, since a hash over a stream
  // depends on the sequence it is fed.
  hash_into(names, std::string_view("int"));
  hash_into(names, std::string_view("integer"));
  EXPECT_EQ(utils::hash128(Type::of(Kind::Int)), names.finish128());
  EXPECT_NE(utils::hash128(Type::of(Kind::Int)), utils::hash128(Type::of(Kind::Float)));
}

TEST(TypeRecords, DisplayWritesTheLongName) {
  std::ostringstream out;
  // The width applies to the next single output, so the name has to be written in one piece:
  // `integer` has 7 characters and gets 2 spaces. Writing it in parts would pad the first part
  // alone.
  out << std::setw(9) << std::left << Type::of(Kind::Int) << "|";
  EXPECT_EQ(out.str(), "integer  |");
}

}  // namespace scope_test
}  // namespace selvo::library
