// The typed argument extractions: every instance of the table against the
// description its error must list, run end to end on an argument list, and
// what single extractions keep; calls with native arguments.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arg_cases.hpp"

namespace selvo::library::arg_instances_test {

// Runs each built row of the table through shared loops, then checks single extractions by hand. A
// row pairs a run function with the text its error must list, so the loops need not know the
// target types. The argument list is built first and the run takes from it, so the tests look at
// the outcome and at what is left in the list. The function defined here turns the diagnostics of
// a failed run into the text they compare. The last part calls an echoing function with native
// arguments and prints the list that comes back.
std::string described_failure(const DiagList& diagnostics) { return testing::describe_diagnostics(diagnostics); }

TEST(ArgInstances, EveryDescriptionListsItsAlternativesInOrder) {
  for (const InstanceRow& row : instance_rows()) {
    // A null text means the row has no refusal to compare; it must be skipped before a std::string
    // is built from it.
    if (row.expected == nullptr) continue;
    SCOPED_TRACE(std::string(row.ident));
    // Asks the description for its error without any argument list, so a wrong alternative or
    // order shows apart from faults in the extraction.
    EXPECT_EQ(row.info().error(probe_value()).message,
              "expected " + std::string(row.expected) + ", found version");
  }
}

TEST(ArgInstances, ARefusedValueFailsAtItsSpan) {
  for (const InstanceRow& row : instance_rows()) {
    SCOPED_TRACE(std::string(row.ident));
    // An empty name makes the argument positional, which is what the methods other than Named look
    // for.
    bool named = row.method == Method::Named;
    // The two spans differ so that the message shows which argument was blamed; "other" must
    // survive the run.
    Args args = make_args({{"other", int_value(1), 4}, {named ? row.name : "", probe_value(), 7}});
    Outcome result = row.run(args);
    // Rows without a text are still run above, but their result is not compared.
    if (row.expected == nullptr) continue;
    if (row.method == Method::Find) {
      // Only a value that passes the kind test is taken.
      EXPECT_FALSE(result.found);
      EXPECT_EQ(result.failure, "");
      // The refused value stays in the list, where a later extraction can still take it.
      EXPECT_EQ(args.size(), 2U);
      continue;
    }
    EXPECT_EQ(result.failure, "expected " + std::string(row.expected) + ", found version @ 7");
    // Apart from Find, a refused argument is taken out even though its cast failed. The assertion
    // stops the test before items[0] is read from an empty list.
    ASSERT_EQ(args.size(), 1U);
    EXPECT_EQ(args.items[0].name->view(), "other");
  }
}

TEST(ArgInstances, NothingGivenIsAbsent) {
  for (const InstanceRow& row : instance_rows()) {
    // All and Expect are left out: with no positional argument the first succeeds with an empty
    // list, which counts as found, and the second fails.
    if (row.method != Method::Named && row.method != Method::Find && row.method != Method::Eat) continue;
    SCOPED_TRACE(std::string(row.ident));
    Args args = make_args({{"other", int_value(1), 4}});
    Outcome result = row.run(args);
    EXPECT_FALSE(result.found);
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(args.size(), 1U);
  }
}

TEST(ArgInstances, WaitingInstancesNameTheirType) {
  for (const WaitingRow& row : waiting_rows()) {
    SCOPED_TRACE(std::string(row.ident));
    EXPECT_FALSE(row.type.empty());
    // An identifier may stand in one of the two tables, so a row has to leave the waiting table
    // once its target is built.
    for (const InstanceRow& built : instance_rows()) EXPECT_NE(built.ident, row.ident);
  }
}


TEST(ArgInstances, OneOrMultipleKeepsTheOrder) {
  Args args = make_args({{"author", array_of({str_value("A"), str_value("B")}), 7}});
  auto authors = probe::named_one_or_multiple_string(args, "author");
  ASSERT_TRUE(authors.has_value());
  // The outer check rules out a failure, this one an argument that was not given.
  ASSERT_TRUE(authors.value().has_value());
  ASSERT_EQ(authors.value()->items.size(), 2U);
  EXPECT_EQ(authors.value()->items[0].view(), "A");
  EXPECT_EQ(authors.value()->items[1].view(), "B");
}

TEST(ArgInstances, SmartOptionKeepsNoneApartFromAuto) {
  // A default Value is none. It must arrive as a custom value holding an empty option, or a caller
  // could not tell it from auto.
  Args none = make_args({{"title", Value(), 7}});
  auto title = probe::named_smart_option_content(none, "title");
  ASSERT_TRUE(title.has_value() && title.value().has_value());
  ASSERT_FALSE(title.value()->is_auto());
  EXPECT_FALSE(title.value()->custom()->has_value());
  Args automatic = make_args({{"title", Value::auto_(), 7}});
  auto smart = probe::named_smart_option_content(automatic, "title");
  ASSERT_TRUE(smart.has_value() && smart.value().has_value());
  EXPECT_TRUE(smart.value()->is_auto());
}

TEST(ArgInstances, FindTakesTheFirstFittingValue) {
  // The string comes first but is no angle, so it is passed over and stays in the list instead of
  // causing an error.
  Args args = make_args({{"", str_value("body"), 5}, {"", Value::from_angle(Angle::deg(90)), 7}});
  auto angle = probe::find_angle(args);
  ASSERT_TRUE(angle.has_value() && angle.value().has_value());
  ASSERT_EQ(args.size(), 1U);
  EXPECT_TRUE(args.items[0].value.v.is(Kind::Str));
}

TEST(ArgInstances, FindOptionContentKeepsNone) {
  Args args = make_args({{"", Value(), 5}});
  auto body = probe::find_option_content(args);
  // None counts as given: the outer optional is set and the one inside it is empty.
  ASSERT_TRUE(body.has_value() && body.value().has_value());
  EXPECT_FALSE(body.value()->has_value());
}

TEST(ArgInstances, AllReportsEveryFailureInOrder) {
  // The good value at 4 does not hide the later failures, and the named integer at 5 is not looked
  // at.
  Args args = make_args({{"", Value::from_bytes(Bytes()), 4}, {"x", int_value(2), 5},
                         {"", int_value(1), 6}, {"", str_value("s"), 7}});
  EXPECT_EQ(describe(probe::all_bytes(args)),
            "expected bytes, found integer @ 6 ;; expected bytes, found string @ 7");
  // The positional arguments are gone although two of them failed; the named one remains.
  ASSERT_EQ(args.size(), 1U);
  EXPECT_EQ(args.items[0].name->view(), "x");
}

TEST(ArgInstances, SpannedExtractionsKeepTheValueSpan) {
  Args args = make_args({{"", int_value(1), 4}, {"", str_value("s"), 6}});
  auto values = probe::all_spanned_value(args);
  ASSERT_TRUE(values.has_value());
  ASSERT_EQ(values.value().size(), 2U);
  EXPECT_EQ(values.value()[1].span, testing::span(6));
  // With a repeated name the last value wins, so both the number and the span come from the second
  // argument. The integer 3 is widened to 3.0.
  Args named = make_args({{"base", int_value(1), 4}, {"base", int_value(3), 6}});
  auto base = named.named_spanned<double>("base");
  ASSERT_TRUE(base.has_value() && base.value().has_value());
  EXPECT_EQ(base.value()->v, 3.0);
  EXPECT_EQ(base.value()->span, testing::span(6));
}

TEST(ArgInstances, RequiredPositionalMessages) {
  Args none = make_args({});
  // There is no argument to point at, so span 3 belongs to none.
  EXPECT_EQ(describe(probe::expect_func(none, "self")), "missing argument: self @ 3");
  Args named = make_args({{"exponent", int_value(2), 7}});
  // The value is at 7 but the error is at 1007: a complaint about the name does not point at the
  // value. The argument stays in the list.
  EXPECT_EQ(describe(probe::expect_spanned_num(named, "exponent")),
            "the argument `exponent` is positional @ 1007 | try removing `exponent:`");
  EXPECT_EQ(named.size(), 1U);
  Args negative = make_args({{"", int_value(-1), 7}});
  EXPECT_EQ(describe(probe::expect_usize(negative, "words")), "number must be at least zero @ 7");
  Args zero = make_args({{"", int_value(0), 7}});
  EXPECT_EQ(describe(probe::expect_nonzero_usize(zero, "chunk-size")), "number must be positive @ 7");
  // 2^32, one more than 32 unsigned bits can hold.
  Args large = make_args({{"", int_value(4294967296), 7}});
  EXPECT_EQ(describe(probe::expect_u32(large, "value")), "number too large @ 7");
  // The second item fails, but the error carries the span of the whole array.
  Args items = make_args({{"", array_of({str_value("a"), int_value(1)}), 7}});
  EXPECT_EQ(describe(probe::expect_vec_content(items, "children")), "expected content, found integer @ 7");
}

// The names of the string instances are the caller's, of any length.
TEST(ArgInstances, NamedStringTakesTheWholeName) {
  for (std::string_view name : {"message", "summary", "m", "a-longer-name"}) {
    SCOPED_TRACE(std::string(name));
    Args args = make_args({{name, str_value("first"), 5},
                           {"other", str_value("x"), 6},
                           {name, Value::from_symbol(Symbol::plain("second")), 7}});
    auto text = probe::named_string(args, name);
    ASSERT_TRUE(text.has_value() && text.value().has_value());
    EXPECT_EQ(text.value()->view(), "second");
    // Both arguments of that name are taken out, not just the later one that supplied the text.
    EXPECT_EQ(args.size(), 1U);
  }
}

// A name that only begins with the one asked for is another name.
TEST(ArgInstances, NamedStringComparesTheWholeName) {
  // One name is longer and one shorter than "message", so comparing a common prefix would wrongly
  // match in either direction.
  Args args = make_args({{"messages", str_value("a"), 5}, {"messag", str_value("b"), 6}});
  auto text = probe::named_string(args, "message");
  ASSERT_TRUE(text.has_value());
  EXPECT_FALSE(text.value().has_value());
  EXPECT_EQ(args.size(), 2U);
}

// ---- Calls with native arguments --------------------------------------------------------

// Hands its arguments back as an `arguments` value.
Args echoed(const DiagResult<Value>& result) {
  // A fatal assertion cannot be used in a function that returns a value, so failures are recorded
  // and an empty list is returned.
  EXPECT_TRUE(result.has_value());
  if (!result.has_value()) return Args();
  auto args = FromValue<Args>::cast(result.value());
  EXPECT_TRUE(args.has_value());
  return args.has_value() ? args.value() : Args();
}

std::string shown(const Args& args) {
  std::string out;
  for (const Arg& arg : args.items) {
    if (!out.empty()) out += " ";
    out += arg.repr();
    // A question mark flags an argument that has a name, or whose own span or value span is not 9,
    // so one string comparison covers all three.
    if (arg.name || arg.span != testing::span(9) || arg.value.span != testing::span(9)) out += "?";
  }
  return out;
}

TEST(FuncCallWith, NativeArgumentsArePositionalAtTheFunctionsSpan) {
  TestEngine test;
  Func echo(kEcho, testing::span(9));
  // 2^63 is one more than a signed 64-bit integer holds, so it arrives as a float; kBeyond - 1
  // still arrives as an integer.
  const std::uint64_t kBeyond = std::uint64_t{1} << 63;
  EXPECT_EQ(shown(echoed(echo.call_with_value(test.engine, test.context, int_value(1)))), "1");
  EXPECT_EQ(shown(echoed(echo.call_with_two_values(test.engine, test.context, int_value(1), str_value("b")))),
            "1 \"b\"");
  EXPECT_EQ(shown(echoed(echo.call_with_int(test.engine, test.context, 3))), "3");
  EXPECT_EQ(shown(echoed(echo.call_with_int(test.engine, test.context, kBeyond))), "9.223372036854776e18");
  EXPECT_EQ(shown(echoed(echo.call_with_cell_position(test.engine, test.context, 2, kBeyond - 1))),
            "2 9223372036854775807");
  // Numbers are converted one by one: the large one becomes a float while 1 and 2 stay integers.
  const std::uint64_t numbers[] = {1, 2, kBeyond};
  EXPECT_EQ(shown(echoed(echo.call_with_numbers(test.engine, test.context, numbers))),
            "1 2 9.223372036854776e18");
  EXPECT_EQ(shown(echoed(echo.call_with_numbers(test.engine, test.context, {}))), "");
  Args content = echoed(echo.call_with_content(test.engine, test.context, Content::empty()));
  ASSERT_EQ(content.size(), 1U);
  EXPECT_TRUE(content.items[0].value.v.is(Kind::Content));
}

}  // namespace selvo::library::arg_instances_test
