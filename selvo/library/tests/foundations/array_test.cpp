/*
 * Checks the array type through its constructor, its methods as the language calls them, and the
 * C++ functions in `array::`. Most cases are table rows: `run` passes receiver and arguments to
 * `arr_call`, which calls the method by name and renders value or error as text. In that text `@
 * 10` is the span of an argument's value, `@ 1010` that of the whole argument, and `@ 3` that of
 * the call. Callbacks share state: a function from `callback` answers with the body given last for
 * its slot, and making one restarts the count in `callback_calls`, so the order of these calls
 * matters.
 */
#include "selvo/library/foundations/array.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <random>

#include "collections_support.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/ops.hpp"

namespace selvo::library {
namespace array_test {

using testing::ArgSpec;
using testing::array_of;
using testing::call_method;
using testing::call_plain;
using testing::callback;
using testing::callback_calls;
using testing::fv;
using testing::int_value;
using testing::ints;
using testing::show;
using testing::str_value;
using testing::strs;

const Type kArray = Type::of(Kind::Array);
using Body = testing::Callback::Body;

// Gives what the method returns, not what becomes of the array: "push" shows as "none". A failed
// call is rendered too, so errors and values can stand in the same table.
std::string arr_call(Value self, std::string_view name, std::vector<ArgSpec> rest = {}) {
  return show(call_method(kArray, name, std::move(self), std::move(rest)));
}

// One method call with its expected text. The receiver is kept apart from `args`, which holds just
// what would stand between the parentheses of the call.
struct Case {
  Value self;
  std::string_view method;
  std::vector<ArgSpec> args;
  std::string expected;
};

// The receiver is passed on as a copy, so rows may share one array, even with methods that change
// it. Method and receiver are added to a failure because the line number is the same for each row.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(arr_call(c.self, c.method, c.args), c.expected) << c.method << " on " << repr(c.self);
  }
}

// Answers with a fixed function of the arguments.
Body answer(std::function<Value(const std::vector<Value>&)> f) {
  // Holds `f` by value, since the body runs long after this call has returned. A body built here
  // cannot fail; tests that need an error from the callback write the body out themselves.
  return [f](std::vector<Value> values) -> DiagResult<Value> { return f(values); };
}

Value boolean(bool b) { return Value::from_bool(b); }

// ---- The type ----------------------------------------------------------------------------

TEST(ArrayRange, Sequences) {
  // Called without a receiver, hence `call_plain`: `range` belongs to the type, not to an array
  // value.
  Func range = testing::method(kArray, "range");
  const Value yes = boolean(true);
  struct RangeCase {
    std::vector<ArgSpec> args;
    std::string expected;
  };
  // One positional argument is the end, two are start and end. A step that leads away from the end
  // gives an empty array, as 5 to 2 does without -1. An inclusive end appears only if a step lands
  // on it: by 3 from 0, 9 is reached and 10 is not. The row up to INT64_MAX must stop without
  // computing the number after it, which would overflow. A zero step is reported even though the
  // end is missing too.
  const RangeCase cases[] = {
      {{{"", int_value(5), 10}}, "(0, 1, 2, 3, 4)"},
      {{{"", int_value(2), 10}, {"", int_value(5), 11}}, "(2, 3, 4)"},
      {{{"", int_value(5), 10}, {"", int_value(2), 11}}, "()"},
      {{{"", int_value(5), 10}, {"", int_value(2), 11}, {"step", int_value(-1), 12}}, "(5, 4, 3)"},
      {{{"", int_value(0), 10}, {"inclusive", yes, 11}}, "(0,)"},
      {{{"", int_value(0), 10}}, "()"},
      {{{"", int_value(-6), 10}, {"step", int_value(-2), 11}, {"inclusive", yes, 12}}, "(0, -2, -4, -6)"},
      {{{"", int_value(0), 10}, {"", int_value(10), 11}, {"step", int_value(3), 12}}, "(0, 3, 6, 9)"},
      {{{"", int_value(0), 10}, {"", int_value(10), 11}, {"step", int_value(3), 12}, {"inclusive", yes, 13}},
       "(0, 3, 6, 9)"},
      {{{"", int_value(0), 10}, {"", int_value(9), 11}, {"step", int_value(3), 12}, {"inclusive", yes, 13}},
       "(0, 3, 6, 9)"},
      {{{"", int_value(INT64_MAX - 1), 10}, {"", int_value(INT64_MAX), 11}, {"inclusive", yes, 12}},
       "(9223372036854775806, 9223372036854775807)"},
      {{{"step", int_value(0), 12}}, "number must not be zero @ 12"},
      {{}, "missing argument: end @ 3"},
      {{{"", int_value(1), 10}, {"", int_value(2), 11}, {"", int_value(3), 12}}, "unexpected argument @ 1012"},
      {{{"", str_value("a"), 10}}, "expected integer, found string @ 10"},
      {{{"", int_value(1), 10}, {"inclusive", int_value(1), 11}}, "expected boolean, found integer @ 11"},
  };
  for (const RangeCase& c : cases) EXPECT_EQ(show(call_plain(range, c.args)), c.expected);
}

// Bytes are read as unsigned, so 0xFF becomes 255 and not -1, and a version gives its components
// in order.
TEST(ArrayConstruct, BytesVersionsAndArrays) {
  Func construct = type_constructor(kArray).value();
  EXPECT_EQ(show(call_plain(construct, {{"", Value::from_bytes(Bytes({0x00, 0xFF})), 10}})), "(0, 255)");
  EXPECT_EQ(show(call_plain(construct, {{"", Value::from_version(Version({1, 2, 3})), 10}})), "(1, 2, 3)");
  Value items = ints({1, 2});
  auto same = call_plain(construct, {{"", items, 10}});
  ASSERT_TRUE(same.has_value());
  // Converting an array hands back the same storage; an equal copy would fail here.
  EXPECT_TRUE(same.value().as_array().shares_with(items.as_array()));
  EXPECT_EQ(show(call_plain(construct, {{"", str_value("a"), 10}})),
            "expected array, bytes, or version, found string @ 10");
  EXPECT_EQ(show(call_plain(construct, {})), "missing argument: value @ 3");
}

TEST(ArrayRepeatAndAdd, CountsAndValueSemantics) {
  EXPECT_EQ(array::repr(array::repeat(ints({1, 2}).as_array(), 0).value()), "()");
  EXPECT_EQ(array::repr(array::repeat(ints({1, 2}).as_array(), 3).value()), "(1, 2, 1, 2, 1, 2)");
  // Three items times INT64_MAX is a length that cannot be represented, so the count has to be
  // refused before room for the result is sought.
  EXPECT_EQ(array::repeat(ints({1, 2, 3}).as_array(), INT64_MAX).error().str(),
            "cannot repeat this array 9223372036854775807 times");
  // Kept in a variable so that it can be read again after the addition: the sum must be a new
  // array and leave its left operand at (1, 2).
  Value left = ints({1, 2});
  Array sum = array::add(left.as_array(), ints({3}).as_array());
  EXPECT_EQ(array::repr(sum), "(1, 2, 3)");
  EXPECT_EQ(repr(left), "(1, 2)");
  EXPECT_EQ(repr(array::pair_into_value(int_value(1), str_value("a"))), "(1, \"a\")");
}

// ---- Access, mutation and search -----------------------------------------------------------

TEST(ArrayAccess, IndexRules) {
  // The lowest index has no positive counterpart in 64 bits, so negating it to count from the end
  // would overflow. It must come out as a normal bounds error that shows the index as given.
  const std::string min = std::to_string(INT64_MIN);
  const Value items = ints({10, 20, 30});
  const Value none;
  // Negative indices count from the end: with three items, -1 is index 2, -3 is index 0 and -4 is
  // out of bounds. A default of none counts as given, so it is returned instead of an error.
  // `insert` takes no default, and its message leaves out that part. The rows with "pop", "push"
  // and "remove" do not disturb the ones after them, which see the same three items.
  run({
      {items, "len", {}, "3"},
      {items, "at", {{"", int_value(-1), 10}}, "30"},
      {items, "at", {{"", int_value(-3), 10}}, "10"},
      {items, "at", {{"", int_value(3), 10}},
       "array index out of bounds (index: 3, len: 3) and no default value was specified @ 3"},
      {items, "at", {{"", int_value(-4), 10}},
       "array index out of bounds (index: -4, len: 3) and no default value was specified @ 3"},
      {items, "at", {{"", int_value(INT64_MIN), 10}},
       "array index out of bounds (index: " + min + ", len: 3) and no default value was specified @ 3"},
      {items, "at", {{"", int_value(5), 10}, {"default", int_value(0), 11}}, "0"},
      {ints({}), "at", {{"", int_value(0), 10}, {"default", none, 11}}, "none"},
      {ints({}), "at", {{"", int_value(0), 10}},
       "array index out of bounds (index: 0, len: 0) and no default value was specified @ 3"},
      {ints({}), "first", {}, "array is empty @ 3"},
      {ints({}), "last", {}, "array is empty @ 3"},
      {ints({}), "first", {{"default", int_value(1), 10}}, "1"},
      {ints({}), "last", {{"default", int_value(1), 10}}, "1"},
      {items, "first", {{"default", int_value(1), 10}}, "10"},
      {items, "last", {}, "30"},
      {ints({}), "pop", {}, "array is empty @ 3"},
      {items, "pop", {}, "30"},
      {items, "push", {{"", int_value(4), 10}}, "none"},
      {items, "insert", {{"", int_value(4), 10}, {"", int_value(9), 11}},
       "array index out of bounds (index: 4, len: 3) @ 3"},
      {items, "insert", {{"", int_value(-4), 10}, {"", int_value(9), 11}},
       "array index out of bounds (index: -4, len: 3) @ 3"},
      {items, "insert", {{"", int_value(INT64_MIN), 10}, {"", int_value(9), 11}},
       "array index out of bounds (index: " + min + ", len: 3) @ 3"},
      {items, "remove", {{"", int_value(-1), 10}}, "30"},
      {items, "remove", {{"", int_value(3), 10}, {"default", none, 11}}, "none"},
      {items, "remove", {{"", int_value(3), 10}},
       "array index out of bounds (index: 3, len: 3) and no default value was specified @ 3"},
      {items, "at", {{"", str_value("x"), 10}}, "expected integer, found string @ 10"},
      {items, "at", {}, "missing argument: index @ 3"},
  });
}

// `items` and `held` start out sharing storage, so the first insertion also shows that changing
// one leaves the other alone. From then on `held` carries its changes from step to step.
TEST(ArrayMutation, InsertRemoveAndCopyOnWrite) {
  Array items = ints({1, 2, 3}).as_array();
  Array held = items;
  // -1 resolves to 3 - 1 = 2, and the new item goes before the one found there, so 9 lands ahead
  // of the 3 and not at the end.
  ASSERT_TRUE(array::insert(items, -1, int_value(9)).has_value());
  EXPECT_EQ(array::repr(items), "(1, 2, 9, 3)");
  EXPECT_EQ(array::repr(held), "(1, 2, 3)");
  // An index equal to the length is allowed for insertion and appends. For reading and removal the
  // same index is out of bounds.
  ASSERT_TRUE(array::insert(held, 3, int_value(4)).has_value());
  EXPECT_EQ(array::repr(held), "(1, 2, 3, 4)");
  EXPECT_EQ(repr(array::remove(held, -1, std::nullopt).value()), "4");
  EXPECT_EQ(array::repr(held), "(1, 2, 3)");
  // Falling back to the default removes nothing, as the unchanged array on the next line shows.
  EXPECT_EQ(repr(array::remove(held, 3, Value()).value()), "none");
  EXPECT_EQ(array::repr(held), "(1, 2, 3)");
  // Access for writing has no default to offer, so the message is the short one without the part
  // about a default value.
  EXPECT_EQ(array::at_mut(held, 3).error().str(), "array index out of bounds (index: 3, len: 3)");
  *array::at_mut(held, -1).value() = int_value(7);
  EXPECT_EQ(array::repr(held), "(1, 2, 7)");
  *array::first_mut(held).value() = int_value(0);
  *array::last_mut(held).value() = int_value(9);
  EXPECT_EQ(array::repr(held), "(0, 2, 9)");
  // With nothing to point at, both functions return an error, so the result has to be checked
  // before it is dereferenced as above.
  Array empty;
  EXPECT_EQ(array::first_mut(empty).error().str(), "array is empty");
  EXPECT_EQ(array::last_mut(empty).error().str(), "array is empty");

  // The native method works on its own copy.
  Value variable = ints({1, 2});
  EXPECT_EQ(arr_call(variable, "push", {{"", int_value(3), 10}}), "none");
  EXPECT_EQ(repr(variable), "(1, 2)");
}

// A start equal to the length is a valid empty slice, while one beyond it is an error. An end
// before the start gives an empty array.
TEST(ArraySlice, StartEndAndCount) {
  const Value items = ints({1, 2, 3});
  // `count` is turned into an end by adding it to the start, and that end then follows the usual
  // rules. From 1, a count of 5 gives end 6, which is out of bounds. From 2, a count of -1 gives
  // end 1, before the start, so nothing. From 0, a count of -1 gives end -1, which counts from the
  // back and yields (1, 2). An end of none counts as absent, so it may stand beside `count`.
  run({
      {items, "slice", {{"", int_value(1), 10}}, "(2, 3)"},
      {items, "slice", {{"", int_value(-2), 10}}, "(2, 3)"},
      {items, "slice", {{"", int_value(1), 10}, {"", int_value(-1), 11}}, "(2,)"},
      {items, "slice", {{"", int_value(2), 10}, {"", int_value(1), 11}}, "()"},
      {items, "slice", {{"", int_value(3), 10}}, "()"},
      {items, "slice", {{"", int_value(4), 10}}, "array index out of bounds (index: 4, len: 3) @ 3"},
      {items, "slice", {{"", int_value(0), 10}, {"count", int_value(2), 11}}, "(1, 2)"},
      {items, "slice", {{"", int_value(1), 10}, {"count", int_value(5), 11}},
       "array index out of bounds (index: 6, len: 3) @ 3"},
      {items, "slice", {{"", int_value(2), 10}, {"count", int_value(-1), 11}}, "()"},
      {items, "slice", {{"", int_value(0), 10}, {"count", int_value(-1), 11}}, "(1, 2)"},
      {items, "slice", {{"", int_value(0), 10}, {"", int_value(2), 11}, {"count", int_value(1), 12}},
       "`end` and `count` are mutually exclusive @ 3"},
      {items, "slice", {{"", int_value(0), 10}, {"", Value(), 11}, {"count", int_value(1), 12}}, "(1,)"},
  });
}

TEST(ArraySearch, ContainsFindPositionSplit) {
  const Value items = ints({1, 7, 4});
  Func even = callback(answer([](const std::vector<Value>& v) { return boolean(v[0].as_int() % 2 == 0); }));
  // `contains` uses the language's equality, so 7.0 finds the integer 7. For the same match
  // `position` gives the index, 2, and `find` the item, 4. Splitting cuts at each 1 and keeps
  // empty pieces: (1, 1, 2, 3, 1) has three cuts and so four pieces, and an empty array still
  // gives one empty piece.
  run({
      {items, "contains", {{"", Value::from_float(7.0), 10}}, "true"},
      {ints({}), "contains", {{"", int_value(1), 10}}, "false"},
      {items, "position", {{"", fv(even), 10}}, "2"},
      {items, "find", {{"", fv(even), 10}}, "4"},
      {ints({1, 3}), "position", {{"", fv(even), 10}}, "none"},
      {ints({1, 3}), "find", {{"", fv(even), 10}}, "none"},
      {items, "find", {{"", int_value(1), 10}}, "expected function, found integer @ 10"},
      {ints({1, 1, 2, 3, 1}), "split", {{"", int_value(1), 10}}, "((), (), (2, 3), ())"},
      {ints({}), "split", {{"", int_value(1), 10}}, "((),)"},
      {ints({2, 3}), "split", {{"", int_value(1), 10}}, "((2, 3),)"},
  });
  // The 1 is the number of parameters and 77 the span of the function. A result of the wrong type
  // is blamed on the function, so the error appears at 77 and not at the argument, 10.
  Func one = callback(answer([](const std::vector<Value>&) { return int_value(1); }), 1, 77);
  EXPECT_EQ(arr_call(items, "find", {{"", fv(one), 10}}), "expected boolean, found integer @ 77");
}

// ---- Joining, zipping and conversion -------------------------------------------------------

TEST(ArrayJoin, SeparatorsLastAndDefault) {
  const Value abc = strs({"a", "b", "c"});
  const Value none;
  // `last` replaces the separator before the final item, so with two items it is the one separator
  // used; none there puts nothing between them, as in "a, bc". The default serves empty arrays
  // alone. Joining goes pair by pair from the left, so with a separator the integer 1 first fails
  // against the string "-", not against 2. A none item adds nothing but still gets its separators,
  // which gives "a--b".
  run({
      {abc, "join", {{"", str_value(", "), 10}, {"last", str_value(" and "), 11}}, "\"a, b and c\""},
      {strs({"a", "b"}), "join", {{"", str_value(", "), 10}, {"last", str_value(" and "), 11}}, "\"a and b\""},
      {strs({"a"}), "join", {{"", str_value(", "), 10}, {"last", str_value(" and "), 11}}, "\"a\""},
      {abc, "join", {{"", str_value(", "), 10}, {"last", none, 11}}, "\"a, bc\""},
      {abc, "join", {}, "\"abc\""},
      {ints({}), "join", {}, "none"},
      {ints({}), "join", {{"default", str_value("-"), 10}}, "\"-\""},
      {ints({}), "join", {{"default", none, 10}}, "none"},
      {strs({"a"}), "join", {{"default", str_value("-"), 10}}, "\"a\""},
      {ints({1, 2}), "join", {}, "cannot join integer with integer @ 3"},
      {ints({1, 2}), "join", {{"", str_value("-"), 10}}, "cannot join integer with string @ 3"},
      {array_of({ints({1}), ints({2, 3})}), "join", {}, "(1, 2, 3)"},
      {array_of({ints({}), ints({1}), ints({})}), "join", {}, "(1,)"},
      {array_of({ints({1}), ints({2})}), "join", {{"", ints({0}), 10}}, "(1, 0, 2)"},
      {array_of({ints({1}), int_value(2)}), "join", {}, "cannot join array with integer @ 3"},
      {array_of({str_value("a"), none, str_value("b")}), "join", {{"", str_value("-"), 10}}, "\"a--b\""},
      {abc, "join", {{"", str_value("-"), 10}, {"", str_value("+"), 11}}, "unexpected argument @ 1011"},
  });
}

TEST(ArrayZip, RowsLengthsAndErrors) {
  const Value yes = boolean(true);
  // The shortest array sets the number of rows, and zipping with nothing still wraps each item in
  // a row. With `exact`, lengths are compared to that of the receiver and the error points at the
  // array that differs; the wording is "second array" when there is one other and plain "array"
  // when there are more. Two arguments that are not arrays are both reported in one call.
  run({
      {ints({1, 2}), "zip", {}, "((1,), (2,))"},
      {ints({1, 2}), "zip", {{"", ints({3, 4, 5}), 10}}, "((1, 3), (2, 4))"},
      {ints({1, 2}), "zip", {{"", ints({3, 4, 5}), 10}, {"exact", yes, 11}},
       "second array has different length (3) from first array (2) @ 10"},
      {ints({1, 2}), "zip", {{"", ints({3, 4}), 10}, {"", ints({5}), 11}}, "((1, 3, 5),)"},
      {ints({1, 2}), "zip", {{"", ints({3, 4}), 10}, {"", ints({5}), 11}, {"exact", yes, 12}},
       "array has different length (1) from first array (2) @ 11"},
      {ints({1, 2}), "zip", {{"", int_value(3), 10}, {"", int_value(4), 11}},
       "expected array, found integer @ 10 ;; expected array, found integer @ 11"},
      {ints({1, 2}), "zip", {{"", int_value(3), 10}}, "expected array, found integer @ 10"},
      {ints({1, 2}), "zip", {{"", ints({3}), 10}, {"other", yes, 11}}, "unexpected argument: other @ 1011"},
      {ints({1, 2}), "zip", {{"exact", int_value(1), 11}}, "expected boolean, found integer @ 11"},
  });
}

TEST(ArrayToDict, PairsAndErrors) {
  // Builds one key and value entry, the form `to-dict` asks for.
  auto pair = [](std::string_view key, std::int64_t value) {
    return array_of({str_value(key), int_value(value)});
  };
  // A repeated key keeps its first position and takes the last value, so a: 1, b: 2, a: 3 becomes
  // (a: 3, b: 2). An entry may fail in three ways, each with its own message: it is no array, it
  // does not have length 2, or its key is not a string.
  run({
      {array_of({pair("a", 1), pair("b", 2)}), "to-dict", {}, "(a: 1, b: 2)"},
      {array_of({pair("a", 1), pair("a", 2)}), "to-dict", {}, "(a: 2)"},
      {array_of({pair("a", 1), pair("b", 2), pair("a", 3)}), "to-dict", {}, "(a: 3, b: 2)"},
      {ints({1}), "to-dict", {}, "expected (str, any) pairs, found integer @ 3"},
      {array_of({ints({1, 2, 3})}), "to-dict", {}, "expected pairs of length 2, found length 3 @ 3"},
      {array_of({ints({1, 2})}), "to-dict", {}, "expected key of type str, found integer @ 3"},
      {ints({}), "to-dict", {}, "(:)"},
  });
}

// ---- Iteration, folding and transformation ---------------------------------------------------

TEST(ArrayCallbacks, MapFilterAnyAllShortCircuit) {
  // Must never run on an empty array. Its true answer would not show in the results of "map" or
  // "filter" here, so the count of calls is checked as well.
  Func never = callback(answer([](const std::vector<Value>&) { return boolean(true); }));
  EXPECT_EQ(arr_call(ints({}), "map", {{"", fv(never), 10}}), "()");
  EXPECT_EQ(arr_call(ints({}), "filter", {{"", fv(never), 10}}), "()");
  EXPECT_EQ(arr_call(ints({}), "any", {{"", fv(never), 10}}), "false");
  EXPECT_EQ(arr_call(ints({}), "all", {{"", fv(never), 10}}), "true");
  EXPECT_EQ(callback_calls(), 0);

  Func is_two = callback(answer([](const std::vector<Value>& v) { return boolean(v[0].as_int() == 2); }));
  EXPECT_EQ(arr_call(ints({1, 2, 3}), "any", {{"", fv(is_two), 10}}), "true");
  // The search ends at the first match: 1 is asked, 2 answers true, and 3 is not visited. Asking
  // all three would give the same result but a count of 3.
  EXPECT_EQ(callback_calls(), 2);
  Func below_two = callback(answer([](const std::vector<Value>& v) { return boolean(v[0].as_int() < 2); }));
  EXPECT_EQ(arr_call(ints({1, 2, 3}), "all", {{"", fv(below_two), 10}}), "false");
  // Likewise 1 passes, 2 fails and decides the answer. The count is 2 and not 4 because making
  // `below_two` restarted it.
  EXPECT_EQ(callback_calls(), 2);
  EXPECT_EQ(arr_call(ints({1, 2, 3}), "filter", {{"", fv(below_two), 10}}), "(1,)");

  Func twice = callback(answer([](const std::vector<Value>& v) { return int_value(2 * v[0].as_int()); }));
  EXPECT_EQ(arr_call(ints({1, 2}), "map", {{"", fv(twice), 10}}), "(2, 4)");

  Func one = callback(answer([](const std::vector<Value>&) { return int_value(1); }), 1, 77);
  // These three need a boolean and do not treat 1 as true; the error is placed at the function,
  // 77.
  for (std::string_view name : {"filter", "any", "all"}) {
    EXPECT_EQ(arr_call(ints({1}), name, {{"", fv(one), 10}}), "expected boolean, found integer @ 77") << name;
  }
  // An error raised inside the callback comes out unchanged, with its own span 88, instead of
  // being moved to the call.
  Func failing = callback([](std::vector<Value>) -> DiagResult<Value> {
    return utils::unexpected(DiagList{SourceDiagnostic::error(testing::span(88), "inner failure")});
  });
  EXPECT_EQ(arr_call(ints({1}), "map", {{"", fv(failing), 10}}), "inner failure @ 88");
}

// An array held elsewhere too is left as it was; one held by the call
// alone may be changed where it lies.
TEST(ArrayCallbacks, MapAndFilterLeaveASharedArrayAlone) {
  const Value kept = ints({1, 2, 3});
  // The test callback answers with the body given last.
  Func twice = callback(answer([](const std::vector<Value>& v) { return int_value(2 * v[0].as_int()); }));
  EXPECT_EQ(arr_call(kept, "map", {{"", fv(twice), 10}}), "(2, 4, 6)");
  Func odd = callback(answer([](const std::vector<Value>& v) { return boolean(v[0].as_int() % 2 == 1); }));
  EXPECT_EQ(arr_call(kept, "filter", {{"", fv(odd), 10}}), "(1, 3)");
  EXPECT_EQ(repr(kept), "(1, 2, 3)");
  // Here the array is a temporary that nothing else holds, the case open to filtering in place.
  // The kept items 1, 3 and 5 lie at 0, 2 and 4 and must close up to the front; in the next line
  // nothing is kept at all.
  EXPECT_EQ(arr_call(ints({1, 2, 3, 4, 5}), "filter", {{"", fv(odd), 10}}), "(1, 3, 5)");
  EXPECT_EQ(arr_call(ints({2, 4}), "filter", {{"", fv(odd), 10}}), "()");
}

TEST(ArrayCallbacks, FoldAndReduce) {
  // Subtraction makes the order visible. Folding (1, 2) from 0 gives (0 - 1) - 2 = -3; working
  // from the right, or with the two arguments swapped, would give another number.
  Func subtract = callback(
      answer([](const std::vector<Value>& v) { return int_value(v[0].as_int() - v[1].as_int()); }), 2);
  EXPECT_EQ(arr_call(ints({1, 2}), "fold", {{"", int_value(0), 10}, {"", fv(subtract), 11}}), "-3");
  EXPECT_EQ(arr_call(ints({}), "fold", {{"", int_value(5), 10}, {"", fv(subtract), 11}}), "5");
  // Made anew to restart the call count, which the fold above has raised. The zero checked below
  // then covers just the two reductions of no item and of one.
  subtract = callback(
      answer([](const std::vector<Value>& v) { return int_value(v[0].as_int() - v[1].as_int()); }), 2);
  EXPECT_EQ(arr_call(ints({}), "reduce", {{"", fv(subtract), 10}}), "none");
  EXPECT_EQ(arr_call(ints({4}), "reduce", {{"", fv(subtract), 10}}), "4");
  EXPECT_EQ(callback_calls(), 0);
  // The first item serves as the starting value, so this is (10 - 2) - 3 = 5, and an empty array
  // has nothing to start from and gives none.
  EXPECT_EQ(arr_call(ints({10, 2, 3}), "reduce", {{"", fv(subtract), 10}}), "5");
  // Folding passes the running value and the item, so a function of one parameter rejects the
  // second argument.
  Func unary = callback(answer([](const std::vector<Value>& v) { return v[0]; }), 1);
  EXPECT_EQ(arr_call(ints({1, 2}), "fold", {{"", int_value(0), 10}, {"", fv(unary), 11}}),
            "unexpected argument @ 50");
}

TEST(ArrayFolds, SumAndProduct) {
  const Value none;
  // The default stands in for an empty array and is not a starting value: (1, 2) with default 100
  // sums to 3, not 103. Folding starts from the first item, which is why strings can be summed and
  // a single string has a product although strings cannot be multiplied together.
  run({
      {ints({}), "sum", {}, "cannot calculate sum of empty array with no default @ 3"},
      {ints({}), "product", {}, "cannot calculate product of empty array with no default @ 3"},
      {ints({}), "sum", {{"default", int_value(0), 10}}, "0"},
      {ints({}), "sum", {{"default", none, 10}}, "none"},
      {ints({1, 2}), "sum", {{"default", int_value(100), 10}}, "3"},
      {strs({"a", "b", "c"}), "sum", {}, "\"abc\""},
      {array_of({int_value(1), str_value("a")}), "sum", {}, "cannot add integer and string @ 3"},
      {strs({"a"}), "product", {}, "\"a\""},
      {ints({2, 3, 4}), "product", {}, "24"},
  });
}

TEST(ArrayRearrange, EnumerateFlattenRevIntersperseChunksWindows) {
  Value dict = Value::from_dict(Dict{{Str("a"), int_value(1)}});
  // Mixes the cases for flattening: arrays two levels deep, empty arrays that have to vanish, and
  // a dictionary, which is not an array and stays whole.
  const Value nested = array_of({int_value(1), array_of({int_value(2), ints({}), array_of({int_value(3), ints({})})}), dict});
  // From INT64_MAX a single item can still be numbered, since the index after it is not needed; a
  // second item has no valid index and fails. `chunks` keeps a shorter last piece unless `exact`
  // is set. Windows overlap and have full length, so an array shorter than the window gives none.
  // Sizes of zero or less are refused when the argument is cast, hence the span 10 and not 3.
  run({
      {ints({10, 20}), "enumerate", {{"start", int_value(-1), 10}}, "((-1, 10), (0, 20))"},
      {ints({10, 20}), "enumerate", {{"start", int_value(INT64_MAX), 10}}, "array index is too large @ 3"},
      {ints({10}), "enumerate", {{"start", int_value(INT64_MAX), 10}}, "((9223372036854775807, 10),)"},
      {ints({}), "enumerate", {{"start", int_value(INT64_MAX), 10}}, "()"},
      {nested, "flatten", {}, "(1, 2, 3, (a: 1))"},
      {ints({1, 2, 3}), "rev", {}, "(3, 2, 1)"},
      {ints({}), "intersperse", {{"", int_value(0), 10}}, "()"},
      {ints({1}), "intersperse", {{"", int_value(0), 10}}, "(1,)"},
      {ints({1, 2, 3}), "intersperse", {{"", int_value(0), 10}}, "(1, 0, 2, 0, 3)"},
      {ints({1, 2, 3, 4, 5}), "chunks", {{"", int_value(2), 10}}, "((1, 2), (3, 4), (5,))"},
      {ints({1, 2, 3, 4, 5}), "chunks", {{"", int_value(2), 10}, {"exact", boolean(true), 11}},
       "((1, 2), (3, 4))"},
      {ints({1, 2}), "chunks", {{"", int_value(3), 10}, {"exact", boolean(true), 11}}, "()"},
      {ints({}), "chunks", {{"", int_value(3), 10}}, "()"},
      {ints({1, 2}), "chunks", {{"", int_value(0), 10}}, "number must be positive @ 10"},
      {ints({1, 2, 3}), "windows", {{"", int_value(2), 10}}, "((1, 2), (2, 3))"},
      {ints({1, 2, 3}), "windows", {{"", int_value(3), 10}}, "((1, 2, 3),)"},
      {ints({1, 2}), "windows", {{"", int_value(3), 10}}, "()"},
      {ints({1, 2}), "windows", {{"", int_value(-1), 10}}, "number must be positive @ 10"},
      {ints({1, 2}), "windows", {{"", str_value("a"), 10}}, "expected integer, found string @ 10"},
  });
  Value variable = ints({1, 2, 3});
  EXPECT_EQ(arr_call(variable, "rev"), "(3, 2, 1)");
  EXPECT_EQ(repr(variable), "(1, 2, 3)");
}

// ---- Sorting and deduplication ------------------------------------------------------------

Value field(const Value& v, std::string_view key) { return *v.as_dict().find(key); }

// The comparison names the later item first, "string and integer" for (1, "a"). Its hint depends
// on the call: without a key it suggests choosing one, with a key it suggests a different one.
TEST(ArraySorted, ByValueAndByKey) {
  run({
      {ints({}), "sorted", {}, "()"},
      {ints({3, 1, 2}), "sorted", {}, "(1, 2, 3)"},
      {ints({5, -2, 5, 0, -9, 5}), "sorted", {}, "(-9, -2, 0, 5, 5, 5)"},
      {array_of({int_value(1), str_value("a")}), "sorted", {},
       "cannot compare string and integer @ 3 | consider choosing a `key` or defining the comparison with `by`"},
  });
  Func identity = callback(answer([](const std::vector<Value>& v) { return v[0]; }), 1);
  EXPECT_EQ(arr_call(array_of({int_value(1), str_value("a")}), "sorted", {{"key", fv(identity), 10}}),
            "cannot compare string and integer @ 3 | consider defining the comparison with `by` or "
            "choosing a different `key`");

  auto record = [](std::int64_t a, std::int64_t b) {
    return Value::from_dict(Dict{{Str("a"), int_value(a)}, {Str("b"), int_value(b)}});
  };
  // The key is an array, and arrays compare item by item: (1, 5) comes first through its 1, and
  // (2, 3) goes before (2, 4) through the second item.
  Func both = callback(answer([](const std::vector<Value>& v) {
                         return array_of({field(v[0], "a"), field(v[0], "b")});
                       }),
                       1);
  EXPECT_EQ(arr_call(array_of({record(2, 4), record(1, 5), record(2, 3)}), "sorted", {{"key", fv(both), 10}}),
            "((a: 1, b: 5), (a: 2, b: 3), (a: 2, b: 4))");

  Func first_item = callback(answer([](const std::vector<Value>& v) { return v[0].as_array()[0]; }), 1);
  const Value pairs = array_of({array_of({int_value(1), str_value("x")}), array_of({int_value(0), str_value("y")}),
                                array_of({int_value(1), str_value("z")})});
  // The sort has to be stable: "x" and "z" share the key 1 and keep their order from the input.
  EXPECT_EQ(arr_call(pairs, "sorted", {{"key", fv(first_item), 10}}),
            "((0, \"y\"), (1, \"x\"), (1, \"z\"))");
}

TEST(ArraySorted, ByComparison) {
  Func always = callback(answer([](const std::vector<Value>&) { return boolean(true); }), 2);
  // Uses slot 1 so that its body does not replace the one behind `always`; with both in the same
  // slot, both would answer false.
  Func never = callback<1>(answer([](const std::vector<Value>&) { return boolean(false); }), 2);
  EXPECT_EQ(arr_call(ints({1, 2, 3}), "sorted", {{"by", fv(always), 10}}), "(1, 2, 3)");
  // `by` says whether its first argument may stand before its second. Always true leaves the order
  // alone, and always false turns it round.
  EXPECT_EQ(arr_call(ints({1, 2, 3}), "sorted", {{"by", fv(never), 10}}), "(3, 2, 1)");

  Func length = callback<1>(answer([](const std::vector<Value>& v) {
                              return int_value(static_cast<std::int64_t>(v[0].as_str().size()));
                            }),
                            1);
  Func at_least = callback<2>(answer([](const std::vector<Value>& v) { return boolean(v[0].as_int() >= v[1].as_int()); }),
                              2);
  // With both given, `by` receives the keys and not the items. The lengths 6, 2, 10, 6 sort to 10,
  // 6, 6, 2, and since >= also holds for equal lengths, "sorted" stays ahead of "length".
  EXPECT_EQ(arr_call(strs({"sorted", "by", "decreasing", "length"}), "sorted",
                     {{"key", fv(length), 10}, {"by", fv(at_least), 11}}),
            "(\"decreasing\", \"sorted\", \"length\", \"by\")");

  Func zero = callback(answer([](const std::vector<Value>&) { return int_value(0); }), 2);
  EXPECT_EQ(arr_call(ints({1, 2}), "sorted", {{"by", fv(zero), 10}}),
            "expected boolean from `by` function, got integer @ 3");
  // One item needs no comparison, so a function that would answer with the wrong type is not
  // noticed. Where it is noticed, the error stands at the call, 3, not at the function.
  EXPECT_EQ(arr_call(ints({1}), "sorted", {{"by", fv(zero), 10}}), "(1,)");
  Func unary = callback(answer([](const std::vector<Value>&) { return boolean(true); }), 1);
  EXPECT_EQ(arr_call(ints({1, 2}), "sorted", {{"by", fv(unary), 10}}), "unexpected argument @ 50");
  EXPECT_EQ(arr_call(ints({1, 2}), "sorted", {{"by", int_value(1), 10}}), "expected function, found integer @ 10");
}

TEST(ArraySorted, SurvivesInconsistentComparisons) {
  // Answers at random, so that no consistent order exists; the sort must
  // still end with a permutation of the items.
  std::mt19937 random(7);
  // Captures the generator by reference, so it must outlive the calls. Its seed is fixed, which
  // makes the answers the same in each run.
  Func coin = callback(answer([&](const std::vector<Value>&) { return boolean(random() % 2 == 0); }), 2);
  std::vector<Value> items;
  for (std::int64_t i = 0; i < 500; ++i) items.push_back(int_value(i));
  auto out = call_method(kArray, "sorted", array_of(items), {{"by", fv(coin), 10}});
  ASSERT_TRUE(out.has_value());
  std::vector<std::int64_t> seen;
  for (const Value& item : out.value().as_array()) seen.push_back(item.as_int());
  // Put in order here so that the loop below can compare by position: a lost or doubled item would
  // shift the values from that point on. The order the method chose is left open on purpose.
  std::sort(seen.begin(), seen.end());
  for (std::int64_t i = 0; i < 500; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);

  // A cycle: 0 before 1, 1 before 2, 2 before 0.
  Func cycle = callback(answer([](const std::vector<Value>& v) {
                          // Adding 3 keeps the difference from going negative: for 2 and 0 it is
                          // (0 - 2 + 3) % 3 = 1, so 2 goes before 0, while for 1 and 0 it is 2 and
                          // the answer is false.
                          return boolean((v[1].as_int() - v[0].as_int() + 3) % 3 == 1);
                        }),
                        2);
  auto cyclic = call_method(kArray, "sorted", ints({0, 1, 2}), {{"by", fv(cycle), 10}});
  ASSERT_TRUE(cyclic.has_value());
  // No order is right for a cycle, so just the number of items is checked.
  EXPECT_EQ(cyclic.value().as_array().size(), 3u);
}

TEST(ArraySorted, ReportsOnlyTheFirstFailureAfterRunning) {
  int calls = 0;
  Func failing = callback([&](std::vector<Value> v) -> DiagResult<Value> {
    ++calls;
    // Puts the item into the span, 90 plus its value, so the expected text tells which item failed
    // first.
    return utils::unexpected(DiagList{SourceDiagnostic::error(testing::span(90 + static_cast<std::uint64_t>(v[0].as_int())), "bad key")});
  }, 1);
  // The 92 belongs to item 2: the first comparison asks for the key of the second item before that
  // of the first. The failures for other items are not reported.
  EXPECT_EQ(arr_call(ints({1, 2, 3}), "sorted", {{"key", fv(failing), 10}}), "bad key @ 92");
  // The sort runs on after the first failure and still asks for keys. Ending it early would lower
  // this count.
  EXPECT_GT(calls, 2);
}

TEST(ArrayDedup, FirstOccurrenceWins) {
  // Equal items need not be neighbours: the last 3 is dropped although 1 and 2 lie in between.
  run({{ints({3, 3, 1, 2, 3}), "dedup", {}, "(3, 1, 2)"}});
  Func trim = callback(answer([](const std::vector<Value>& v) {
                         std::string_view text = v[0].as_str();
                         while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
                         while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
                         return str_value(text);
                       }),
                       1);
  // The key decides equality but does not replace the item. " apple " trims to the key of the
  // first item and is dropped, while the kept items appear as they were given.
  EXPECT_EQ(arr_call(strs({"apple", "banana", " apple "}), "dedup", {{"key", fv(trim), 10}}),
            "(\"apple\", \"banana\")");
  Func unused = callback(answer([](const std::vector<Value>& v) { return v[0]; }), 1);
  EXPECT_EQ(arr_call(ints({}), "dedup", {{"key", fv(unused), 10}}), "()");
  EXPECT_EQ(callback_calls(), 0);
  Func identity = callback(answer([](const std::vector<Value>& v) { return v[0]; }), 1);
  EXPECT_EQ(arr_call(ints({5}), "dedup", {{"key", fv(identity), 10}}), "(5,)");
  // The key is computed even for a single item that has nothing to be compared with, so an error
  // in the key function would show there too.
  EXPECT_EQ(callback_calls(), 1);
  Value dict = Value::from_dict(Dict{{Str("a"), int_value(1)}});
  // Dictionaries are equal by content, so the second one goes. The function equals neither and
  // stays, shown by its name.
  EXPECT_EQ(arr_call(array_of({dict, dict, fv(identity)}), "dedup"), "((a: 1), callback)");
}

// Runs of equal items, as lists of rows or of their types give, keep their
// first item only; an item is kept unless it equals a kept one, also right
// after an equal item that was dropped for equalling a kept one it does
// not equal itself (an integer beyond a float's exact range beside the
// float of the kept integer), and an item not equal to itself is kept
// every time.
TEST(ArrayDedup, RunsOfEqualItems) {
  // 2^53, from where a double can no longer hold each integer: 2^53 + 1 turned into a double gives
  // 2^53 again.
  constexpr std::int64_t kBeyond = std::int64_t{1} << 53;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Value str_type = Value::from_type(Type::of(Kind::Str));
  const Value int_type = Value::from_type(Type::of(Kind::Int));
  // In the row with `kBeyond`, the float is dropped as equal to the kept integer. The next item,
  // 2^53 + 1, is then compared with that integer and stays; comparing it with its dropped
  // neighbour would lose it. In the first row the 1 after the run of 2s shows that a kept item
  // beyond the direct neighbour counts as well.
  run({
      {ints({1, 1, 1, 2, 2, 1, 3, 3}), "dedup", {}, "(1, 2, 3)"},
      {array_of({str_type, str_type, str_type}), "dedup", {}, "(str,)"},
      {array_of({str_type, int_type, str_type, int_type}), "dedup", {}, "(str, int)"},
      {array_of({int_value(kBeyond), Value::from_float(static_cast<double>(kBeyond)), int_value(kBeyond + 1)}),
       "dedup", {}, "(9007199254740992, 9007199254740993)"},
      {array_of({Value::from_float(nan), Value::from_float(nan), int_value(1), int_value(1)}), "dedup", {},
       "(float.nan, float.nan, 1)"},
  });
}

TEST(ArrayMethods, ScopeHoldsTheTableInOrder) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(kArray)) names.push_back(name.str());
  // Order matters as much as content here, so a method added or moved in the table has to be
  // placed in this list at the same position.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "len", "first", "last", "at", "push", "pop", "insert", "remove", "slice", "contains",
                       "find", "position", "range", "filter", "map", "enumerate", "zip", "fold", "sum",
                       "product", "any", "all", "flatten", "rev", "split", "join", "intersperse", "chunks",
                       "windows", "sorted", "dedup", "to-dict", "reduce"}));
  // Index 1 is the first parameter after the receiver, which takes index 0 and carries the path
  // ending in `self_`, as the last check shows.
  EXPECT_EQ(testing::method(kArray, "sorted").native()->param_infos()[1].path, "Array::sorted::key");
  // Parameter paths name the parameter as the defining source does.
  EXPECT_EQ(testing::method(kArray, "chunks").native()->param_infos()[1].path, "Array::chunks::chunk_size");
  EXPECT_EQ(testing::method(kArray, "sum").native()->param_infos()[0].path, "Array::sum::self_");
}

}  // namespace array_test
}  // namespace selvo::library
