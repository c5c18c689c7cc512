/*
 * Checks how argument lists are taken apart, copied, converted and compared, and how cast failures
 * are worded. `make_args` builds a list from name, value and span-number triples, where an empty
 * name marks a positional argument; an extraction then changes the list and `remaining` shows what
 * it left. `describe` renders a result as text with the span number after `@`, so the place of an
 * error is pinned along with its wording: 10 is the span of a value, 1010 that of the whole
 * argument around it. Later steps in a test work on the list the earlier ones left, so their order
 * matters.
 */
#include "selvo/library/foundations/args.hpp"

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace args_test {

using testing::describe;
using testing::int_value;
using testing::make_args;
using testing::str_value;

// Works through `repr`, so a named argument shows as `x: 2` and a string keeps its quotes; the
// string "1" and the integer 1 therefore stay apart. The list is only read, so it can be inspected
// between two extractions.
std::vector<std::string> remaining(const Args& args) {
  std::vector<std::string> out;
  for (const Arg& arg : args.items) out.push_back(arg.repr());
  return out;
}

// The third call finds just `x: 2` and succeeds with an empty optional: running out of positional
// arguments is not an error for `eat`. The outer `value()` unwraps the result, the optional inside
// says whether something was taken.
TEST(ArgsExtraction, EatSkipsNamedArguments) {
  Args args = make_args({{"", int_value(1), 10}, {"x", int_value(2), 11}, {"", int_value(3), 12}});
  EXPECT_EQ(args.eat<std::int64_t>().value(), 1);
  EXPECT_EQ(args.eat<std::int64_t>().value(), 3);
  EXPECT_EQ(args.eat<std::int64_t>().value(), std::nullopt);
  EXPECT_EQ(remaining(args), std::vector<std::string>{"x: 2"});
}

TEST(ArgsExtraction, EatOnNamedOnlyLeavesListUnchangedAndShared) {
  Args args = make_args({{"x", int_value(2), 11}});
  Args copy = args;
  EXPECT_EQ(args.eat<Value>().value(), std::nullopt);
  // An extraction that takes nothing must not detach the storage. If `eat` made its own copy of
  // the items before looking for a positional one, the values would still be right but this check
  // would fail.
  EXPECT_TRUE(args.items.shares_with(copy.items));
}

// The item is taken out before its cast is known to work, so after the error the list holds just 3
// and a retry would not meet "a" again. The error is placed at 10, the value, not at 1010, the
// argument.
TEST(ArgsExtraction, FailedCastRemovesTheItemAndPointsAtTheValue) {
  Args args = make_args({{"", str_value("a"), 10}, {"", int_value(3), 12}});
  auto result = args.eat<std::int64_t>();
  EXPECT_EQ(describe(result), "expected integer, found string @ 10");
  EXPECT_EQ(remaining(args), std::vector<std::string>{"3"});
}

// Nothing to take is reported at the span of the list, here 5, since there is no argument to point
// at. If an argument of the wanted name was given with its name, the error points at that whole
// argument (1020) and adds a hint.
TEST(ArgsExtraction, ExpectReportsMissingOrPositionalArguments) {
  Args empty = make_args({}, 5);
  EXPECT_EQ(describe(empty.expect<Value>("body")), "missing argument: body @ 5");

  Args named = make_args({{"body", int_value(1), 20}}, 5);
  EXPECT_EQ(describe(named.expect<Value>("body")),
            "the argument `body` is positional @ 1020 | try removing `body:`");
}

// Unlike `eat`, `find` passes over a positional value that does not cast and leaves it in place.
// The integer under `x` would cast, but named arguments are not candidates, so 45 is the match and
// the second call finds nothing.
TEST(ArgsExtraction, FindTakesTheFirstCastableValue) {
  Args args = make_args({{"", str_value("body"), 10}, {"x", int_value(0), 11}, {"", int_value(45), 12}});
  EXPECT_EQ(args.find<std::int64_t>().value(), 45);
  EXPECT_EQ(args.find<std::int64_t>().value(), std::nullopt);
  EXPECT_EQ(remaining(args), (std::vector<std::string>{"\"body\"", "x: 0"}));
}

// Both occurrences of `fill` leave the list in one call, though just "blue" is returned. If the
// earlier one stayed behind, a later `finish` would report it as unexpected.
TEST(ArgsExtraction, NamedTakesEveryOccurrenceAndTheLastWins) {
  Args args = make_args({{"fill", str_value("red"), 10}, {"", int_value(1), 11}, {"fill", str_value("blue"), 12}});
  EXPECT_EQ(args.named<Str>("fill").value(), std::optional<Str>(Str("blue")));
  EXPECT_EQ(remaining(args), std::vector<std::string>{"1"});
  EXPECT_EQ(args.named<Str>("fill").value(), std::nullopt);
}

// Occurrences are cast in list order, and the failing one is removed before the error returns.
// With 5 first, "blue" is never reached and stays; with "red" first, "red" is cast and dropped,
// then 5 fails, which leaves the list empty.
TEST(ArgsExtraction, NamedStopsAtTheFirstFailingOccurrence) {
  Args first_fails = make_args({{"fill", int_value(5), 10}, {"fill", str_value("blue"), 12}});
  EXPECT_EQ(describe(first_fails.named<Str>("fill")), "expected string, found integer @ 10");
  EXPECT_EQ(remaining(first_fails), std::vector<std::string>{"fill: \"blue\""});

  Args second_fails = make_args({{"fill", str_value("red"), 10}, {"fill", int_value(5), 12}});
  EXPECT_EQ(describe(second_fails.named<Str>("fill")), "expected string, found integer @ 12");
  EXPECT_TRUE(second_fails.empty());
}

// One name is a prefix of `fill` and the other an extension of it, so a comparison of leading
// characters would wrongly match one of them.
TEST(ArgsExtraction, NamedComparesNamesExactly) {
  Args args = make_args({{"fil", int_value(1), 10}, {"fills", int_value(2), 11}});
  EXPECT_EQ(args.named<Value>("fill").value(), std::nullopt);
  EXPECT_EQ(args.size(), 2u);
}

// A failure does not stop `all`: the remaining positional items are still removed and cast, so
// both strings are reported in one result. The 1 casts well but is lost, since the result holds
// either values or errors.
TEST(ArgsExtraction, AllReportsEveryFailureInOrderAndKeepsNamedItems) {
  Args args = make_args({{"", int_value(1), 10},
                         {"x", int_value(2), 11},
                         {"", str_value("s"), 12},
                         {"y", int_value(3), 13},
                         {"", str_value("t"), 14}});
  EXPECT_EQ(describe(args.all<std::int64_t>()),
            "expected integer, found string @ 12 ;; expected integer, found string @ 14");
  EXPECT_EQ(remaining(args), (std::vector<std::string>{"x: 2", "y: 3"}));

  // Having no positional argument gives an empty vector, not a "missing argument" error.
  Args none = make_args({{"x", int_value(2), 11}});
  EXPECT_TRUE(none.all<std::int64_t>().value().empty());
}

// `all` must give `args` items of its own before it removes them; working in the shared storage
// would empty `copy` too.
TEST(ArgsExtraction, ExtractionFromASharedListLeavesTheOtherCopyAlone) {
  Args args = make_args({{"", int_value(1), 10}, {"", int_value(2), 11}});
  Args copy = args;
  EXPECT_EQ(args.all<std::int64_t>().value(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(remaining(copy), (std::vector<std::string>{"1", "2"}));
}

// A leftover named argument is reported with its name, a positional one without. The span is that
// of the whole argument, 1010 for the value at 10, and the second leftover goes unmentioned.
TEST(ArgsExtraction, FinishReportsOnlyTheFirstLeftover) {
  EXPECT_EQ(describe(make_args({}).take().finish()), "ok");
  EXPECT_EQ(describe(make_args({{"", int_value(1), 10}, {"", int_value(2), 11}}).finish()),
            "unexpected argument @ 1010");
  EXPECT_EQ(describe(make_args({{"key", int_value(1), 10}, {"", int_value(2), 11}}).finish()),
            "unexpected argument: key @ 1010");
}

// The count applies to positional arguments: asking for 2 skips `a: 1`, takes 2 and 3 in order,
// and leaves 4 behind the untouched named one.
TEST(ArgsExtraction, ConsumeTakesPositionalArgumentsOnly) {
  Args args = make_args({{"a", int_value(1), 10}, {"", int_value(2), 11}, {"", int_value(3), 12},
                         {"", int_value(4), 13}});
  auto taken = args.consume(2);
  // These two checks end the test on failure, because the lines after them unwrap the result and
  // index its items.
  ASSERT_TRUE(taken.has_value());
  ASSERT_EQ(taken.value().size(), 2u);
  EXPECT_EQ(taken.value()[0].repr(), "2");
  EXPECT_EQ(taken.value()[1].repr(), "3");
  EXPECT_EQ(remaining(args), (std::vector<std::string>{"a: 1", "4"}));

  // A shortage is reported at the span of the list, 7, and the one argument that was there is gone
  // afterwards, so a caller cannot fall back to reading it.
  Args few = make_args({{"", int_value(1), 10}}, 7);
  EXPECT_EQ(describe(few.consume(2)), "not enough arguments @ 7");
  EXPECT_TRUE(few.empty());
}

// The value keeps the span it is given, 30, while the argument around it takes that of the list,
// 7, as an inserted argument has no place of its own in the source.
TEST(ArgsExtraction, InsertSpansTheArgumentWithTheList) {
  Args args = make_args({{"", int_value(2), 11}}, 7);
  args.insert(0, testing::span(30), int_value(1));
  EXPECT_EQ(args.items[0].span, testing::span(7));
  EXPECT_EQ(args.items[0].value.span, testing::span(30));
  EXPECT_EQ(remaining(args), (std::vector<std::string>{"1", "2"}));
}

// Both sides carry the span afterwards: the emptied list still needs one, because a later `expect`
// on it reports a missing argument there.
TEST(ArgsExtraction, TakeLeavesAnEmptyListWithItsSpan) {
  Args args = make_args({{"", int_value(2), 11}}, 7);
  Args taken = args.take();
  EXPECT_TRUE(args.empty());
  EXPECT_EQ(args.span, testing::span(7));
  EXPECT_EQ(taken.span, testing::span(7));
  EXPECT_EQ(taken.size(), 1u);
}

// A list of `count` positional integers 0, 1, ...
Args numbered(std::size_t count) {
  std::vector<testing::ArgSpec> specs;
  for (std::size_t i = 0; i < count; ++i) {
    // Spans follow the values: `numbered(3)` holds 0, 1 and 2 with their values at 10, 11 and 12.
    specs.push_back({"", int_value(static_cast<std::int64_t>(i)), 10 + i});
  }
  return make_args(std::move(specs));
}

// One row of the table below: a list made by `numbered(count)`, the change applied to one of its
// two copies, and the `remaining` text expected of that copy afterwards.
struct CopyChangeCase {
  const char* name;
  std::size_t count;
  // A plain function pointer, so the lambdas in the table cannot capture; each works on its
  // parameter alone.
  void (*change)(Args& copy);
  std::vector<std::string> changed;
};

// Each change goes to one copy of a shared list: the copy ends with the
// changed items and the other copy keeps every item it had.
const CopyChangeCase kCopyChangeCases[] = {
    {"eat the first of two", 2, [](Args& a) { (void)a.eat_value(); }, {"1"}},
    {"eat the only one", 1, [](Args& a) { (void)a.eat_value(); }, {}},
    {"insert in front", 2, [](Args& a) { a.insert(0, testing::span(30), int_value(9)); }, {"9", "0", "1"}},
    {"insert in the middle", 3, [](Args& a) { a.insert(1, testing::span(30), int_value(9)); },
     {"0", "9", "1", "2"}},
    {"insert at the end of a full block", 4, [](Args& a) { a.insert(4, testing::span(30), int_value(9)); },
     {"0", "1", "2", "3", "9"}},
    {"push past the first room", 4,
     [](Args& a) { a.items.push_back(Arg{a.span, std::nullopt, {int_value(9), a.span}}); },
     {"0", "1", "2", "3", "9"}},
    {"change an item in place", 2, [](Args& a) { a.items.make_mut()[1].value.v = int_value(7); }, {"0", "7"}},
    {"take all", 3, [](Args& a) { (void)a.all<std::int64_t>(); }, {}},
    {"consume one", 3, [](Args& a) { (void)a.consume(1); }, {"1", "2"}},
    {"find the second", 2, [](Args& a) { (void)a.find<std::int64_t>(); }, {"1"}},
    {"reserve more room", 2, [](Args& a) { a.items.reserve(40); }, {"0", "1"}},
    {"clear", 2, [](Args& a) { a.items.clear(); }, {}},
    {"take", 2, [](Args& a) { (void)a.take(); }, {}},
};

TEST(ArgsItems, ChangingOneCopyLeavesTheOtherAlone) {
  for (const CopyChangeCase& c : kCopyChangeCases) {
    SCOPED_TRACE(c.name);
    Args original = numbered(c.count);
    const std::vector<std::string> before = remaining(original);
    Args copy = original;
    // Without shared storage at this point the rest would pass trivially and say nothing about
    // copying on write.
    ASSERT_TRUE(copy.items.shares_with(original.items));
    c.change(copy);
    EXPECT_EQ(remaining(copy), c.changed);
    EXPECT_EQ(remaining(original), before);
    // The untouched copy still works as a list of its own.
    EXPECT_EQ(original.all<std::int64_t>().value().size(), c.count);
    // Draining the original is the reverse direction of the change above. For "eat the only one"
    // the copy is already empty, and the original must still give its single item here.
    EXPECT_TRUE(original.empty());
    EXPECT_EQ(remaining(copy), c.changed);
  }
}

// A copy is taken before each push, so a push meets a list that an earlier holder still refers to.
// Writing the new item where that holder can see it, or moving the old items away from it, would
// show in the loops below.
TEST(ArgsItems, GrowingKeepsOrderWhileEarlierCopiesKeepTheirs) {
  Args args = numbered(0);
  std::vector<Args> copies;
  for (std::int64_t i = 0; i < 40; ++i) {
    // Taken before the push, so `copies[i]` holds 0 to i - 1: the first copy is empty and the last
    // has 39 items.
    copies.push_back(args);
    args.items.push_back(Arg{args.span, std::nullopt, {int_value(i), args.span}});
  }
  for (std::size_t n = 0; n < copies.size(); ++n) {
    // Ends the test when a copy is too short, since the inner loop indexes up to `n`.
    ASSERT_EQ(copies[n].size(), n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(copies[n].items[i].value.v, int_value(static_cast<std::int64_t>(i)));
  }
  ASSERT_EQ(args.size(), 40U);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(args.items[i].value.v, int_value(static_cast<std::int64_t>(i)));
}

// Reaches emptiness in three ways: eating the last item, reserving room for zero items, and
// building from no values. In each case the list must look like one that never had items.
TEST(ArgsItems, AnEmptyListHoldsNoStorage) {
  const ArgList none;
  Args eaten = numbered(2);
  (void)eaten.eat_value();
  (void)eaten.eat_value();
  Args reserved(testing::span(3));
  reserved.items.reserve(0);
  Args built = Args::from_values(testing::span(3), {});
  for (const Args* args : {&eaten, &reserved, &built}) {
    EXPECT_TRUE(args->empty());
    // `none` was built on its own, so sharing with it means that neither list has a block, not
    // that one was copied from the other.
    EXPECT_TRUE(args->items.shares_with(none));
    // An empty list is not unique even with no other holder, so code that asks before changing
    // items in place must not expect true here.
    EXPECT_FALSE(args->items.is_unique());
  }
}

// Plain values come without places of their own, so argument and value both get the span of the
// list. Lists from `make_args` differ: there the two spans are 1000 apart.
TEST(ArgsItems, FromValuesSpansEveryArgumentWithTheList) {
  const Value values[] = {int_value(1), str_value("a"), int_value(3)};
  Args args = Args::from_values(testing::span(5), values);
  EXPECT_EQ(remaining(args), (std::vector<std::string>{"1", "\"a\"", "3"}));
  for (const Arg& arg : args.items) {
    EXPECT_EQ(arg.span, testing::span(5));
    EXPECT_EQ(arg.value.span, testing::span(5));
  }
}

// With `a` given as 1 and then 2, lookup and conversion agree on the last value. `to_named` merges
// the two into one entry, while `to_pos` keeps just the 5.
TEST(ArgsValue, FieldAndConversions) {
  Args args = make_args({{"a", int_value(1), 10}, {"", int_value(5), 11}, {"a", int_value(2), 12}});
  EXPECT_EQ(args.field("a").value(), int_value(2));
  EXPECT_EQ(args.field("b").error(), std::string_view("no named argument \"b\""));
  EXPECT_EQ(args.to_pos().size(), 1u);
  Dict named = args.to_named();
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(*named.find(std::string_view("a")), int_value(2));
}

// A repeated name overwrites the value but not the place: `a: 1, b: 2, a: 3` becomes `a: 3, b: 2`.
// Addition of two lists orders this differently, as its test shows.
TEST(ArgsValue, ToNamedKeepsFirstPositionAndLastValue) {
  Args args = make_args({{"a", int_value(1), 10}, {"b", int_value(2), 11}, {"a", int_value(3), 12}});
  Dict named = args.to_named();
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named.entry_at(0).first, Str("a"));
  EXPECT_EQ(named.entry_at(0).second, int_value(3));
}

TEST(ArgsValue, Representation) {
  EXPECT_EQ(make_args({}).repr(), "arguments()");
  EXPECT_EQ(make_args({{"", int_value(1), 10}, {"", int_value(2), 11}, {"key", int_value(3), 12}}).repr(),
            "arguments(1, 2, key: 3)");
}

// Named arguments compare without regard to order, positional ones by position. Spans take no
// part, since the equal lists here differ in theirs, and values compare by the language's
// equality, where 1 equals 1.0.
TEST(ArgsValue, Equality) {
  auto eq = [](Args a, Args b) { return a == b; };
  EXPECT_TRUE(eq(make_args({{"a", int_value(1), 10}, {"b", int_value(2), 11}}),
                 make_args({{"b", int_value(2), 20}, {"a", int_value(1), 21}})));
  EXPECT_FALSE(eq(make_args({{"", int_value(1), 10}, {"", int_value(2), 11}}),
                  make_args({{"", int_value(2), 10}, {"", int_value(1), 11}})));
  EXPECT_TRUE(eq(make_args({{"", int_value(1), 10}}), make_args({{"", Value::from_float(1.0), 30}})));
  EXPECT_FALSE(eq(make_args({{"a", int_value(1), 10}}), make_args({{"b", int_value(1), 10}})));
}

// A named argument on the left is dropped when the right side has the same name, and the right one
// keeps its own place. So `a: 1, b: 2` plus `a: 3` gives `b: 2, a: 3`, with `a` behind `b`.
TEST(ArgsValue, AdditionKeepsTheRightNamedArgument) {
  Args sum = make_args({{"", int_value(1), 10}, {"a", int_value(2), 11}}) +
             make_args({{"a", int_value(3), 12}, {"", int_value(4), 13}});
  EXPECT_EQ(sum.repr(), "arguments(1, a: 3, 4)");
  // The sum comes from two lists and takes the span of neither.
  EXPECT_TRUE(sum.span.is_detached());

  Args other = make_args({{"a", int_value(1), 10}, {"b", int_value(2), 11}}) +
               make_args({{"a", int_value(3), 12}});
  EXPECT_EQ(other.repr(), "arguments(b: 2, a: 3)");
}

// A negative index is kept as given; the cast does not resolve it against a length. A symbol
// becomes its text, so it selects by name like a string. A float is refused even when it is whole,
// as 2.0 is.
TEST(ArgumentKey, CastsIntegersAndStrings) {
  auto index = FromValue<ArgumentKey>::cast(int_value(-2));
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(std::get<std::int64_t>(index.value().key), -2);
  auto name = FromValue<ArgumentKey>::cast(str_value("a"));
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(std::get<Str>(name.value().key), Str("a"));
  auto symbol = FromValue<ArgumentKey>::cast(Value::from_symbol(Symbol::plain("b")));
  ASSERT_TRUE(symbol.has_value());
  EXPECT_EQ(std::get<Str>(symbol.value().key), Str("b"));
  auto wrong = FromValue<ArgumentKey>::cast(Value::from_float(2.0));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().message, "expected integer or string, found float");
}

// A none value is settled before the inner type is tried, so it gives an empty optional instead of
// a failed string cast. The error for other values lists none as a choice too.
TEST(ArgsWrappers, OptionalDecidesNoneFirst) {
  using Target = std::optional<Str>;
  EXPECT_EQ(FromValue<Target>::cast(Value()).value(), std::nullopt);
  EXPECT_EQ(FromValue<Target>::cast(str_value("a")).value(), Target(Str("a")));
  EXPECT_EQ(FromValue<Target>::cast(int_value(1)).error().message, "expected string or none, found integer");

  // Two layers must stay apart: the outer optional says whether `x` was given, the inner one
  // whether its value was none. Here `x: none` is a filled outer optional around an empty one;
  // merging them would make it look absent.
  Args args = make_args({{"x", Value(), 10}});
  auto named = args.named<Target>("x");
  ASSERT_TRUE(named.has_value());
  ASSERT_TRUE(named.value().has_value());
  EXPECT_EQ(*named.value(), std::nullopt);

  // The string is neither an integer nor none and is passed over; the none after it does cast, so
  // the search ends with a filled outer optional and an empty inner one.
  Args positional = make_args({{"", str_value("s"), 10}, {"", Value(), 11}});
  EXPECT_EQ(positional.find<std::optional<std::int64_t>>().value(),
            std::optional<std::optional<std::int64_t>>(std::optional<std::int64_t>()));
}

// The items are cast one by one. An empty array is a valid, empty vector, and a lone integer is
// not treated as an array of one.
TEST(ArgsWrappers, ArrayOfItems) {
  using Target = std::vector<std::int64_t>;
  EXPECT_EQ(FromValue<Target>::cast(Value::from_array(Array{int_value(1), int_value(2)})).value(),
            (Target{1, 2}));
  EXPECT_TRUE(FromValue<Target>::cast(Value::from_array(Array())).value().empty());
  EXPECT_EQ(FromValue<Target>::cast(int_value(1)).error().message, "expected array, found integer");
  // The first failing item's message, placed at the whole array.
  Args args = make_args({{"", Value::from_array(Array{int_value(1), str_value("a"), Value()}), 10}});
  EXPECT_EQ(describe(args.eat<Target>()), "expected integer, found string @ 10");
}

// Choices are joined with "or", and from three on with commas as well. The found part is left out
// when a string meets a list of allowed strings: "c" is of the right type, so "found string" would
// not help, while 1 still gets "found integer".
TEST(CastErrors, ListRuleFoundPartAndHints) {
  auto length_or_auto = CastInfo::of(Kind::Length) + CastInfo::of(Kind::Auto);
  auto numbers = CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float) + CastInfo::of(Kind::Ratio);
  auto keywords = CastInfo::value(str_value("a"), "A.") + CastInfo::value(str_value("b"), "B.");
  auto label = CastInfo::of(Kind::Label);
  // Refers to the cast description instead of copying it, so the locals above have to outlive the
  // table. The hints depend on the found value: `intro` can be written as `<intro>`, but "a b" and
  // "" cannot, so those get just the `label(...)` form.
  struct Case {
    const CastInfo& info;
    Value found;
    std::string message;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {FromValue<std::int64_t>::info(), str_value("x"), "expected integer, found string", {}},
      {length_or_auto, int_value(12), "expected length or auto, found integer",
       {"a length needs a unit - did you mean 12pt?"}},
      {numbers, Value::from_bool(true), "expected integer, float, or ratio, found boolean", {}},
      {keywords, str_value("c"), "expected \"a\" or \"b\"", {}},
      {keywords, int_value(1), "expected \"a\" or \"b\", found integer", {}},
      {label, str_value("intro"), "expected label, found string",
       {"use `<intro>` or `label(\"intro\")` to create a label"}},
      {label, str_value("a b"), "expected label, found string", {"use `label(\"a b\")` to create a label"}},
      {label, str_value(""), "expected label, found string", {"use `label(\"\")` to create a label"}},
      {FromValue<double>::info(), Value::from_decimal(Decimal::from_i64(1)), "expected float, found decimal",
       {"if loss of precision is acceptable, explicitly cast the decimal to a float with `float(value)`"}},
      {CastInfo::any(), int_value(1), "expected anything, found integer", {}},
  };
  for (const Case& c : cases) {
    HintedString error = c.info.error(c.found);
    EXPECT_EQ(error.message, c.message);
    // The message is added to the output because a difference in hints alone would not tell which
    // row failed.
    EXPECT_EQ(error.hints, c.hints) << c.message;
  }
}

}  // namespace args_test
}  // namespace selvo::library
