/*
 * Checks dictionaries in two ways: directly through the functions in `dict`, and through the
 * method table of the type, as a script call would reach them. Method calls go through
 * `dict_call`, which turns a result or an error into one string, so a table row can expect either.
 * In an ArgSpec an empty name means a positional argument, and the number is what an error about
 * that argument shows after "@". Insertion order is part of what most of the expected texts check.
 */
#include "selvo/library/foundations/dict.hpp"

#include <gtest/gtest.h>

#include "collections_support.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/ops.hpp"

namespace selvo::library {
namespace dict_test {

using testing::ArgSpec;
using testing::call_method;
using testing::call_plain;
using testing::callback;
using testing::callback_calls;
using testing::fv;
using testing::int_value;
using testing::show;
using testing::str_value;

const Type kDict = Type::of(Kind::Dict);

// Pairs are inserted one by one in the given order, so a repeated key would keep its first place
// and take the last value.
Dict make(std::initializer_list<std::pair<std::string_view, std::int64_t>> pairs) {
  Dict out;
  for (const auto& [key, value] : pairs) out.insert(Str(key), int_value(value));
  return out;
}

// "k" and the number (appended: g++ 12 misreports string additions at -O3).
Str numbered(int i) {
  std::string key = "k";
  key += std::to_string(i);
  return Str(key);
}

Value dv(std::initializer_list<std::pair<std::string_view, std::int64_t>> pairs) {
  return Value::from_dict(make(pairs));
}

// Takes `self` by value, so whatever the method does to its receiver is not seen by the caller.
std::string dict_call(Value self, std::string_view name, std::vector<ArgSpec> rest = {}) {
  return show(call_method(kDict, name, std::move(self), std::move(rest)));
}

TEST(DictOrder, InsertKeepsPlaceRemoveClosesGap) {
  Dict d = make({{"a", 1}, {"b", 2}});
  // Overwriting a key must not move it to the end.
  d.insert(Str("a"), int_value(3));
  EXPECT_EQ(dict::repr(d), "(a: 3, b: 2)");

  Dict e = make({{"a", 1}, {"b", 2}, {"c", 3}});
  // With no default given, removing an absent key would be an error.
  EXPECT_EQ(repr(dict::remove(e, "a", std::nullopt).value()), "1");
  EXPECT_EQ(dict::repr(e), "(b: 2, c: 3)");
  Dict single = make({{"a", 1}});
  ASSERT_TRUE(dict::remove(single, "a", std::nullopt).has_value());
  // An empty dictionary prints with a colon to tell it from the empty array, "()".
  EXPECT_EQ(dict::repr(single), "(:)");

  // Large enough for the hash index: order still follows insertion.
  Dict big;
  for (int i = 0; i < 20; ++i) big.insert(numbered(i), int_value(i));
  ASSERT_TRUE(dict::remove(big, "k3", std::nullopt).has_value());
  // Removing k3 moves each later entry down by one, so k19 now sits at position 18 and k4 at 3. An
  // index still holding the old positions would find the wrong entry.
  EXPECT_EQ(repr(*dict::get(big, "k19").value()), "19");
  EXPECT_EQ(dict::keys(big)[3].as_str(), std::string_view("k4"));
}

TEST(DictMerge, RightWinsInPlace) {
  // Keys of the left side keep their places and take the value of the right side; keys found just
  // on the right are appended. Swapping the operands therefore changes both values and order.
  EXPECT_EQ(dict::repr(dict::add(make({{"a", 1}, {"b", 2}}), make({{"b", 3}, {"c", 4}}))),
            "(a: 1, b: 3, c: 4)");
  EXPECT_EQ(dict::repr(dict::add(make({{"b", 3}, {"c", 4}}), make({{"a", 1}, {"b", 2}}))),
            "(b: 2, c: 4, a: 1)");
  Dict left = make({{"a", 1}});
  // Taken before the in-place merge, to check that the merge doesn't write into a copy.
  Dict held = left;
  dict::add_assign(left, make({{"b", 2}}));
  EXPECT_EQ(dict::repr(held), "(a: 1)");
  // Equality ignores order, although `keys` still shows it.
  EXPECT_TRUE(ops::equal(dv({{"a", 1}, {"b", 2}}), dv({{"b", 2}, {"a", 1}})));
  EXPECT_EQ(array::repr(dict::keys(make({{"a", 1}, {"b", 2}}))), "(\"a\", \"b\")");
  EXPECT_EQ(array::repr(dict::keys(make({{"b", 2}, {"a", 1}}))), "(\"b\", \"a\")");
}

// A default is used when the key is absent and ignored when it is present, and a default of none
// counts as given. A symbol is accepted as a key, an integer is not. A missing key is reported at
// 3, while an argument of the wrong type is reported at its own number.
TEST(DictMethods, AtRemoveInsertAndListings) {
  const Value none;
  struct Case {
    Value self;
    std::string_view method;
    std::vector<ArgSpec> args;
    std::string expected;
  } cases[] = {
      {dv({{"a", 1}}), "len", {}, "1"},
      {dv({{"a", 1}}), "at", {{"", str_value("b"), 10}},
       "dictionary does not contain key \"b\" and no default value was specified @ 3"},
      {dv({{"a", 1}}), "at", {{"", str_value("b"), 10}, {"default", int_value(0), 11}}, "0"},
      {dv({{"a", 1}}), "at", {{"", str_value("a"), 10}, {"default", int_value(0), 11}}, "1"},
      {dv({{"a", 1}}), "at", {{"", Value::from_symbol(Symbol::plain("a")), 10}}, "1"},
      {dv({{"a", 1}}), "at", {{"", int_value(1), 10}}, "expected string, found integer @ 10"},
      {dv({{"a", 1}}), "remove", {{"", str_value("b"), 10}}, "dictionary does not contain key \"b\" @ 3"},
      {dv({{"a", 1}}), "remove", {{"", str_value("b"), 10}, {"default", none, 11}}, "none"},
      {dv({{"a", 1}}), "remove", {{"", str_value("a"), 10}}, "1"},
      {dv({{"a", 1}}), "insert", {{"", str_value("x"), 10}, {"", int_value(1), 11}}, "none"},
      {dv({}), "keys", {}, "()"},
      {dv({}), "values", {}, "()"},
      {dv({}), "pairs", {}, "()"},
      {dv({{"a", 1}}), "pairs", {}, "((\"a\", 1),)"},
      {dv({{"a", 1}, {"b", 2}}), "keys", {}, "(\"a\", \"b\")"},
      {dv({{"a", 1}, {"b", 2}}), "values", {}, "(1, 2)"},
      {dv({{"a", 1}}), "len", {{"", int_value(1), 10}}, "unexpected argument @ 1010"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dict_call(c.self, c.method, c.args), c.expected) << c.method;
  }
  // Called as a plain function, `insert` changes only its own copy.
  Value d = dv({{"a", 1}});
  dict_call(d, "insert", {{"", str_value("x"), 10}, {"", int_value(1), 11}});
  EXPECT_EQ(repr(d), "(a: 1)");
}

TEST(DictMethods, FilterAndMap) {
  // The callbacks receive the value of an entry, not its key. `filter` and `map` both keep the
  // keys and their order.
  Func positive = callback(
      [](std::vector<Value> v) -> DiagResult<Value> { return Value::from_bool(v[0].as_int() > 0); }, 1);
  EXPECT_EQ(dict_call(dv({{"a", 0}, {"b", 1}, {"c", 2}}), "filter", {{"", fv(positive), 10}}), "(b: 1, c: 2)");
  Func plus_one = callback<1>(
      [](std::vector<Value> v) -> DiagResult<Value> { return int_value(v[0].as_int() + 1); }, 1);
  EXPECT_EQ(dict_call(dv({{"a", 0}, {"b", 1}}), "map", {{"", fv(plus_one), 10}}), "(a: 1, b: 2)");
  // The template number picks the call counter that `callback_calls<2>` reads below, so calls of
  // the other callbacks don't count.
  Func counted = callback<2>([](std::vector<Value> v) -> DiagResult<Value> { return v[0]; }, 1);
  EXPECT_EQ(dict_call(dv({}), "map", {{"", fv(counted), 10}}), "(:)");
  EXPECT_EQ(dict_call(dv({}), "filter", {{"", fv(counted), 10}}), "(:)");
  // An empty dictionary must give an empty result without calling the function at all.
  EXPECT_EQ(callback_calls<2>(), 0);
  // The integer 1 is not taken for true. The error carries 77, the number given to the callback,
  // and not the argument's 10.
  Func one = callback([](std::vector<Value>) -> DiagResult<Value> { return int_value(1); }, 1, 77);
  EXPECT_EQ(dict_call(dv({{"a", 1}}), "filter", {{"", fv(one), 10}}), "expected boolean, found integer @ 77");
}

TEST(DictMissingKey, MessagesAndAssignmentHint) {
  EXPECT_EQ(dict::missing_key("a b").str(), "dictionary does not contain key \"a b\"");
  // The key is printed escaped here, unlike in the unexpected-key messages tested below.
  EXPECT_EQ(dict::missing_key_without_default("a\"").str(),
            "dictionary does not contain key \"a\\\"\" and no default value was specified");
  Dict d = make({{"a", 1}});
  // A failed lookup for writing must not create the entry; the size is still 1 afterwards.
  auto absent = dict::at_mut(d, "x");
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().message, "dictionary does not contain key \"x\"");
  EXPECT_EQ(absent.error().hints, std::vector<std::string>{"use `insert` to add or update values"});
  EXPECT_EQ(d.size(), 1u);
  // A copy made before the write below must keep its old value, so any storage the two share has
  // to be split before the pointer is handed out.
  Dict held = d;
  *dict::at_mut(d, "a").value() = int_value(5);
  EXPECT_EQ(dict::repr(d), "(a: 5)");
  EXPECT_EQ(dict::repr(held), "(a: 1)");
  EXPECT_EQ(dict::get(d, "q").error().str(), "dictionary does not contain key \"q\"");
}

TEST(DictRepr, BareAndQuotedKeysAndOmission) {
  // A hyphen is fine in a bare key, and so is the word none. A leading digit, a space or an empty
  // key needs quotes.
  EXPECT_EQ(dict::repr(make({{"a-b", 1}, {"none", 2}})), "(a-b: 1, none: 2)");
  EXPECT_EQ(dict::repr(make({{"1a", 1}, {"a b", 2}, {"", 3}})), "(\"1a\": 1, \"a b\": 2, \"\": 3)");
  Dict many;
  // One more than the 40 pairs that are printed, so the last one, k40, is replaced by the omission
  // line.
  for (int i = 0; i < 41; ++i) many.insert(numbered(i), int_value(i));
  const std::string text = dict::repr(many);
  EXPECT_NE(text.find("  .. (1 pairs omitted),\n)"), std::string::npos);
  EXPECT_EQ(text.find("k40"), std::string::npos);
}

TEST(DictConstruct, FromModulesOnly) {
  Scope scope;
  // Defined as b then a, so the result shows that the order of the scope is kept rather than
  // sorted.
  scope.define(Str("b"), int_value(2));
  scope.define(Str("a"), int_value(1));
  Value module = module_value(Module::named(SharedString("m"), std::move(scope)));
  Func construct = type_constructor(kDict).value();
  EXPECT_EQ(show(call_plain(construct, {{"", module, 10}})), "(b: 2, a: 1)");
  EXPECT_EQ(show(call_plain(construct, {{"", int_value(5), 10}})), "expected module, found integer @ 10");
  EXPECT_EQ(show(call_plain(construct, {})), "missing argument: value @ 3");
}

// ---- Record operations -------------------------------------------------------------------

TEST(DictRecord, TakeAndFinish) {
  // The keys a caller would accept. `take` removes each key as it is read, and `finish` then
  // reports whatever is left over.
  constexpr std::string_view kValid[] = {"a", "b", "c"};
  Dict d = make({{"a", 1}, {"k", 2}, {"b", 3}});
  EXPECT_EQ(repr(dict::take(d, "a").value()), "1");
  EXPECT_EQ(dict::take(d, "z").error().str(), "dictionary does not contain key \"z\"");
  EXPECT_EQ(dict::repr(d), "(k: 2, b: 3)");
  EXPECT_EQ(repr(dict::take(d, "b").value()), "3");
  // The message lists the whole valid set, including a and b, which were already taken.
  EXPECT_EQ(dict::finish(d, kValid).error().str(), "unexpected key \"k\", valid keys are \"a\", \"b\", and \"c\"");
  ASSERT_TRUE(dict::take(d, "k").has_value());
  // Passes although c was never present: `finish` looks for surplus keys, not for missing ones.
  EXPECT_TRUE(dict::finish(d, kValid).has_value());
}

// Two keys are joined by "and" alone, three or more also by commas. They appear in the order
// given, so z comes before a, and quotes or backslashes inside a key are printed as they are.
TEST(DictRecord, UnexpectedKeysListRule) {
  struct Case {
    std::vector<Str> keys;
    std::string expected;
  } cases[] = {
      {{Str("k"), Str("m")}, "unexpected keys \"k\" and \"m\""},
      {{Str("z"), Str("a"), Str("m")}, "unexpected keys \"z\", \"a\", and \"m\""},
      {{Str("a\"b\\")}, "unexpected key \"a\"b\\\""},
  };
  for (Case& c : cases) EXPECT_EQ(dict::unexpected_keys(c.keys).str(), c.expected);
  Dict left = make({{"z", 1}, {"a", 2}});
  constexpr std::string_view kValid[] = {"x", "y"};
  EXPECT_EQ(dict::finish(left, kValid).error().str(),
            "unexpected keys \"z\" and \"a\", valid keys are \"x\" and \"y\"");
}

// A method added to the table, or moved within it, has to be changed in this list too.
TEST(DictMethods, ScopeHoldsTheTableInOrder) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(kDict)) names.push_back(name.str());
  EXPECT_EQ(names, (std::vector<std::string>{"len", "at", "insert", "remove", "keys", "values", "pairs",
                                             "filter", "map"}));
}

}  // namespace dict_test
}  // namespace selvo::library
